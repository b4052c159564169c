//===- report/irep.cpp - Displayed integers of report volumes -------------===//
//
// The rounding adds or subtracts one half and drops the fraction. For every
// magnitude from 10 up to 2^52 the sum X + 0.5 is exact in binary64, so this
// is rounding of the exact value with halves away from zero; larger values
// are far outside the 32-bit range and have no display anyway.
//
#include "report/irep.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
#include <system_error>

namespace quelbrook::report {
namespace {

constexpr double SMALLEST_SHOWN = 10.0;  ///< magnitudes below this display as 0
constexpr std::string_view NO_DISPLAY = "**********";
static_assert(NO_DISPLAY.size() == VOLUME_WIDTH);
constexpr std::size_t INT32_DIGITS = 11;  ///< characters of the longest 32-bit integer

constexpr double INT32_LOW = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double INT32_HIGH = static_cast<double>(std::numeric_limits<std::int32_t>::max());

}  // namespace

std::optional<std::int32_t> IREP(double X) noexcept {
  if (std::fabs(X) < SMALLEST_SHOWN) return 0;
  const double rounded = X > 0.0 ? std::trunc(X + 0.5) : std::trunc(X - 0.5);
  // Written so that a NaN fails the test too: it is never converted.
  if (!(rounded >= INT32_LOW && rounded <= INT32_HIGH)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

void volume_text(double X, std::span<char, VOLUME_WIDTH> field) noexcept {
  const std::optional<std::int32_t> shown = IREP(X);
  std::array<char, INT32_DIGITS> digits{};
  std::size_t n = VOLUME_WIDTH + 1;
  if (shown) {
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), *shown);
    if (ec == std::errc{}) n = static_cast<std::size_t>(end - digits.data());
  }
  // No integer, or one of more than ten characters: the field of asterisks.
  if (n > VOLUME_WIDTH) {
    std::copy(NO_DISPLAY.begin(), NO_DISPLAY.end(), field.begin());
    return;
  }
  // The digits right-aligned in blanks, formed in a field of fixed size and
  // copied out whole: no copy of a length known only here, for the field
  // the report's lines are mostly made of.
  std::array<char, 2 * INT32_DIGITS> right{};
  right.fill(' ');
  std::copy(digits.begin(), digits.end(), right.begin() + INT32_DIGITS);
  std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(INT32_DIGITS + n - VOLUME_WIDTH),
              VOLUME_WIDTH, field.begin());
}

void volume_field(records::fixed_line& out, double X) {
  std::array<char, VOLUME_WIDTH> field{};
  volume_text(X, field);
  out.text(std::string_view(field.data(), field.size()));
}

}  // namespace quelbrook::report
