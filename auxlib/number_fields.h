//===- auxlib/number_fields.h - Integers and reals read from fixed fields -===//
//
// The readers of zone, flag and yearly-table files take numbers out of fixed
// character fields. Blanks in a field are ignored, wherever they stand; a
// field of blanks only is the integer 0. An integer is an optional sign and
// decimal digits; a real is an optional sign, digits with an optional decimal
// point (at least one digit), and an optional exponent: a letter E or D (either
// case), an optional sign and digits. A real written without a decimal point
// is an integral value.
//
#pragma once

#include <cstdint>
#include <string_view>

namespace quelbrook::auxlib::detail {

/// Reads `field` as an integer; false (value unchanged) when it is not one or
/// does not fit in 32 bits. A blank field gives 0.
[[nodiscard]] bool read_integer_field(std::string_view field, std::int32_t& value);

/// Reads `field` as a real; false (value unchanged) when it is not one, is
/// blank, or is too large for a 64-bit real.
[[nodiscard]] bool read_real_field(std::string_view field, double& value);

}  // namespace quelbrook::auxlib::detail
