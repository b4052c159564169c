//===- tests/records/number_scan_test.cpp - The one number scanner --------===//
//
// The same texts under the rules of a value list and of a fixed field: they
// differ only where blanks stand and where a real is beyond the range.

#include "records/number_scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quelbrook::records {
namespace {

TEST(number_scan, reals_under_both_rules) {
  const double inf = std::numeric_limits<double>::infinity();
  struct real_case {
    std::string text;
    bool list_ok;
    double list_value;
    bool field_ok;
    double field_value;
  };
  const real_case cases[] = {
      {"2.5", true, 2.5, true, 2.5},
      {"-1.25D2", true, -125.0, true, -125.0},
      {"+.5e-1", true, 0.05, true, 0.05},
      {"1 .5", false, 0, true, 1.5},   // blanks count only in a field
      {"   ", false, 0, false, 0},     // a blank real is no real
      {"1e999", true, inf, false, 0},  // beyond the range
      {"-1e999", true, -inf, false, 0},
      {"1e-999", true, 0.0, true, 0.0},  // below it: a zero in both
      {"1.5+3", false, 0, false, 0},     // no exponent letter
      {"e5", false, 0, false, 0},
      {std::string(300, '1') + "e-290", true, 1.1111111111111112e+09, true,
       1.1111111111111112e+09},  // longer than the scanner's room on the stack
  };
  for (const real_case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -7.0;
    ASSERT_EQ(scan_real(c.text, v, VALUE_LIST_RULES), c.list_ok);
    EXPECT_EQ(v, c.list_ok ? c.list_value : -7.0);
    v = -7.0;
    ASSERT_EQ(scan_real(c.text, v, FIXED_FIELD_RULES), c.field_ok);
    EXPECT_EQ(v, c.field_ok ? c.field_value : -7.0);
  }
  double zero = 1.0;
  ASSERT_TRUE(scan_real("-1e-999", zero, VALUE_LIST_RULES));
  EXPECT_TRUE(std::signbit(zero)) << "a zero keeps the sign of the text";
}

TEST(number_scan, integers_under_both_rules) {
  struct int_case {
    std::string text;
    bool list_ok;
    bool field_ok;
    std::int32_t value;
  };
  const int_case cases[] = {
      {"-2147483648", true, true, INT32_MIN},
      {"2147483648", false, false, 0},
      {"+7", true, true, 7},
      {"- 7", false, true, -7},
      {"  ", false, true, 0},
      {"+", false, false, 0},
      {"7.", false, false, 0},
  };
  for (const int_case& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t v = 99;
    ASSERT_EQ(scan_integer(c.text, v, VALUE_LIST_RULES), c.list_ok);
    EXPECT_EQ(v, c.list_ok ? c.value : 99);
    v = 99;
    ASSERT_EQ(scan_integer(c.text, v, FIXED_FIELD_RULES), c.field_ok);
    EXPECT_EQ(v, c.field_ok ? c.value : 99);
  }
}

}  // namespace
}  // namespace quelbrook::records
