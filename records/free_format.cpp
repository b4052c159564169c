//===- records/free_format.cpp - Free-format lines ------------------------===//
//
// A real is first rounded to 16 significant digits in scientific form; the
// exponent of that rounded value chooses the notation, so a value that rounds
// up to 1E16 or to 0.1 takes the notation of what is written. Both forms come
// from std::to_chars, correctly rounded with ties to even.
//
#include "records/free_format.h"

#include "records/console.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace quelbrook::records {

namespace {

constexpr int DIGITS = 16;             ///< significant digits of a free-format real
constexpr std::size_t REAL_ROOM = 64;  ///< longest free-format real with its sign

/// The free-format layout of x into `room`; returns its length.
std::size_t real_into(char (&room)[REAL_ROOM], double x) {
  auto copy = [&room](std::string_view s) {
    s.copy(room, s.size());
    return s.size();
  };
  if (std::isnan(x)) return copy("NaN");
  if (std::isinf(x)) return copy(x > 0 ? "Infinity" : "-Infinity");
  // A zero is not negative, whatever its sign bit: it prints without a minus.
  if (x == 0.0) x = 0.0;
  char* const last = room + REAL_ROOM;
  auto [end, ec] = std::to_chars(room, last, x, std::chars_format::scientific, DIGITS - 1);
  if (ec != std::errc{}) return 0;
  char* e = room;
  while (e != end && *e != 'e') ++e;
  // to_chars writes no terminating NUL: read the exponent within [e, end).
  int exponent = 0;
  const char* digits = e + 2;  // after "e+" or "e-"
  std::from_chars(digits, end, exponent);
  if (e[1] == '-') exponent = -exponent;
  if (x != 0 && exponent >= -1 && exponent < DIGITS) {
    end = std::to_chars(room, last, x, std::chars_format::fixed, DIGITS - 1 - exponent).ptr;
    if (exponent == DIGITS - 1) *end++ = '.';
    return static_cast<std::size_t>(end - room);
  }
  *e = 'E';
  return static_cast<std::size_t>(end - room);
}

}  // namespace

ff_line& ff_line::text(std::string_view s) {
  if (buf_.empty()) buf_.push_back(' ');
  buf_.append(s);
  last_number_ = false;
  return *this;
}

ff_line& ff_line::integer(std::int64_t v) {
  // The blank that starts the line, or the one after a text; a number before
  // this one left its own blank.
  if (!last_number_) buf_.push_back(' ');
  char room[24];
  const auto end = std::to_chars(room, room + sizeof room, v).ptr;
  buf_.append(room, static_cast<std::size_t>(end - room));
  buf_.push_back(' ');
  last_number_ = true;
  return *this;
}

ff_line& ff_line::real(double x) {
  if (!last_number_) buf_.push_back(' ');
  char room[REAL_ROOM];
  buf_.append(room, real_into(room, x));
  buf_.push_back(' ');
  last_number_ = true;
  return *this;
}

std::string_view ff_line::view() const noexcept {
  if (buf_.empty()) return " ";
  std::string_view v = buf_;
  if (last_number_) v.remove_suffix(1);
  return v;
}

std::string real_text(double x) {
  char room[REAL_ROOM];
  return std::string(room, real_into(room, x));
}

void console_ff(run_context& ctx, const ff_line& l) { console_line(ctx, l.view()); }

}  // namespace quelbrook::records
