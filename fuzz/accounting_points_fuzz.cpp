//===- fuzz/accounting_points_fuzz.cpp - READACCT on any point file -------===//
//
// The input is an accounting-point file. It is written to a scratch file and
// read by READACCT into run values whose period is already set, as a run's
// parameter file leaves them; the listing is captured. The 33rd point's error
// report is an expected outcome.
//
#include "driver/accounting_file.h"
#include "driver/run_data.h"
#include "fuzz/fuzz_support.h"

#include <memory>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  const auto d = std::make_unique<driver::run_data>(ctx);
  d->iyr0 = 1950;
  d->iyr1 = 1999;
  d->acct_file = fuzz::write_scratch("points.txt", data, size);
  fuzz::guarded(ctx, [&] { driver::READACCT(*d); });
  return 0;
}
