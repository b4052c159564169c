//===- records/fixed_layout.h - Lines built from fixed-layout fields ------===//
//
// A fixed-layout line is built left to right from fields: blanks, a text of
// width w (right-aligned when shorter, cut to its leftmost w characters when
// longer), a text without width, an integer of width w, a fixed-point real of
// width w with d decimals. A number that does not fit fills its field with w
// asterisks. Decimal rounding is the correctly rounded value of the exact
// binary number, ties to even. The builder reuses its buffer: appending a
// field does not allocate once the line has grown to its size.
//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::records {

class fixed_line {
 public:
  fixed_line() { buf_.reserve(256); }

  fixed_line& blanks(int n);
  /// Text field of width w.
  fixed_line& text(std::string_view s, int w);
  /// Text without a width: all its characters, trailing blanks included.
  fixed_line& text(std::string_view s);
  /// Integer right-aligned in w columns; w asterisks when it does not fit.
  fixed_line& integer(std::int64_t v, int w);
  /// Fixed-point real of width w with d decimals; a NaN or an infinity, or a
  /// value that does not fit, gives w asterisks. The decimal point is written
  /// also when d is 0; the zero before it only when the field has room.
  fixed_line& fixed(double x, int w, int d);

  [[nodiscard]] std::string_view view() const noexcept { return buf_; }
  void clear() noexcept { buf_.clear(); }

 private:
  std::string buf_;
};

}  // namespace quelbrook::records
