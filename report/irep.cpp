//===- report/irep.cpp - Displayed integers of report volumes -------------===//
//
// The rounding adds or subtracts one half and drops the fraction. For every
// magnitude from 10 up to 2^52 the sum X + 0.5 is exact in binary64, so this
// is rounding of the exact value with halves away from zero; larger values
// are far outside the 32-bit range and have no display anyway.
//
#include "report/irep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace quelbrook::report {
namespace {

constexpr double SMALLEST_SHOWN = 10.0;  ///< magnitudes below this display as 0
constexpr std::string_view NO_DISPLAY = "**********";
static_assert(NO_DISPLAY.size() == VOLUME_WIDTH);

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

void volume_text(double X, std::span<char, VOLUME_WIDTH> field) noexcept {
  // The integer's digits are formed from the last, right-aligned in a field
  // of blanks; no integer, or one of more than ten characters with its sign,
  // is the field of asterisks.
  if (const std::optional<std::int32_t> shown = IREP(X)) {
    std::array<char, VOLUME_WIDTH> text{};
    text.fill(' ');
    const bool negative = *shown < 0;
    std::uint64_t m = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(*shown)
                               : static_cast<std::uint64_t>(*shown);
    std::size_t at = VOLUME_WIDTH;
    do {
      text[--at] = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0 && at > 0);
    if (m == 0 && (!negative || at > 0)) {
      if (negative) text[--at] = '-';
      std::copy(text.begin(), text.end(), field.begin());
      return;
    }
  }
  std::copy(NO_DISPLAY.begin(), NO_DISPLAY.end(), field.begin());
}

void volume_field(records::fixed_line& out, double X) {
  std::array<char, VOLUME_WIDTH> field{};
  volume_text(X, field);
  out.text(std::string_view(field.data(), field.size()));
}

}  // namespace quelbrook::report
