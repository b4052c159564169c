//===- tests/auxlib/spline_test.cpp - SPLINE and BINFIND ------------------===//

#include "auxlib/spline.h"

#include "records/run_context.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

constexpr double UNTOUCHED = -99.0;  // fill that shows a value was not written

// Whole console lines, newline included, so a row's expected output is simply these joined in the
// order they are printed.
const std::string CANNOT_FIT = "Cannot fit spline to one point\n";
const std::string TOO_MANY = "Too many points to fit spline\n";
const std::string OUT_OF_RANGE = "Spline eval data out of range\n";

// None of these cases ends the run: problems are reported on the console and the call returns. For
// the knots (0,0), (1,1), (2,4) the quadratic starts as a line of slope 1, and the second interval
// is 1 + d + 2d*d with d = x - 1. That gives 2 at x = 1.5 and, extrapolated, 11 at x = 3.
TEST(spline, fits_and_messages) {
  records::run_context ctx;
  const std::vector<double> xk{0, 1, 2};
  const std::vector<double> yk{0, 1, 4};
  // Knots on the line y = x filling the whole capacity of 1024. A value between two knots, such as
  // 511.5, must come back unchanged.
  std::vector<double> line_x(1024);
  for (std::size_t i = 0; i < line_x.size(); ++i) line_x[i] = static_cast<double>(i);
  struct row {
    std::string what;
    std::vector<double> xk, yk;
    int nk;
    int mode;
    std::vector<double> xe, ye;
    std::string out;
  };
  // In the four-knot case the slope reached at x = 2 is 1 + 2*2 = 5. The last interval rises by 5
  // over a width of 1, so its curvature is 0 and x = 2.5 gives 4 + 2.5 = 6.5. Out-of-range points
  // give one message each: with the single knot 5, the points 6 and 4 add two messages after the
  // fitting one.
  const row rows[] = {
      {"quadratic: first interval a line, second SLOPE 1 CURV 2",
       xk,
       yk,
       3,
       2,
       {0.5, 1, 1.5, 2, 0},
       {0.5, 1, 2.0, 4, 0},
       ""},
      {"four knots: the slope at a knot carries over",
       {0, 1, 2, 3},
       {0, 1, 4, 9},
       4,
       2,
       {2.5, 3},
       {6.5, 9},
       ""},
      // At 0.3 the first line would give 0.7000000000000001.
      {"a knot takes the interval that begins there",
       {0, 0.3, 1},
       {0, 0.7, 2},
       3,
       1,
       {0.3},
       {0.7},
       ""},
      {"any MODE but 1 is quadratic", xk, yk, 3, 0, {1.5}, {2.0}, ""},
      {"straight lines", xk, yk, 3, 1, {1.5, 0.25}, {2.5, 0.25}, ""},
      {"quadratic extrapolated past the last knot", xk, yk, 3, 2, {3}, {11}, OUT_OF_RANGE},
      {"extrapolated before the first knot", xk, yk, 3, 2, {-1}, {-1}, OUT_OF_RANGE},
      {"lines extrapolated", xk, yk, 3, 1, {-1, 3}, {-1, 7}, OUT_OF_RANGE + OUT_OF_RANGE},
      {"two knots, quadratic", {1, 3}, {2, 6}, 2, 2, {2, 4}, {4, 8}, OUT_OF_RANGE},
      {"two knots, lines", {1, 3}, {2, 6}, 2, 1, {2, 4}, {4, 8}, OUT_OF_RANGE},
      {"one knot: every value YK(1)",
       {5},
       {7},
       1,
       2,
       {5, 6, 4},
       {7, 7, 7},
       CANNOT_FIT + OUT_OF_RANGE + OUT_OF_RANGE},
      {"one knot, lines", {5}, {7}, 1, 1, {5}, {7}, CANNOT_FIT},
      {"no knot: YE as it was", {}, {}, 0, 2, {1, 2}, {UNTOUCHED, UNTOUCHED}, CANNOT_FIT},
      {"NK below 0", {}, {}, -4, 1, {1}, {UNTOUCHED}, CANNOT_FIT},
      {"1025 knots: YE as it was",
       std::vector<double>(1025, 0.0),
       std::vector<double>(1025, 0.0),
       1025,
       2,
       {1},
       {UNTOUCHED},
       TOO_MANY},
      {"1024 knots is the capacity", line_x, line_x, 1024, 2, {511.5, 1023}, {511.5, 1023}, ""},
      {"NE 0 evaluates nothing", xk, yk, 3, 2, {}, {}, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // One value more than NE is provided, and the last must keep its fill, which shows that
    // writing stops at NE. In the cases without a fit the other values keep it too.
    std::vector<double> ye(r.xe.size() + 1, UNTOUCHED);
    const testing::run_result e = testing::run_captured(ctx, [&] {
      SPLINE(ctx, r.xk, r.yk, r.nk, r.xe, ye, static_cast<int>(r.xe.size()), r.mode);
    });
    EXPECT_FALSE(e.ended);
    EXPECT_EQ(e.out, r.out);
    if (!r.out.empty()) {
      EXPECT_NE(e.err.find("SPLINE"), std::string::npos) << e.err;
    }
    // The comparison is exact, with no tolerance, which is what lets the knot at 0.3 tell 0.7 from
    // 0.7000000000000001.
    EXPECT_EQ(std::vector<double>(ye.begin(), ye.end() - 1), r.ye);
    EXPECT_EQ(ye.back(), UNTOUCHED);
  }
}

// A count larger than its table is refused with status 2 and nothing on the console, unlike the
// fitting problems, which only give a message. The first call claims 4 knots of 3, the second asks
// for 2 results in room for 1.
TEST(spline, tables_shorter_than_their_counts_are_refused) {
  records::run_context ctx;
  const std::vector<double> xk{0, 1, 2};
  std::vector<double> ye(1, UNTOUCHED);
  EXPECT_STOP(ctx, SPLINE(ctx, xk, xk, 4, xk, ye, 1, 2), 2, "");
  EXPECT_STOP(ctx, SPLINE(ctx, xk, xk, 3, xk, ye, 2, 2), 2, "");
  // The refusal must come before any evaluation, so even the first result, which would have
  // fitted, is not written.
  EXPECT_EQ(ye.front(), UNTOUCHED);
}

TEST(binfind, interpolates_and_hits) {
  records::run_context ctx;
  const std::vector<double> xtab{1, 2, 4};
  const std::vector<double> ytab{10, 20, 40};
  std::vector<double> xs, ys;
  // Squares make unevenly spaced abscissas, so the search cannot work from a fixed step. The value
  // 50 lies between 49 and 64, one fifteenth of the way from -7 to -8.
  for (int i = 1; i <= 10; ++i) {
    xs.push_back(i * i);
    ys.push_back(-i);
  }
  struct row {
    double xval;
    std::vector<double> xtab, ytab;
    int ntab;
    double result;
  };
  // The rows with a count of 2 pass three-entry tables, and only the first two entries take part.
  // A table of one entry still answers for its own abscissa.
  const row rows[] = {
      {3, xtab, ytab, 3, 30},
      {2, xtab, ytab, 3, 20},
      {4, xtab, ytab, 3, 40},
      {1, xtab, ytab, 3, 10},
      {1.5, xtab, ytab, 3, 15},
      {2, xtab, ytab, 2, 20},
      {1.5, xtab, ytab, 2, 15},
      {5, {5}, {7}, 1, 7},
      {50, xs, ys, 10, -7.0 - 1.0 / 15.0},
      // An exact hit takes its ordinate alone; interpolating would give NaN.
      {2, {1, 2, 3}, {10, 20, std::nan("")}, 3, 20},
  };
  for (const row& r : rows)
    EXPECT_DOUBLE_EQ(BINFIND(ctx, r.xval, r.xtab, r.ytab, r.ntab), r.result) << r.xval;
  // Every abscissa of a longer table is an exact hit.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(BINFIND(ctx, i * i, xs, ys, 10), -i);
}

// A value outside the table ends the run with status 1 and is printed with 16 significant digits;
// unlike SPLINE, BINFIND does not extrapolate.
TEST(binfind, out_of_range_ends_the_run) {
  records::run_context ctx;
  const std::vector<double> xtab{1, 2, 4};
  const std::vector<double> ytab{10, 20, 40};
  EXPECT_STOP(ctx, (void)BINFIND(ctx, 4.5, xtab, ytab, 3), 1,
              " Value out of range in BINFIND  4.500000000000000\n");
  EXPECT_STOP(ctx, (void)BINFIND(ctx, 0.5, xtab, ytab, 3), 1,
              " Value out of range in BINFIND  0.5000000000000000\n");
  // The range is that of the first NTAB entries: 3 lies inside the full table but beyond 2, the
  // last abscissa counted here.
  EXPECT_STOP(ctx, (void)BINFIND(ctx, 3, xtab, ytab, 2), 1,
              " Value out of range in BINFIND  3.000000000000000\n");
  // With no entries every value is out of range, so this is status 1 as well. A count beyond the
  // table, as in the last call, is the size check's status 2 without a message on the console.
  EXPECT_STOP(ctx, (void)BINFIND(ctx, 1, xtab, ytab, 0), 1,
              " Value out of range in BINFIND  1.000000000000000\n");
  EXPECT_STOP(ctx, (void)BINFIND(ctx, 1, xtab, ytab, 4), 2, "");
}

}  // namespace
}  // namespace quelbrook::auxlib
