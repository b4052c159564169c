// The library's routines called through its installed headers; the spans
// are the library's std::span, from its own C++ standard.
#include "interpolate.h"

#include <quelbrook/auxlib/auxlib.h>
#include <quelbrook/records/run_context.h>

#include <array>
#include <span>

namespace {

constexpr std::array<double, 3> XS{1.0, 2.0, 3.0};
constexpr std::array<double, 3> YS{3.0, 5.0, 7.0};

}  // namespace

// Each call is a run of its own: it makes the context the routines write,
// warn and end the run in.
double qb_linear(double x) {
  quelbrook::records::run_context ctx;
  return quelbrook::auxlib::BINFIND(ctx, x, XS, YS, 3);
}

double qb_spline(double x) {
  quelbrook::records::run_context ctx;
  const std::array<double, 1> xe{x};
  std::array<double, 1> ye{};
  quelbrook::auxlib::SPLINE(ctx, XS, YS, 3, xe, std::span<double>(ye), 1, 2);
  return ye[0];
}

int qb_status_beyond_table() {
  quelbrook::records::run_context ctx;
  try {
    static_cast<void>(quelbrook::auxlib::BINFIND(ctx, 10.0, XS, YS, 3));
  } catch (const quelbrook::records::run_end& e) {
    return e.code();
  }
  return 0;
}
