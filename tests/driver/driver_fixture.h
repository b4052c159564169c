//===- tests/driver/driver_fixture.h - Input files and whole runs ---------===//
//
// A scratch directory per test for the parameter and accounting-point files
// and the run data they are read into, whole runs with the console captured,
// and the texts of the echo the tests compare.
//
#pragma once

#include "driver/driver.h"
#include "driver/run_data.h"
#include "records/console.h"
#include "records/run_context.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quelbrook::driver::testing {

using quelbrook::testing::run_captured;
using quelbrook::testing::run_result;

/// A whole run of quelbrook with the arguments `args` after the program name,
/// its console written into strings; the status is what run() returned.
/// Each run makes its context afresh, as a run of the program does.
inline run_result run_with(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"quelbrook"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  records::string_sink out;
  records::string_sink err;
  run_result r;
  r.status = run(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.text();
  r.err = err.text();
  return r;
}

/// Whether each of `texts` begins a line of `err`, each after the one before:
/// a text that ends in a line feed is a whole line.
inline ::testing::AssertionResult lines_in_order(const std::string& err,
                                                 const std::vector<std::string>& texts) {
  std::size_t from = 0;
  for (const std::string& t : texts) {
    std::size_t at = from;
    while ((at = err.find(t, at)) != std::string::npos && at > 0 && err[at - 1] != '\n') ++at;
    if (at == std::string::npos) {
      return ::testing::AssertionFailure()
             << "standard error has no line \"" << t << "\" after the ones before it:\n"
             << err;
    }
    from = at + t.size();
  }
  return ::testing::AssertionSuccess();
}

/// How often `text` occurs in `s`.
inline std::size_t occurrences(const std::string& s, const std::string& text) {
  std::size_t n = 0;
  for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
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

/// The scratch directory, the run, and the run data the readers fill.
class driver_files : public quelbrook::testing::scratch_test {
 protected:
  /// Starts a run afresh, as every run of the program starts: a new context
  /// and new run data in it.
  void fresh_run() {
    d_.reset();
    run_ = std::make_unique<records::run_context>();
    d_ = std::make_unique<run_data>(*run_);
  }

  std::unique_ptr<records::run_context> run_ = std::make_unique<records::run_context>();
  std::unique_ptr<run_data> d_ = std::make_unique<run_data>(*run_);
};

}  // namespace quelbrook::driver::testing
