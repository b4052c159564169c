//===- auxlib/spline.cpp - Spline fit and table search --------------------===//

#include "auxlib/spline.h"

#include "auxlib/table_extent.h"
#include "records/diagnostics.h"
#include "util/capacities.h"
#include "util/fatal.h"

#include <array>
#include <cstddef>

namespace quelbrook::auxlib {
namespace {

// 1-based read access to a span whose extent the caller has checked.
class values {
 public:
  explicit values(std::span<const double> v) noexcept : v_(v) {}
  double operator()(int i) const noexcept { return v_[static_cast<std::size_t>(i - 1)]; }

 private:
  std::span<const double> v_;
};

// The coefficient tables of one fit, 1-based.
class coefficients {
 public:
  double& operator()(int i) noexcept { return c_[static_cast<std::size_t>(i - 1)]; }

 private:
  std::array<double, MXKNOT> c_{};
};

}  // namespace

// Both modes reduce to the same per-interval coefficients, stored at the left knot, so one
// evaluation loop serves them. The fit is built anew on each call.
void SPLINE(records::run_context& ctx, std::span<const double> XK, std::span<const double> YK,
            int NK, std::span<const double> XE, std::span<double> YE, int NE, int MODE,
            quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "SPLINE", caller);
  const std::size_t ne = detail::cells(NE, 1);
  detail::require_extent(ctx, "XE", XE.size(), ne);
  detail::require_extent(ctx, "YE", YE.size(), ne);

  // The message does not stop the routine: NK 1 goes on to the evaluation below.
  if (NK < 2) records::message(ctx, "Cannot fit spline to one point");
  if (NK > MXKNOT) records::message(ctx, "Too many points to fit spline");
  // Without a knot, or with more than the coefficient tables hold, there is
  // nothing that could be evaluated: YE is left as it was.
  if (NK < 1 || NK > MXKNOT) return;
  detail::require_extent(ctx, "XK", XK.size(), static_cast<std::size_t>(NK));
  detail::require_extent(ctx, "YK", YK.size(), static_cast<std::size_t>(NK));

  const values xk(XK);
  const values yk(YK);
  coefficients SLOPE;
  coefficients CURV;
  if (MODE == 1) {
    for (int i = 1; i <= NK - 1; ++i) {
      SLOPE(i) = (yk(i + 1) - yk(i)) / (xk(i + 1) - xk(i));
      CURV(i) = 0.0;
    }
  } else if (NK >= 2) {
    // b is the slope at the left knot of the interval in hand; the first chord starts it off.
    double b = (yk(2) - yk(1)) / (xk(2) - xk(1));
    SLOPE(1) = b;
    CURV(1) = 0.0;
    for (int i = 2; i <= NK - 1; ++i) {
      const double h = xk(i + 1) - xk(i);
      SLOPE(i) = b;
      // Picks the curvature that makes the piece meet the next knot. For knots (0,0), (1,1),
      // (2,4): b is 1, CURV(2) is (4 - 1 - 1) / 1 = 2, and the slope handed on is 1 + 2 * 2 * 1 =
      // 5.
      CURV(i) = (yk(i + 1) - yk(i) - b * h) / (h * h);
      // The slope at the right end starts the next interval, which keeps the slope continuous; a
      // change to one knot therefore carries into all later intervals.
      b = b + 2.0 * CURV(i) * h;
    }
  }
  // With NK 1 the evaluation uses this entry, and the zero terms leave YK(1).
  SLOPE(NK) = 0.0;
  CURV(NK) = 0.0;

  for (std::size_t k = 0; k < ne; ++k) {
    const double x = XE[k];
    if (x < xk(1) || x > xk(NK)) records::message(ctx, "Spline eval data out of range");
    int lo = 1;
    int hi = NK;
    // Only inner knots are compared, so an x outside the knots settles on the first or last
    // interval.
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (xk(mid) > x) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    const double d = x - xk(lo);
    YE[k] = yk(lo) + SLOPE(lo) * d + CURV(lo) * (d * d);
  }
}

double BINFIND(records::run_context& ctx, double XVAL, std::span<const double> XTAB,
               std::span<const double> YTAB, int NTAB, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "BINFIND", caller);
  // Must come before the range test, which reads entry 1 of the table.
  if (NTAB < 1) util::ERRORDBL(ctx, "Value out of range in BINFIND", XVAL);
  detail::require_extent(ctx, "XTAB", XTAB.size(), static_cast<std::size_t>(NTAB));
  detail::require_extent(ctx, "YTAB", YTAB.size(), static_cast<std::size_t>(NTAB));
  const values xtab(XTAB);
  const values ytab(YTAB);
  if (XVAL < xtab(1) || XVAL > xtab(NTAB))
    util::ERRORDBL(ctx, "Value out of range in BINFIND", XVAL);

  int lo = 1;
  int hi = NTAB;
  if (NTAB >= 3) {
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      if (xtab(mid) == XVAL) {
        // Closing both bounds on the hit ends the loop and marks it for the lo == hi return.
        lo = mid;
        hi = mid;
      } else if (xtab(mid) > XVAL) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
  }
  // Also taken with NTAB 1, where a division by the interval's width would be 0 by 0.
  if (lo == hi) return ytab(lo);
  const double r = (XVAL - xtab(lo)) / (xtab(hi) - xtab(lo));
  // For abscissae 10 and 20 with ordinates 1 and 3, XVAL 15 gives r = 0.5 and the result 2.
  return (1.0 - r) * ytab(lo) + r * ytab(hi);
}

}  // namespace quelbrook::auxlib
