//===- tests/records/file_identity_test.cpp - Which file a path names -----===//

#include "records/file_identity.h"

#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quelbrook::records {
namespace {

namespace fs = std::filesystem;

using file_identity = testing::scratch_test;

TEST_F(file_identity, outputs_are_one_however_spelled_and_whether_their_file_exists_or_not) {
  fs::create_directory(path("sub"));
  fs::create_directory(path("other"));
  put("old.csv", "earlier\r\n");
  fs::create_hard_link(path("old.csv"), path("second.csv"));
  struct row {
    std::string a;
    std::string b;
    bool same;
  };
  std::vector<row> rows = {
      {path("o.csv"), path("./o.csv"), true},
      {path("o.csv"), path("sub/../o.csv"), true},
      {path("o.csv"), path("o.csv") + "   ", true},  // trailing blanks are no part of a path
      {path("sub/o.csv"), path("other/../sub/./o.csv"), true},
      {path("old.csv"), path("sub/../old.csv"), true},
      {path("old.csv"), path("second.csv"), true},  // two names of one file
      {path("o.csv"), path("p.csv"), false},
      {path("o.csv"), path("sub/o.csv"), false},
      {path("o.csv"), path("o.csv.bak"), false},
      {path("old.csv"), path("o.csv"), false},
      // No folder, no identity: only the same spelling tells (the caller's test).
      {path("none/o.csv"), path("none/./o.csv"), false},
      {"", "", false},
  };
  // Names of one file differ only in case where the system says so.
  rows.push_back({path("o.csv"), path("O.CSV"), !QB_TEST_POSIX});
#if QB_TEST_POSIX
  // A link to a folder, and a link to a file that does not exist yet.
  fs::create_directory_symlink("sub", path("to-sub"));
  fs::create_symlink("o.csv", path("to-o.csv"));
  rows.push_back({path("to-sub/o.csv"), path("sub/o.csv"), true});
  rows.push_back({path("to-o.csv"), path("o.csv"), true});
  rows.push_back({path("to-o.csv"), path("to-sub/o.csv"), false});
#endif
  for (const row& r : rows) {
    EXPECT_EQ(same_output_file(r.a, r.b), r.same) << r.a << " | " << r.b;
    EXPECT_EQ(same_output_file(r.b, r.a), r.same) << r.b << " | " << r.a;
  }
  EXPECT_FALSE(fs::exists(path("o.csv"))) << "nothing is made to tell";
}

}  // namespace
}  // namespace quelbrook::records
