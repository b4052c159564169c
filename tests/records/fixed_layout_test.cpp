//===- tests/records/fixed_layout_test.cpp - Fixed-layout fields ----------===//

#include "records/fixed_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace quelbrook::records {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_VALUE = std::numeric_limits<double>::infinity();

// A value x written in a field of w characters with d decimals. In fixed_point_fields the expected
// text includes the padding; in wide_fields_hold_the_whole_form it is the number without its
// leading blanks.
struct fixed_case {
  double x;
  int w;
  int d;
  const char* expected;
};

TEST(fixed_layout, fixed_point_fields) {
  // The width counts sign, digits and point: -0.5 with two decimals takes five characters, four
  // once the zero is dropped, and becomes stars at three. The minus goes by the value before
  // rounding, so -0.001 keeps it over digits that are all zero, while -0.0 has none. A width of 0
  // gives an empty field, not a star.
  const fixed_case cases[] = {
      {2.5, 7, 2, "   2.50"},      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},  // the zero goes when that makes it fit
      {0.5, 2, 2, "**"},           {-0.5, 5, 2, "-0.50"},
      {-0.5, 4, 2, "-.50"},        {-0.5, 3, 2, "***"},
      {0.125, 4, 2, "0.12"},  // ties to even
      {0.375, 4, 2, "0.38"},       {2.5, 3, 0, " 2."},
      {3.5, 3, 0, " 4."},          {0.015, 4, 2, "0.01"},  // the binary value lies below the tie
      {0.005, 4, 2, "0.01"},                               // and this one above it
      {2.675, 5, 2, " 2.67"},      {1.0, 2, 0, "1."},      // the point also without decimals
      {-1.0, 3, 0, "-1."},         {-1.0, 2, 0, "**"},
      {0.4, 2, 0, "0."},           {0.4, 1, 0, "."},
      {0.0, 4, 2, "0.00"},         {-0.0, 5, 2, " 0.00"},
      {-0.0, 3, 2, ".00"},         {-0.001, 7, 2, "  -0.00"},
      {-0.001, 5, 2, "-0.00"},     {123.456, 6, 2, "123.46"},  // just inside
      {123.456, 5, 2, "*****"},                                // just outside
      {99.995, 6, 2, "100.00"},                                // 99.995000000000005 rounds up
      {99.995, 5, 2, "*****"},                                 // and so no longer fits
      {-99.995, 6, 2, "******"},   {1e300, 10, 2, "**********"},
      {NAN_VALUE, 5, 2, "*****"},  {INF_VALUE, 5, 2, "*****"},
      {-INF_VALUE, 5, 2, "*****"}, {1.0, 0, 2, ""},
  };
  for (const fixed_case& c : cases) {
    fixed_line l;
    l.fixed(c.x, c.w, c.d);
    EXPECT_EQ(l.view(), std::string_view(c.expected)) << c.x << " in " << c.w << "." << c.d;
  }
}

TEST(fixed_layout, integer_fields) {
  constexpr std::int64_t IMAX = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t IMIN = std::numeric_limits<std::int32_t>::min();
  // The minus takes a place of its own: -999 fits four characters and -1000 does not. The last row
  // is the 64-bit minimum, whose magnitude does not fit its own type, so it cannot be negated
  // there before its digits are taken.
  const struct {
    std::int64_t v;
    int w;
    const char* expected;
  } cases[] = {
      {-1000, 4, "****"},
      {12, 4, "  12"},
      {-999, 4, "-999"},
      {0, 1, "0"},
      {0, 3, "  0"},
      {IMAX, 10, "2147483647"},
      {IMAX, 9, "*********"},
      {IMIN, 11, "-2147483648"},
      {IMIN, 10, "**********"},
      {std::numeric_limits<std::int64_t>::min(), 20, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    fixed_line l;
    l.integer(c.v, c.w);
    EXPECT_EQ(l.view(), std::string_view(c.expected)) << c.v << " in " << c.w;
  }
}

TEST(fixed_layout, text_fields_and_blanks_build_a_line_left_to_right) {
  fixed_line l;
  l.text("abc", 5).text("abcdefg", 5).blanks(2).text("c  ").text("", 3).integer(7, 2);
  // Text shorter than its width is set to the right and longer text keeps its first characters: "
  // abc", then "abcde". Text without a width keeps its own blanks, so six blanks precede the 7:
  // two from "c  ", three from the empty field and one from the integer's padding.
  EXPECT_EQ(l.view(), "  abcabcde  c      7");
  l.clear();
  // A count of zero or less adds nothing.
  l.blanks(0).blanks(-3).text("x");
  EXPECT_EQ(l.view(), "x");
}

TEST(fixed_layout, appending_reuses_the_buffer) {
  fixed_line l;
  for (int i = 0; i < 20; ++i) l.fixed(1.5, 10, 3);
  const char* before = l.view().data();
  l.clear();
  // Ten pairs of 10-character fields make 200 characters, as many as the first line held, so the
  // buffer has no need to grow and its address must stay the same.
  for (int i = 0; i < 10; ++i) l.fixed(-2.25, 10, 3).integer(i, 10);
  EXPECT_EQ(l.view().data(), before);
}

TEST(fixed_layout, wide_fields_hold_the_whole_form) {
  const fixed_case cases[] = {
      {-0.5, 40, 2, "-0.50"}, {2.5, 40, 2, "2.50"}, {1.0, 40, 0, "1."}, {0.125, 40, 2, "0.12"}};
  for (const fixed_case& c : cases) {
    fixed_line l;
    l.fixed(c.x, c.w, c.d);
    EXPECT_EQ(l.view().substr(l.view().find_first_not_of(' ')), c.expected) << c.x;
  }
}

TEST(fixed_layout, sweep_agrees_with_printf) {
  std::uint64_t seed = 0x5eed1234abcdULL;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of this kind of generator repeat after short periods, and the remainders taken
    // below would depend on them, so they are shifted out.
    return seed >> 11;
  };
  // The divisor runs from 1 to 2048. A value such as 5/8 is an exact tie at two decimals and must
  // give 0.62. A negative zero cannot arise here, which matters because printf would write its
  // sign and fixed does not.
  for (int i = 0; i < 20000; ++i) {
    // Values of a few digits with binary fractions, where ties are frequent.
    const double x = (static_cast<double>(next() % 2000001) - 1000000.0) /
                     static_cast<double>(1U << (next() % 12));
    const int d = static_cast<int>(next() % 6);
    char expected[64];
    // With no decimals printf leaves the point out, so the format adds it.
    std::snprintf(expected, sizeof expected, d == 0 ? "%.*f." : "%.*f", d, x);
    fixed_line l;
    l.fixed(x, 40, d);
    EXPECT_EQ(l.view().substr(l.view().find_first_not_of(' ')), expected) << x;
  }
}

}  // namespace
}  // namespace quelbrook::records
