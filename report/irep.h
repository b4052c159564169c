//===- report/irep.h - Displayed integers of report volumes ---------------===//
//
// IREP turns a volume in acre-feet into the integer the report shows: 0 for
// every value from -10 to 10 (both ends excluded), otherwise the value rounded
// to the nearest whole number with halves away from zero. A value that has no
// such integer (a NaN, an infinity, or a rounded value outside the 32-bit
// signed range) has no display: IREP says so instead of converting it, and
// the report's 10-column field then shows ten asterisks.
//
#pragma once

#include "records/fixed_layout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quelbrook::report {

inline constexpr std::size_t VOLUME_WIDTH = 10;  ///< columns of a volume's field in a cell

/// The displayed integer of the volume X; empty when X is a NaN, an infinity,
/// or rounds to a value outside -2147483648 to 2147483647. -0.0 gives 0.
[[nodiscard]] std::optional<std::int32_t> IREP(double X) noexcept;

/// Appends the report cell field of X: IREP(X) right-aligned in 10 columns;
/// ten asterisks when IREP gives no value or the integer needs more than 10
/// characters (-1000000000 and below).
void volume_field(records::fixed_line& out, double X);

/// The same field of X as volume_field appends, written into `field`.
void volume_text(double X, std::span<char, VOLUME_WIDTH> field) noexcept;

}  // namespace quelbrook::report
