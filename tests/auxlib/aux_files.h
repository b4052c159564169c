//===- tests/auxlib/aux_files.h - Scratch files and run endings for tests -===//
//
// A fixture with a fresh scratch directory for the files a test reads or
// writes, and a helper that runs a statement expected to end the run and
// hands back its status and console text.
//
#pragma once

#include "util/records/console.h"
#include "util/records/run_end.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace quelbrook::auxlib::testing {

/// How a call ended: its exit status (-1 when it returned) and console text.
struct ending {
  int code = -1;
  std::string out;
  std::string err;
};

/// Runs `call` with the console captured.
inline ending run_captured(const std::function<void()>& call) {
  records::console_capture cap;
  ending e;
  try {
    call();
  } catch (const records::run_end& stop) {
    e.code = stop.code();
  }
  e.out = cap.out();
  e.err = cap.err();
  return e;
}

/// A statement that must end the run with `status` and the console line `line`.
#define EXPECT_STOP(statement, status, line)                            \
  do {                                                                  \
    const ::quelbrook::auxlib::testing::ending stop_ =                  \
        ::quelbrook::auxlib::testing::run_captured([&] { statement; }); \
    EXPECT_EQ(stop_.code, (status));                                    \
    EXPECT_EQ(stop_.out, (line));                                       \
  } while (false)

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the test ends.
class scratch_files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "qb-aux-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::string path(const std::string& leaf) const { return (dir_ / leaf).string(); }

  /// Writes `bytes` to the scratch file `leaf` and returns its path.
  [[nodiscard]] std::string put(const std::string& leaf, const std::string& bytes) const {
    std::string p = path(leaf);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  /// Names of the entries of the scratch directory.
  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace quelbrook::auxlib::testing
