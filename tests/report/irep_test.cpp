//===- tests/report/irep_test.cpp - Display rounding and the cell field ---===//

#include "report/irep.h"

#include "records/fixed_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace quelbrook::report {
namespace {

// Each call formats into a fresh line, so the result holds that one field alone. The view is
// copied into a string because the line it looks into ends with the call.
std::string cell(double x) {
  records::fixed_line out;
  volume_field(out, x);
  return std::string(out.view());
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::optional<std::int32_t> none = std::nullopt;

TEST(irep, edge_values) {
  struct row {
    double x;
    std::optional<std::int32_t> shown;
    const char* field;
  };
  // The two expectations differ where a value fits 32 bits but not the field: -999999999.5 rounds
  // to -1000000000, which needs 11 columns. The cut to 0 is made on the unrounded value, so 9.99
  // shows 0 and not 10.
  const row rows[] = {
      {0.0, 0, "         0"},
      {-0.0, 0, "         0"},
      {9.99, 0, "         0"},
      {-9.99, 0, "         0"},
      {std::nextafter(10.0, 0.0), 0, "         0"},
      {std::nextafter(-10.0, 0.0), 0, "         0"},
      {10.0, 10, "        10"},
      {-10.0, -10, "       -10"},
      {10.49999999999999, 10, "        10"},
      {10.5, 11, "        11"},
      {-10.5, -11, "       -11"},
      {11.5, 12, "        12"},  // halves away from zero, not to even
      {1234.6, 1235, "      1235"},
      {-1234.5, -1235, "     -1235"},
      {-1234.4999999999998, -1234, "     -1234"},
      {999999999.4, 999999999, " 999999999"},
      {999999999.5, 1000000000, "1000000000"},
      {-999999999.4, -999999999, "-999999999"},
      {-999999999.5, -1000000000, "**********"},  // fits 32 bits, not 10 columns
      {2147483647.49, 2147483647, "2147483647"},
      {2147483647.5, none, "**********"},
      {-2147483648.49, std::numeric_limits<std::int32_t>::min(), "**********"},
      {-2147483648.5, none, "**********"},
      {1.0e300, none, "**********"},
      {-std::numeric_limits<double>::max(), none, "**********"},
      {inf, none, "**********"},
      {-inf, none, "**********"},
      {nan, none, "**********"},
      {-nan, none, "**********"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(IREP(r.x), r.shown) << r.x;
    EXPECT_EQ(cell(r.x), r.field) << r.x;
  }
}

// Against an independent rounding: std::llround rounds halves away from zero
// on the exact value, and snprintf gives the right-aligned field.
TEST(irep, seeded_sweep_matches_llround_and_snprintf) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> magnitude(0.0, 11.0);  // decades up to 1e11
  std::uniform_int_distribution<int> half(0, 3);
  for (int i = 0; i < 200000; ++i) {
    // Drawing the exponent evenly gives small and large values equal weight. The top, 1e11, passes
    // the 32-bit range yet stays well inside long long, so llround is defined.
    double x = std::pow(10.0, magnitude(rng));
    // For example, 1234.8 becomes 1234.5, which must round to 1235.
    if (half(rng) == 0) x = std::floor(x) + 0.5;  // many exact ties
    if (i % 2 == 1) x = -x;
    std::string expected;
    if (std::fabs(x) < 10.0) {
      expected = "         0";
    } else {
      const long long r = std::llround(x);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%10lld", r);
      const bool fits32 = r >= std::numeric_limits<std::int32_t>::min() &&
                          r <= std::numeric_limits<std::int32_t>::max();
      // %10lld sets a minimum width, so a longer number widens the buffer instead of being cut.
      // Both limits are needed: 3000000000 has 10 digits but exceeds 32 bits.
      expected = fits32 && std::string(buf).size() == 10 ? buf : "**********";
      if (fits32) {
        ASSERT_EQ(IREP(x), static_cast<std::int32_t>(r)) << x;
      } else {
        ASSERT_EQ(IREP(x), none) << x;
      }
    }
    // ASSERT stops the sweep at its first mismatch.
    ASSERT_EQ(cell(x), expected) << x;
  }
}

}  // namespace
}  // namespace quelbrook::report
