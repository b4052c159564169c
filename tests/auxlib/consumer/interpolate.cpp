// The library's routines called through its installed headers; the spans
// are the library's std::span, from its own C++ standard.
#include "interpolate.h"

#include <quelbrook/auxlib/auxlib.h>

#include <array>
#include <span>

namespace {

constexpr std::array<double, 3> XS{1.0, 2.0, 3.0};
constexpr std::array<double, 3> YS{3.0, 5.0, 7.0};

}  // namespace

double qb_linear(double x) { return quelbrook::auxlib::BINFIND(x, XS, YS, 3); }

double qb_spline(double x) {
  const std::array<double, 1> xe{x};
  std::array<double, 1> ye{};
  quelbrook::auxlib::SPLINE(XS, YS, 3, xe, std::span<double>(ye), 1, 2);
  return ye[0];
}

int qb_status_beyond_table() {
  try {
    static_cast<void>(quelbrook::auxlib::BINFIND(10.0, XS, YS, 3));
  } catch (const quelbrook::records::run_end& e) {
    return e.code();
  }
  return 0;
}
