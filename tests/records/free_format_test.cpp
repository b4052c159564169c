//===- tests/records/free_format_test.cpp - Free-format lines -------------===//

#include "records/free_format.h"

#include "records/console.h"
#include "records/run_context.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace quelbrook::records {
namespace {

// A line starts with one blank, and a further blank separates neighbouring items unless both are
// text. An empty text still counts as an item: the integer after it gets its separator on top of
// the leading blank, giving two blanks before the 5.
TEST(free_format, line_layouts) {
  EXPECT_EQ(ff_line().text("nss=").integer(1).text("bgnsim=").integer(1950).view(),
            " nss= 1 bgnsim= 1950");
  EXPECT_EQ(ff_line().text("a").text(" ").integer(5).view(), " a  5");
  EXPECT_EQ(ff_line().integer(1).integer(2).view(), " 1 2");
  EXPECT_EQ(ff_line().text("a").text("b").view(), " ab");
  EXPECT_EQ(ff_line().text("x=").integer(-3).view(), " x= -3");
  EXPECT_EQ(ff_line().integer(5).text("kg").view(), " 5 kg");
  EXPECT_EQ(ff_line().text("x ").integer(5).view(), " x  5");
  EXPECT_EQ(ff_line().real(2.5).text("kg").view(), " 2.500000000000000 kg");
  EXPECT_EQ(ff_line().text("").integer(5).view(), "  5");
  EXPECT_EQ(ff_line().text("end  ").view(), " end  ");
  EXPECT_EQ(ff_line().view(), " ");
}

TEST(free_format, clear_starts_a_new_line) {
  ff_line l;
  l.text("a").integer(1);
  l.clear();
  l.integer(2);
  // One blank, as on a fresh line: a separator left over from the items before clear would show as
  // a second one.
  EXPECT_EQ(l.view(), " 2");
}

TEST(free_format, integer_layouts) {
  EXPECT_EQ(ff_line().integer(0).view(), " 0");
  EXPECT_EQ(ff_line().integer(std::numeric_limits<std::int32_t>::min()).view(), " -2147483648");
  EXPECT_EQ(ff_line().integer(std::numeric_limits<std::int32_t>::max()).view(), " 2147483647");
}

TEST(free_format, real_layouts) {
  // Values from 0.1 up to but not including 1E16 are written without an exponent, with 16
  // significant digits: 1950.5 has four before the point and twelve after it. The zero before the
  // point in 0.25 is not counted. The rows with nextafter(0.1, 0.0) and 9999999999999998.0 are the
  // nearest doubles below the two limits.
  const struct {
    double x;
    const char* expected;
  } cases[] = {
      {2.5, "2.500000000000000"},
      {1950.5, "1950.500000000000"},
      {0.25, "0.2500000000000000"},
      {0.0, "0.000000000000000E+00"},
      {-0.0, "0.000000000000000E+00"},  // a zero is not negative
      {0.05, "5.000000000000000E-02"},
      {1.0E20, "1.000000000000000E+20"},
      {1.0E100, "1.000000000000000E+100"},
      {1.0E-100, "1.000000000000000E-100"},
      {1.0E16, "1.000000000000000E+16"},
      {9.5E15, "9500000000000000."},
      {9999999999999998.0, "9999999999999998."},
      {1000000000000000.5, "1000000000000000."},  // ties to even in the last place
      {1000000000000001.5, "1000000000000002."},
      {0.1, "0.1000000000000000"},
      {0.09, "9.000000000000000E-02"},
      {std::nextafter(0.1, 0.0), "9.999999999999999E-02"},
      {-2.5, "-2.500000000000000"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0x1p-24, "5.960464477539062E-08"},  // 5.9604644775390625: a tie, to even
      {std::numeric_limits<double>::denorm_min(), "4.940656458412465E-324"},
      {std::numeric_limits<double>::max(), "1.797693134862316E+308"},
      {-std::numeric_limits<double>::max(), "-1.797693134862316E+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(real_text(c.x), c.expected) << c.x;
    EXPECT_EQ(ff_line().real(c.x).view(), std::string(" ") + c.expected);
  }
}

/// The layout derived from printf's correctly rounded conversions.
std::string printf_layout(double x) {
  // x must be finite: printf's text for an infinity or a NaN holds no 'e', and strchr would return
  // null.
  char sci[64];
  std::snprintf(sci, sizeof sci, "%.15e", x);
  // The exponent is read from the rounded text, so a value that rounds up to the next power of ten
  // is laid out by its new exponent.
  const int exponent = std::atoi(std::strchr(sci, 'e') + 1);
  // Zero has exponent 0 and would pass for a plain number, so it is sent to the exponent form by
  // name.
  if (x == 0 || exponent < -1 || exponent > 15) {
    *std::strchr(sci, 'e') = 'E';
    return sci;
  }
  char fixed[64];
  // This keeps 16 significant digits: exponent 3 leaves 12 decimals and exponent -1 leaves 16. At
  // exponent 15 none are left and printf drops the point, so it is put back below.
  std::snprintf(fixed, sizeof fixed, "%.*f", 15 - exponent, x);
  return std::string(fixed) + (exponent == 15 ? "." : "");
}

TEST(free_format, sweep_agrees_with_printf) {
  // The seed must not be zero, since shifts and exclusive-ors would then yield zero for ever.
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 100000; ++i) {
    double x;
    switch (i % 3) {
      case 0:  // any bit pattern
        x = std::bit_cast<double>(next());
        if (!std::isfinite(x)) continue;
        break;
      case 1:  // around the notation boundaries 0.1 and 1E16
        // The 53 random bits are scaled to a fraction below 1, then to a range twice as wide as
        // the limit under test, so values fall about equally on both sides of it.
        x = std::ldexp(static_cast<double>(next() >> 11), -53) * (i % 2 == 0 ? 0.2 : 2e16);
        break;
      default:  // integers and binary fractions with long decimal forms
        // The shift of 0 to 79 places goes from whole numbers below 2^53 down to values below
        // 2^-26, so both notations occur.
        x = std::ldexp(static_cast<double>(next() >> 11), -static_cast<int>(next() % 80));
        break;
    }
    // Stops at the first difference and shows x in hexadecimal, which gives its exact value.
    ASSERT_EQ(real_text(x), printf_layout(x)) << std::hexfloat << x;
  }
}

TEST(free_format, console_ff_writes_one_console_line) {
  run_context ctx;
  console_capture cap(ctx);
  console_ff(ctx, ff_line().text("nss=").integer(1));
  flush_console(ctx);
  // The line end comes from console_ff, as the view of an ff_line has none.
  EXPECT_EQ(cap.out(), " nss= 1\n");
  EXPECT_EQ(cap.err(), "");
}

}  // namespace
}  // namespace quelbrook::records
