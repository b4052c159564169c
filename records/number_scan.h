//===- records/number_scan.h - Integers and reals from their text ---------===//
//
// The one scanner of numbers written as text, for value lists and for the
// fixed fields of the auxiliary readers. An integer is an optional sign and
// decimal digits, within 32 bits. A real is an optional sign, digits with an
// optional decimal point (at least one digit) and an optional exponent: E, e,
// D or d, then an optionally signed integer. Every form is checked first and
// only then converted with std::from_chars, correctly rounded; nothing the
// converter would take beyond the form gets in.
//
// What differs between the readers is a parameter: in a fixed field blanks
// are ignored wherever they stand (and a blank integer field is 0), and a real
// too large for a 64-bit real is a failure there, where a value list makes it
// an infinity. A real too small becomes a zero of its sign in both.
//
#pragma once

#include <cstdint>
#include <string_view>

namespace quelbrook::records {

/// How a number's text is read.
struct number_rules {
  bool skip_blanks = false;     ///< blanks are ignored wherever they stand (fixed fields)
  bool overflow_fails = false;  ///< a real beyond the range fails instead of saturating
};

inline constexpr number_rules VALUE_LIST_RULES{false, false};
inline constexpr number_rules FIXED_FIELD_RULES{true, true};

/// Reads `text` as an integer; false (out unchanged) when it is not one or
/// does not fit in 32 bits. With skip_blanks a text of blanks alone gives 0.
[[nodiscard]] bool scan_integer(std::string_view text, std::int32_t& out,
                                const number_rules& rules);

/// Reads `text` as a real; false (out unchanged) when it is not one, or is
/// too large and the rules make that a failure.
[[nodiscard]] bool scan_real(std::string_view text, double& out, const number_rules& rules);

/// Decimal digits (non-empty) as a value of at most `limit`; false when the
/// digits are not all digits or the value exceeds the limit.
[[nodiscard]] bool scan_digits(std::string_view digits, std::int64_t limit,
                               std::int64_t& value) noexcept;

}  // namespace quelbrook::records
