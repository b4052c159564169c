//===- fuzz/readyears_fuzz.cpp - READYEARS on any yearly table ------------===//
//
// Input: a first line "IYRBGN IYREND LABEL..." (the expected column labels,
// at most 8, taken in capitals), then the file. The year table is a heap
// array of exactly (IYREND - IYRBGN + 1) by NDATA values.
//
#include "auxlib/yearly_table.h"
#include "fuzz/fuzz_support.h"
#include "util/strings.h"

#include <vector>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view input = fuzz::as_chars(data, size);
  const std::string_view header = fuzz::first_line(input);
  const auto numbers = fuzz::header_numbers<2>(header, 1950);
  const int IYRBGN = numbers[0];
  const int IYREND = numbers[1];
  if (static_cast<long>(IYREND) - IYRBGN > 300) return 0;

  std::vector<auxlib::year_label> LABEL;
  int pos = 1;
  int ios = 0;
  for (int k = 0; k < 2; ++k) (void)util::CHARIN(header, pos, pos, ios);
  while (LABEL.size() < 8) {
    text<LENTOKEN> token = util::CHARIN(header, pos, pos, ios);
    if (ios != 0) break;
    util::UPPERCASE(token.span());
    LABEL.emplace_back(token.view());
  }
  const int NDATA = static_cast<int>(LABEL.size());
  const long years = IYREND >= IYRBGN ? static_cast<long>(IYREND) - IYRBGN + 1 : 0;
  std::vector<double> YDATA(static_cast<std::size_t>(years) * LABEL.size(), -7.0);
  const std::string FNAME = fuzz::write_scratch("years.txt", input);
  fuzz::guarded(ctx, [&] { auxlib::READYEARS(ctx, FNAME, YDATA, LABEL, NDATA, IYRBGN, IYREND); });
  return 0;
}
