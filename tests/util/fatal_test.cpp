//===- tests/util/fatal_test.cpp - The four fatal message routines --------===//

#include "util/fatal.h"

#include "util/records/console.h"
#include "util/records/run_end.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quelbrook::util {
namespace {

// Runs a fatal routine; returns the console text and checks the run ended with status 1.
std::string stop_text(const std::function<void()>& call) {
  records::console_capture cap;
  try {
    call();
  } catch (const records::run_end& e) {
    EXPECT_EQ(e.code(), 1);
    EXPECT_EQ(cap.err(), "");
    return cap.out();
  }
  ADD_FAILURE() << "the run did not end";
  return cap.out();
}

TEST(fatal, console_lines_and_status) {
  const text<16> open_msg("Cannot open file");
  const text<128> path("run1.hyd");
  const text<128> blank;
  struct row {
    std::function<void()> call;
    std::string line;
  };
  const row rows[] = {
      {[&] { ERROR2(open_msg.view(), path.view()); }, " Cannot open file run1.hyd\n"},
      {[&] { ERROR2(open_msg.view(), blank.view()); }, " Cannot open file  \n"},
      {[] { ERRORINT("Too many HYDMOD items", 300); }, " Too many HYDMOD items  300\n"},
      {[] { ERRORINT("Invalid number of accounting years", 0); },
       " Invalid number of accounting years  0\n"},
      {[] { ERRORDBL("Value out of range in BINFIND", 4.5); },
       " Value out of range in BINFIND  4.500000000000000\n"},
      {[] { ERROR("Something failed   "); }, " Something failed\n"},
      {[] { ERROR("   "); }, "  \n"},
  };
  for (const row& r : rows) EXPECT_EQ(stop_text(r.call), r.line);
}

}  // namespace
}  // namespace quelbrook::util
