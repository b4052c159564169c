//===- records/free_format.h - Free-format lines --------------------------===//
//
// A free-format line starts with one blank. A text item is appended in full,
// trailing blanks included. A number item is preceded by one blank when the
// item before it was a text, and followed by one blank, which is removed again
// when it ends the line. Integers are plain decimal; reals have 16 significant
// digits, fixed notation for magnitudes from 0.1 up to below 1E16 (as rounded
// to 16 digits), scientific ("E", sign, at least two exponent digits)
// otherwise and for 0. A NaN is "NaN", infinities "Infinity" and "-Infinity".
//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::records {

class run_context;

class ff_line {
 public:
  ff_line() { buf_.reserve(256); }

  ff_line& text(std::string_view s);
  ff_line& integer(std::int64_t v);
  ff_line& real(double x);

  /// The finished line (the trailing blank after a final number removed).
  [[nodiscard]] std::string_view view() const noexcept;
  void clear() noexcept {
    buf_.clear();
    last_number_ = false;
  }

 private:
  std::string buf_;
  bool last_number_ = false;
};

/// The free-format layout of a 64-bit real alone, without blanks.
[[nodiscard]] std::string real_text(double x);

/// Writes a free-format line as a console line on the run's standard output.
void console_ff(run_context& ctx, const ff_line& l);

}  // namespace quelbrook::records
