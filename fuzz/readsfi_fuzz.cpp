//===- fuzz/readsfi_fuzz.cpp - A whole hydrograph read of any bytes -------===//
//
// Input: a first line "NYEAR NSKIP optBase WINDOW" (WINDOW, when not 0, has
// the record layer hand out at most that many bytes of the file at a time, so
// that records meet window boundaries anywhere), a second line of gage ids taken
// with CHARIN (double quotes allow blanks; a token "|" moves on to the next
// accounting point, 16 slots to a point at most), then the bytes of the
// hydrograph file. The bytes are written to a scratch file, READSFI reads it
// into one volume plane, and with optBase 1 writes its term file beside it.
// The fatal messages and the error reports are expected outcomes.
//
#include "fuzz/fuzz_support.h"
#include "hydrograph/readsfi.h"
#include "records/in_buffer.h"
#include "util/strings.h"

#include <cstdlib>
#include <memory>

using namespace quelbrook;

namespace {

/// The run tables READSFI is given; one object, as the driver holds them.
struct run_tables {
  explicit run_tables(records::run_context& ctx)
      : GAGE(ctx, "GAGE"), NAME(ctx, "NAME"), VOLM(ctx, "VOLM") {}
  gage_table GAGE;
  name_table NAME;
  volume_plane VOLM;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view input = fuzz::as_chars(data, size);
  const std::string_view header = fuzz::first_line(input);
  const auto numbers = fuzz::header_numbers<3>(header, 1);
  const int window = std::abs(fuzz::header_numbers<4>(header, 0)[3]) % 4096;
  const std::string_view gages = fuzz::first_line(input);

  auto run = std::make_unique<run_tables>(ctx);
  for (int k = 1; k <= MXACCT; ++k) {
    run->NAME(k) = "point " + std::to_string(k);
    for (int j = 1; j <= MXGAGE; ++j) run->GAGE(k, j) = "";
  }
  int NACCT = 1;
  int slot = 0;
  int pos = 1;
  for (int ios = 0;;) {
    const text<LENTOKEN> token = util::CHARIN(gages, pos, pos, ios);
    if (ios != 0) break;
    if (token == text<LENTOKEN>("|") || slot == MXGAGE) {
      if (NACCT == MXACCT) break;
      ++NACCT;
      slot = 0;
      if (token == text<LENTOKEN>("|")) continue;
    }
    run->GAGE(NACCT, ++slot) = token.view();
  }

  // The driver keeps NYEAR within 1 to 128; 0 and a little beyond are tried too.
  const int NYEAR = numbers[0] % 140;
  const int NSKIP = numbers[1];
  const int optBase = numbers[2];
  records::detail::set_window_bytes(static_cast<std::size_t>(window));
  const std::string path = fuzz::write_scratch("case.hyd", input);
  const path_text<LENFILE> FILE(path);
  const path_text<LENPATH> termfile(fuzz::scratch_path("case.trm"));
  // Read as the reference case, then as an impact case compared with it.
  hydrograph::case_times times;
  const hydrograph::gage_origin origin;
  fuzz::guarded(ctx, [&] {
    hydrograph::READSFI(ctx, FILE, run->GAGE, run->VOLM, NACCT, NYEAR, NSKIP, run->NAME, optBase,
                        termfile, 1, times, origin);
    hydrograph::READSFI(ctx, FILE, run->GAGE, run->VOLM, NACCT, NYEAR, NSKIP, run->NAME, 0,
                        termfile, 2, times, origin);
  });
  return 0;
}
