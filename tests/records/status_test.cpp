//===- tests/records/status_test.cpp - Status words and require() ---------===//

#include "records/status.h"

#include "records/run_context.h"
#include "records/text_files.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quelbrook::records {
namespace {

using testing::run_captured;
using testing::run_result;

TEST(status, every_status_has_its_own_words) {
  // Every status from the end of file to the last code, and nothing past it:
  // a code added with words of its own but not as IOSTAT_LAST shows here.
  std::set<std::string_view> seen;
  for (int st = IOSTAT_END; st <= IOSTAT_LAST; ++st) {
    EXPECT_TRUE(seen.insert(describe_status(st)).second) << st;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(IOSTAT_LAST + 2));
  EXPECT_EQ(describe_status(IOSTAT_END), "end of file");
  EXPECT_EQ(describe_status(IOSTAT_SHRUNK), "the file became shorter while it was read");
  EXPECT_EQ(describe_status(IOSTAT_LAST + 1), "unknown failure");
  EXPECT_EQ(describe_status(-2), "unknown failure");
}

TEST(status, require_returns_on_success_and_ends_the_run_otherwise) {
  run_context ctx;
  text_in in(ctx);
  in.open_memory("", "params.txt");
  require(IOSTAT_OK, in);

  std::string_view r;
  const run_result e = run_captured(ctx, [&] { require(in.read_record(r), in); });
  EXPECT_TRUE(e.ended) << "the run did not end";
  EXPECT_EQ(e.status, 2);
  EXPECT_EQ(e.out, "");
  EXPECT_NE(e.err.find("end of file"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("params.txt"), std::string::npos) << e.err;
}

TEST(status, require_names_the_detail_of_the_failure) {
  run_context ctx;
  text_in in(ctx);
  const int st = in.open("/nonexistent/dir/file.txt");
  const run_result e = run_captured(ctx, [&] { require(st, in); });
  EXPECT_TRUE(e.ended) << "the run did not end";
  EXPECT_NE(e.err.find("/nonexistent/dir/file.txt"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find(in.detail()), std::string::npos) << e.err;
}

}  // namespace
}  // namespace quelbrook::records
