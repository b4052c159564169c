//===- tests/records/status_test.cpp - Status words and require() ---------===//

#include "util/records/status.h"

#include "util/records/console.h"
#include "util/records/run_end.h"
#include "util/records/text_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quelbrook::records {
namespace {

TEST(status, every_status_has_its_own_words) {
  std::set<std::string_view> seen;
  for (int st = IOSTAT_END; st <= IOSTAT_NAME; ++st) {
    EXPECT_TRUE(seen.insert(describe_status(st)).second) << st;
  }
  EXPECT_EQ(describe_status(IOSTAT_END), "end of file");
}

TEST(status, require_returns_on_success_and_ends_the_run_otherwise) {
  text_in in;
  in.open_memory("", "params.txt");
  require(IOSTAT_OK, in);

  std::string_view r;
  console_capture cap;
  try {
    require(in.read_record(r), in);
    ADD_FAILURE() << "the run did not end";
  } catch (const run_end& e) {
    EXPECT_EQ(e.code(), 2);
  }
  EXPECT_EQ(cap.out(), "");
  EXPECT_NE(cap.err().find("end of file"), std::string::npos) << cap.err();
  EXPECT_NE(cap.err().find("params.txt"), std::string::npos) << cap.err();
}

TEST(status, require_names_the_detail_of_the_failure) {
  text_in in;
  const int st = in.open("/nonexistent/dir/file.txt");
  console_capture cap;
  EXPECT_THROW(require(st, in), run_end);
  EXPECT_NE(cap.err().find("/nonexistent/dir/file.txt"), std::string::npos) << cap.err();
  EXPECT_NE(cap.err().find(in.detail()), std::string::npos) << cap.err();
}

}  // namespace
}  // namespace quelbrook::records
