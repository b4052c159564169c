//===- records/number_scan.cpp - Integers and reals from their text -------===//
//
// A text is first packed (its blanks dropped, when the rules say so) and its
// form checked; a real is then rewritten in the form std::from_chars takes
// (no plus sign, the exponent letter e) and converted. Short texts are worked
// on in buffers on the stack; only a number longer than they hold is copied
// to the heap.
//
#include "records/number_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

namespace quelbrook::records {
namespace {

constexpr std::size_t ROOM = 128;  ///< characters of a number worked on without the heap

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

/// The text without its blanks when the rules say so: in `room` when it fits,
/// else in `big`.
std::string_view packed(std::string_view text, const number_rules& rules,
                        std::array<char, ROOM>& room, std::string& big) {
  if (!rules.skip_blanks || text.find(' ') == std::string_view::npos) return text;
  std::size_t n = 0;
  for (const char c : text) n += c != ' ' ? 1 : 0;
  char* out = room.data();
  if (n > room.size()) {
    big.resize(n);
    out = big.data();
  }
  std::size_t k = 0;
  for (const char c : text) {
    if (c != ' ') out[k++] = c;
  }
  return {out, n};
}

/// The value of a real whose exact conversion is out of range: an infinity
/// when the power of ten of its first significant digit is 0 or more, else a
/// zero, both of the real's sign.
double beyond_range(std::string_view mantissa, std::string_view exponent, bool negative) noexcept {
  std::int64_t power = 0;
  std::size_t k = 0;
  while (k < mantissa.size() && (mantissa[k] == '0' || mantissa[k] == '.')) ++k;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  if (k == mantissa.size()) {
    power = std::numeric_limits<std::int32_t>::min();  // all zeros: the value is zero
  } else if (k < point) {
    power = static_cast<std::int64_t>(point - k) - 1;
  } else {
    power = -static_cast<std::int64_t>(k - point);
  }
  bool exponent_negative = false;
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
    exponent_negative = exponent.front() == '-';
    exponent.remove_prefix(1);
  }
  constexpr std::int64_t exponent_cap = 1'000'000'000;
  std::int64_t e = 0;
  if (!exponent.empty() && !scan_digits(exponent, exponent_cap, e)) e = exponent_cap;
  power += exponent_negative ? -e : e;
  const double magnitude = power >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace

bool scan_digits(std::string_view digits, std::int64_t limit, std::int64_t& value) noexcept {
  if (digits.empty()) return false;
  std::int64_t v = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
    // v stays below 10 * limit + 10, so limits up to 2^32 cannot overflow.
    if (v > limit) return false;
  }
  value = v;
  return true;
}

bool scan_integer(std::string_view text, std::int32_t& out, const number_rules& rules) {
  std::array<char, ROOM> room{};
  std::string big;
  std::string_view s = packed(text, rules, room, big);
  if (rules.skip_blanks && s.empty()) {
    out = 0;
    return true;
  }
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  constexpr std::int64_t most_negative =
      -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
  std::int64_t v = 0;
  if (!scan_digits(s, most_negative, v)) return false;
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

bool scan_real(std::string_view text, double& out, const number_rules& rules) {
  std::array<char, ROOM> room{};
  std::string big;
  const std::string_view s = packed(text, rules, room, big);
  const std::size_t n = s.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t mantissa_start = i;
  while (i < n && is_digit(s[i])) ++i;
  const std::size_t integer_digits = i - mantissa_start;
  std::size_t fraction_digits = 0;
  if (i < n && s[i] == '.') {
    ++i;
    const std::size_t fraction_start = i;
    while (i < n && is_digit(s[i])) ++i;
    fraction_digits = i - fraction_start;
  }
  if (integer_digits + fraction_digits == 0) return false;
  const std::string_view mantissa = s.substr(mantissa_start, i - mantissa_start);

  std::string_view exponent;
  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    const std::size_t exponent_start = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == digits_start) return false;
    exponent = s.substr(exponent_start, i - exponent_start);
  }
  if (i != n) return false;

  // The converter takes neither a plus sign nor D as the exponent letter.
  std::array<char, ROOM + 2> form_room{};
  std::string form_big;
  const std::size_t length =
      (negative ? 1 : 0) + mantissa.size() + (exponent.empty() ? 0 : 1) + exponent.size();
  char* const first =
      length <= form_room.size() ? form_room.data() : (form_big.resize(length), form_big.data());
  char* at = first;
  if (negative) *at++ = '-';
  at = std::copy(mantissa.begin(), mantissa.end(), at);
  if (!exponent.empty()) {
    *at++ = 'e';
    at = std::copy(exponent.begin(), exponent.end(), at);
  }
  double v = 0.0;
  const auto [end, ec] = std::from_chars(first, at, v, std::chars_format::general);
  if (ec == std::errc() && end == at) {
    out = v;
    return true;
  }
  if (ec != std::errc::result_out_of_range) return false;
  v = beyond_range(mantissa, exponent, negative);
  if (rules.overflow_fails && v != 0.0) return false;
  out = v;
  return true;
}

}  // namespace quelbrook::records
