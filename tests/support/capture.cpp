//===- tests/support/capture.cpp - Calls run with the console captured ----===//

#include "tests/support/capture.h"

#include "records/console.h"
#include "records/run_end.h"

namespace quelbrook::testing {

// Runs the call with the console of ctx captured and turns a thrown run_end into a status; any
// other exception passes through to the test.
run_result run_captured(records::run_context& ctx, const std::function<void()>& call) {
  const records::console_capture capture(ctx);
  run_result r;
  try {
    call();
  } catch (const records::run_end& end) {
    r.status = end.code();
    r.ended = true;
  }
  r.out = capture.out();
  r.err = capture.err();
  return r;
}

}  // namespace quelbrook::testing
