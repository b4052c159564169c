//===- fuzz/hydfile_fuzz.cpp - The companion tool's readers on any bytes --===//
//
// Input: a mode byte, then the bytes of a file. Mode 0 reads them as a
// hydrograph file in whatever layout they have and, when they read as one,
// writes it back through the CSV form and checks that the CSV reads back to
// the same values; mode 1 parses them as a CSV table of a hydrograph file;
// mode 2 as observation output (CSV or binary), turned into a hydrograph.
// Refusals are expected outcomes; only a crash, a hang or a mismatch is a
// finding.
//
#include "fuzz/fuzz_support.h"
#include "hydlayout/layout.h"
#include "tools/hydfile/hydfile.h"
#include "tools/hydfile/obs.h"

#include <bit>
#include <utility>
#include <vector>

using namespace quelbrook;

namespace {

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A NaN keeps its sign but not its payload through the CSV form.
    if (a[i] != a[i] && b[i] != b[i]) continue;
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  }
  return true;
}

void hydrograph_bytes(std::string_view bytes) {
  // Read as the tool reads a file: the layout reader, through a scratch file.
  hydfile::hyd_data h;
  std::string read_error;
  if (hydfile::read_hydrograph(fuzz::write_scratch("fuzz.hyd", bytes), h, read_error) != 0) return;
  // Labels that the CSV form cannot carry (a comma-free form with line breaks)
  // are refused by the parse; whatever parses must be the same values.
  hydfile::hyd_data back;
  std::string error;
  if (hydfile::parse_csv(hydfile::to_csv(h), "fuzz.csv", back, error) != 0) return;
  if (back.labels.size() == h.labels.size() &&
      (!same_bits(back.times, h.times) || !same_bits(back.values, h.values))) {
    __builtin_trap();  // a finding: the CSV form did not keep the values
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  const std::string_view bytes = fuzz::as_chars(data + 1, size - 1);
  if (mode == 0) {
    hydrograph_bytes(bytes);
  } else if (mode == 1) {
    hydfile::hyd_data h;
    std::string error;
    (void)hydfile::parse_csv(bytes, "fuzz.csv", h, error);
  } else {
    hydfile::observations obs;
    hydfile::hyd_data h;
    std::string error;
    if (hydfile::parse_observations(bytes, "fuzz.obs", obs, error) == 0) {
      const std::vector<std::pair<std::string, std::string>> none;
      (void)hydfile::observations_to_hydrograph(obs, none, 4, h, error);
    }
  }
  return 0;
}
