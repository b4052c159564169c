//===- tests/tools/hyd_run.h - quelbrook-hyd commands with the console captured ===//
//
// A command line of quelbrook-hyd run as its main() would run it: the status
// the command returns and what it wrote on the console.
//
#pragma once

#include "records/run_context.h"
#include "tests/support/capture.h"
#include "tools/hyd_command.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::tools::testing {

/// What a command left: its exit status and the console text.
struct outcome {
  hyd_status status = hyd_status::ok;
  std::string out;
  std::string err;
};

/// Runs the command line `args`, given without the program name, in a
/// context of its own, as the program's main() does.
inline outcome run(const std::vector<std::string_view>& args) {
  records::run_context ctx;
  hyd_status status = hyd_status::ok;
  const quelbrook::testing::run_result r =
      quelbrook::testing::run_captured(ctx, [&] { status = hyd_main(ctx, args); });
  EXPECT_FALSE(r.ended) << "a command returns its status; it does not end the run";
  return {status, r.out, r.err};
}

}  // namespace quelbrook::tools::testing
