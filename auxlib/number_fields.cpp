//===- auxlib/number_fields.cpp - Integers and reals read from fixed fields -===//

#include "auxlib/number_fields.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace quelbrook::auxlib::detail {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The field without its blanks.
std::string packed(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field) {
    if (c != ' ') s.push_back(c);
  }
  return s;
}

}  // namespace

bool read_integer_field(std::string_view field, std::int32_t& value) noexcept {
  bool negative = false;
  bool sign_seen = false;
  bool digit_seen = false;
  std::int64_t v = 0;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
      sign_seen = true;
      negative = c == '-';
      continue;
    }
    if (!is_digit(c)) return false;
    digit_seen = true;
    v = v * 10 + (c - '0');
    // One past the largest magnitude is still needed for INT32_MIN.
    if (v > std::int64_t{INT32_MAX} + 1) return false;
  }
  if (sign_seen && !digit_seen) return false;
  if (negative) v = -v;
  if (v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool read_real_field(std::string_view field, double& value) noexcept {
  std::string s;
  try {
    s = packed(field);
  } catch (...) {
    return false;
  }
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_digit(s[i])) {
    ++i;
    ++digits;
  }
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) {
      ++i;
      ++digits;
    }
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    s[i] = 'E';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < n && is_digit(s[i])) {
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return false;
  }
  if (i != n) return false;
  // The text is checked above to be a plain decimal number, so strtod reads all
  // of it; the program never changes the C locale, so the point is '.'.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

}  // namespace quelbrook::auxlib::detail
