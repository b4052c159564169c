//===- records/fixed_layout.cpp - Lines built from fixed-layout fields ----===//
//
// Numbers are converted with std::to_chars, which rounds the exact binary
// value correctly with ties to even, into a buffer on the stack; a field
// appends to the line's own buffer and allocates nothing once it has grown.
//
#include "records/fixed_layout.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace quelbrook::records {

namespace {

/// Room for the fixed form of any double with up to MAX_DECIMALS decimals.
constexpr int MAX_DECIMALS = 200;
constexpr std::size_t FIXED_ROOM = 512;

/// The fixed form of a finite x with d decimals into `room`, or an empty view
/// when it does not fit there.
std::string_view fixed_into(char (&room)[FIXED_ROOM], double x, int d) {
  // A zero is not negative, whatever its sign bit: it prints without a minus.
  // A negative value that rounds to zero keeps its minus.
  if (x == 0.0) x = 0.0;
  auto [end, ec] = std::to_chars(room, room + FIXED_ROOM - 1, x, std::chars_format::fixed, d);
  if (ec != std::errc{}) return {};
  if (d == 0) *end++ = '.';
  return {room, static_cast<std::size_t>(end - room)};
}

}  // namespace

fixed_line& fixed_line::blanks(int n) {
  if (n > 0) buf_.append(static_cast<std::size_t>(n), ' ');
  return *this;
}

fixed_line& fixed_line::text(std::string_view s, int w) {
  if (w <= 0) return *this;
  const auto width = static_cast<std::size_t>(w);
  if (s.size() >= width) {
    buf_.append(s.substr(0, width));
  } else {
    buf_.append(width - s.size(), ' ');
    buf_.append(s);
  }
  return *this;
}

fixed_line& fixed_line::text(std::string_view s) {
  buf_.append(s);
  return *this;
}

fixed_line& fixed_line::integer(std::int64_t v, int w) {
  if (w <= 0) return *this;
  char room[24];
  const auto [end, ec] = std::to_chars(room, room + sizeof room, v);
  const auto n = static_cast<std::size_t>(end - room);
  const auto width = static_cast<std::size_t>(w);
  if (ec != std::errc{} || n > width) {
    buf_.append(width, '*');
  } else {
    buf_.append(width - n, ' ');
    buf_.append(room, n);
  }
  return *this;
}

fixed_line& fixed_line::fixed(double x, int w, int d) {
  if (w <= 0) return *this;
  const auto width = static_cast<std::size_t>(w);
  if (!std::isfinite(x) || d < 0 || d > MAX_DECIMALS) {
    buf_.append(width, '*');
    return *this;
  }
  char room[FIXED_ROOM];
  std::string_view s = fixed_into(room, x, d);
  if (s.size() > width) {
    // The zero before the point is the first thing to go.
    const bool negative = s.front() == '-';
    const std::size_t at = negative ? 1 : 0;
    if (s.size() - 1 == width && s.size() > at + 1 && s[at] == '0' && s[at + 1] == '.') {
      buf_.append(s.substr(0, at));
      buf_.append(s.substr(at + 1));
      return *this;
    }
    buf_.append(width, '*');
    return *this;
  }
  buf_.append(width - s.size(), ' ');
  buf_.append(s);
  return *this;
}

}  // namespace quelbrook::records
