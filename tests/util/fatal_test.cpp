//===- tests/util/fatal_test.cpp - The four fatal message routines --------===//

#include "util/fatal.h"

#include "records/run_context.h"
#include "tests/support/capture.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quelbrook::util {
namespace {

// Calls ERROR2, ERRORINT, ERRORDBL and ERROR through run_captured and checks that each ends the
// run with status 1 and puts its one line on the output stream, leaving the error stream empty.
TEST(fatal, console_lines_and_status) {
  records::run_context ctx;
  const text<16> open_msg("Cannot open file");
  const text<128> path("run1.hyd");
  const text<128> blank;
  struct row {
    std::function<void()> call;
    std::string line;
  };
  // Lines begin with a blank, and trailing blanks of a text are dropped, but an all-blank text
  // still prints as one. So ERROR of three blanks gives two, and a blank path leaves two after
  // "file".
  const row rows[] = {
      {[&] { ERROR2(ctx, open_msg.view(), path.view()); }, " Cannot open file run1.hyd\n"},
      {[&] { ERROR2(ctx, open_msg.view(), blank.view()); }, " Cannot open file  \n"},
      {[&] { ERRORINT(ctx, "Too many HYDMOD items", 300); }, " Too many HYDMOD items  300\n"},
      {[&] { ERRORINT(ctx, "Invalid number of accounting years", 0); },
       " Invalid number of accounting years  0\n"},
      {[&] { ERRORDBL(ctx, "Value out of range in BINFIND", 4.5); },
       " Value out of range in BINFIND  4.500000000000000\n"},
      {[&] { ERROR(ctx, "Something failed   "); }, " Something failed\n"},
      {[&] { ERROR(ctx, "   "); }, "  \n"},
  };
  for (const row& r : rows) {
    const testing::run_result e = testing::run_captured(ctx, r.call);
    EXPECT_TRUE(e.ended) << "the run did not end: " << r.line;
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.out, r.line);
    EXPECT_EQ(e.err, "");
  }
}

}  // namespace
}  // namespace quelbrook::util
