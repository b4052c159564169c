//===- fuzz/readreal_fuzz.cpp - READREAL on any real-array file -----------===//
//
// Input: a first line "NROW NCOL NHEAD", then the file. The table is a heap
// array of exactly NROW by NCOL cells.
//
#include "auxlib/real_array.h"
#include "fuzz/fuzz_support.h"

#include <vector>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view input = fuzz::as_chars(data, size);
  const auto numbers = fuzz::header_numbers<3>(fuzz::first_line(input), 1);
  const int NROW = numbers[0] % 200;
  const int NCOL = numbers[1] % 200;
  const int NHEAD = numbers[2] % 20;
  std::vector<double> RDATA(
      static_cast<std::size_t>(NROW > 0 ? NROW : 0) * static_cast<std::size_t>(NCOL > 0 ? NCOL : 0),
      -7.0);
  const std::string FNAME = fuzz::write_scratch("real.txt", input);
  fuzz::guarded(ctx, [&] { auxlib::READREAL(ctx, FNAME, RDATA, NROW, NCOL, NHEAD); });
  return 0;
}
