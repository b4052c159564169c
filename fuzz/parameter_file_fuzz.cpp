//===- fuzz/parameter_file_fuzz.cpp - READPAR on any parameter file -------===//
//
// The input is a parameter file. It is written to a scratch file and read by
// READPAR into a fresh set of run values, as a run reads it; the console echo
// is captured. A stop of its own (case count) and the error reports (a missing
// record, a value that cannot be read, a value check) are expected outcomes.
// READPAR only reads: nothing that the file names is opened.
//
#include "driver/parameter_file.h"
#include "driver/run_data.h"
#include "fuzz/fuzz_support.h"

#include <memory>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  const auto d = std::make_unique<driver::run_data>(ctx);
  d->FILE = fuzz::write_scratch("run.par", data, size);
  fuzz::guarded(ctx, [&] { driver::READPAR(*d); });
  return 0;
}
