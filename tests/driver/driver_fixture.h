//===- tests/driver/driver_fixture.h - Input files and captured runs ------===//
//
// A fresh temporary directory per test for the parameter and accounting-point
// files, and helpers that run a reader or a whole run with the console
// captured and the end of the run caught.
//
#pragma once

#include "driver/driver.h"
#include "driver/run_data.h"
#include "util/records/console.h"
#include "util/records/run_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quelbrook::driver::testing {

/// What a captured call left: its exit status (-1 when it returned without
/// ending the run) and the two console streams.
struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs `call` with the console captured; a run_end is caught and its status kept.
inline outcome capture(const std::function<void()>& call) {
  records::console_capture cap;
  outcome o;
  try {
    call();
  } catch (const records::run_end& e) {
    o.status = e.code();
  }
  o.out = cap.out();
  o.err = cap.err();
  return o;
}

/// A whole run of quelbrook with the arguments `args` after the program name,
/// the console captured; the status is what run() returned.
inline outcome run_with(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"quelbrook"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  int status = -1;
  outcome o = capture([&] { status = run(static_cast<int>(argv.size()), argv.data()); });
  EXPECT_EQ(o.status, -1) << "run() lets no run_end escape";
  o.status = status;
  return o;
}

/// `s` padded with blanks to n characters.
inline std::string pad(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(std::max(n, s.size()), ' ');
  return r;
}

/// One case-list line of the echo: the case number, the 32-column title and,
/// for an impact case, the free-format sign.
inline std::string case_line(int i, const std::string& title, const std::string& sign = "") {
  std::string s = std::string(" ").append(std::to_string(i)).append(" ").append(pad(title, 32));
  if (i > 1) s += " " + sign;
  return s + "\n";
}

inline const std::string PLUS = "1.000000000000000";
inline const std::string MINUS = "-1.000000000000000";
inline const std::string CASE_HEAD = " icasename(i)  casedir(i)\n";

/// One reservoir line: blank, irsv in 4, blank, name in 20, year in 6, month in 6, step in 8.
inline std::string rsv_line(int irsv, const std::string& name, int yr, int mo, int step) {
  std::array<char, 128> b{};
  std::snprintf(b.data(), b.size(), " %4d %s%6d%6d%8d\n", irsv, pad(name, 20).c_str(), yr, mo,
                step);
  return b.data();
}

/// The echo after the case list for nss 1, bgnsim 1950, iyr0 1950, the given
/// iyr1 and the default reservoir table.
inline std::string default_tail(int iyr1) {
  return " nss= 1 bgnsim= 1950 iyr0= 1950 iyr1= " + std::to_string(iyr1) +
         "\n"
         " skip  2  sfi file records, where: \n"
         " nskip = 1 + nss + 24*(iyr0-bgnsim)\n"
         " quelbrook: \n"
         " irsv reservoir name       bgnyr bgnmo bgnstep\n" +
         rsv_line(1, "Quillmere", 1962, 3, 297) + rsv_line(2, "Tansel", 1950, 7, 17) +
         rsv_line(3, "Orvadale", 1964, 10, 359) + rsv_line(4, "Pellinor", 1950, 10, 23) +
         rsv_line(5, "Corrivale", 1952, 11, 73) + rsv_line(6, "Wendlowe", 1949, 8, -5) +
         rsv_line(7, "Marrowby", 1953, 11, 97);
}

class driver_files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "qb-driver-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    d_ = std::make_unique<run_data>();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::string path(const std::string& leaf) const { return (dir_ / leaf).string(); }

  /// Writes `bytes` to the file `leaf` of the test directory; returns its path.
  std::string put(const std::string& leaf, const std::string& bytes) const {
    const std::string p = path(leaf);
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }

  std::filesystem::path dir_;
  std::unique_ptr<run_data> d_;
};

}  // namespace quelbrook::driver::testing
