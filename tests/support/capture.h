//===- tests/support/capture.h - Calls run with the console captured ------===//
//
// A call is run as main() would see it: the console of the run it belongs to
// captured in strings and the end of the run caught, so that a test can
// compare the exit status and the console text byte for byte.
//
#pragma once

#include "records/run_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quelbrook::testing {

/// How a captured call ended, and what it wrote.
struct run_result {
  int status = 0;      ///< the exit status of the run's end; 0 when the call returned
  bool ended = false;  ///< whether the call ended the run rather than returning
  std::string out;     ///< standard output
  std::string err;     ///< standard error
};

/// Runs `call`, a part of the run of `ctx`, with that run's console
/// captured; the end of the run is caught.
run_result run_captured(records::run_context& ctx, const std::function<void()>& call);

}  // namespace quelbrook::testing

/// A statement that must end the run of `ctx` with the exit status
/// `expected_status`, having written `expected_console` on standard output.
#define EXPECT_STOP(ctx, statement, expected_status, expected_console) \
  do {                                                                 \
    const ::quelbrook::testing::run_result stop_ =                     \
        ::quelbrook::testing::run_captured((ctx), [&] { statement; }); \
    EXPECT_TRUE(stop_.ended) << "the run went on after " #statement;   \
    EXPECT_EQ(stop_.status, (expected_status));                        \
    EXPECT_EQ(stop_.out, (expected_console));                          \
  } while (false)
