//===- report/irep.cpp - Displayed integers of report volumes -------------===//
//
// The rounding adds or subtracts one half and drops the fraction. For every
// magnitude from 10 up to 2^52 the sum X + 0.5 is exact in binary64, so this
// is rounding of the exact value with halves away from zero; larger values
// are far outside the 32-bit range and have no display anyway.
//
#include "report/irep.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace quelbrook::report {
namespace {

constexpr double SMALLEST_SHOWN = 10.0;  ///< magnitudes below this display as 0
constexpr int CELL_WIDTH = 10;           ///< columns of a volume cell
constexpr std::string_view NO_DISPLAY = "**********";
static_assert(NO_DISPLAY.size() == CELL_WIDTH);

constexpr double INT32_LOW = static_cast<double>(std::numeric_limits<std::int32_t>::min());
constexpr double INT32_HIGH = static_cast<double>(std::numeric_limits<std::int32_t>::max());

}  // namespace

std::optional<std::int32_t> IREP(double X) noexcept {
  if (std::fabs(X) < SMALLEST_SHOWN) return 0;
  const double rounded = X > 0.0 ? std::trunc(X + 0.5) : std::trunc(X - 0.5);
  // Written so that a NaN fails the test too: it is never converted.
  if (!(rounded >= INT32_LOW && rounded <= INT32_HIGH)) return std::nullopt;
  return static_cast<std::int32_t>(rounded);
}

void volume_field(records::line& out, double X) {
  const std::optional<std::int32_t> shown = IREP(X);
  if (shown) {
    out.integer(*shown, CELL_WIDTH);
  } else {
    out.text(NO_DISPLAY, CELL_WIDTH);
  }
}

}  // namespace quelbrook::report
