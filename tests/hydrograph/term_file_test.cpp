//===- tests/hydrograph/term_file_test.cpp - A case's term file -----------===//

#include "hydrograph/readsfi.h"

#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelbrook::hydrograph::testing {
namespace {

// Checks the text file of terms that a run writes when optBase is 1, down to its blanks and line
// ends. A test has the fixture write a small hydrograph and point the call at it, then sets names,
// gages or options, runs, and looks at what is on disk. file() also sets NYEAR, optBase and
// termfile, so a test that wants other values assigns them after it.
constexpr double AF = CUFT_PER_ACFT;

/// Field of 16 columns, right-aligned.
std::string f16(std::string_view s) { return std::string(16 - s.size(), ' ') + std::string(s); }

class term_file : public ::testing::Test {
 protected:
  /// A file of series A, B, C: one passed-over step, then `years` years in
  /// which each series' flow is given once, in the year's first step.
  void file(const std::vector<std::vector<double>>& yearly) {
    hyd_description d;
    d.labels = {"A", "B", "C"};
    d.steps.push_back({0.0, {1.0e6, 1.0e6, 1.0e6}});
    double t = 0.0;
    for (const std::vector<double>& year : yearly) {
      // Each step lasts AF time units and only step 1 carries flow, so a year's volume in
      // acre-feet equals the number given: -12.5 * AF / AF = -12.5.
      for (int s = 1; s <= NSTEPYEAR; ++s) {
        t += AF;
        d.steps.push_back({t, s == 1 ? year : std::vector<double>{0.0, 0.0, 0.0}});
      }
    }
    write_hydrograph(dir_ / "case.hyd", d);
    call_.FILE = (dir_ / "case.hyd").string();
    call_.NYEAR = static_cast<int>(yearly.size());
    call_.optBase = 1;
    call_.termfile = term_.string();
  }
  [[nodiscard]] std::string written() const { return slurp(term_); }

  scratch_dir dir_;
  // Built from dir_, so dir_ has to stay declared before it.
  std::filesystem::path term_ = dir_ / "case.trm";
  sfi_call call_;
};

// The empty slot 2 of account 1 yields no column; its terms keep slots 1 and 3. Volumes are
// printed without the term's factor: -B has -1. in the factor line, yet B's -12.5 stays -12.50.
// With two decimals 1.0e14 needs 18 characters, so its 16 columns fill with asterisks.
TEST_F(term_file, three_terms_two_years_give_nine_lines_of_48_columns) {
  file({{0.0, -12.5, 1234.5678}, {1.0e14, 0.25, -0.5}});
  call_.NACCT = 2;
  call_.NAME(1) = "*MAINSTEM BELOW THE DAM";  // cut to 15
  call_.NAME(2) = "Creek";                    // padded to 15
  call_.gages(1, {"+A", "", "-B"});
  call_.gages(2, {"+C"});
  // The result is 9 * (48 + 2) = 450 bytes, so any remains of the 5000 would fail the comparison.
  write_file(term_, std::string(5000, 'x'));  // replaced, not overwritten in place
  call_.run();
  const std::vector<std::string> lines = {
      f16("1") + f16("2") + f16("3"),
      f16("1") + f16("1") + f16("2"),
      f16("1") + f16("3") + f16("1"),
      f16("1") + f16("2") + f16("3"),
      f16("1.") + f16("-1.") + f16("1."),
      " *MAINSTEM BELOW *MAINSTEM BELOW Creek          ",
      " +A              -B              +C             ",
      f16("0.00") + f16("-12.50") + f16("1234.57"),
      std::string(16, '*') + f16("0.25") + f16("-0.50"),
  };
  std::string expected;
  for (const std::string& l : lines) {
    EXPECT_EQ(l.size(), 48U) << l;
    expected += l + "\r\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(term_file, names_and_gage_ids_are_cut_to_15_characters) {
  hyd_description d;
  d.labels = {"ABCDEFGHIJKLMNOPQRST"};
  d.steps = constant_steps(1 + NSTEPYEAR, 0.0, AF, {1.0});
  write_hydrograph(dir_ / "long.hyd", d);
  call_.FILE = (dir_ / "long.hyd").string();
  call_.optBase = 1;
  call_.termfile = term_.string();
  call_.NAME(1) = "123456789012345678901234";
  // The sign counts towards the 15, which leaves 14 letters of the label, A to N.
  call_.gages(1, {"-ABCDEFGHIJKLMNOPQRST"});
  call_.run();
  const std::string text = written();
  EXPECT_NE(text.find("\r\n 123456789012345\r\n -ABCDEFGHIJKLMN\r\n"), std::string::npos) << text;
}

// Seven heading lines and one line for each of the two years make nine, all of them bare line
// ends.
TEST_F(term_file, no_terms_give_heading_and_year_lines_without_fields) {
  file({{1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}});
  call_.NACCT = 1;  // all slots empty
  call_.run();
  std::string expected;
  for (int i = 0; i < 9; ++i) expected += "\r\n";
  EXPECT_EQ(written(), expected);
}

// With NYEAR 0 not even the heading lines are written, but the earlier content still goes.
TEST_F(term_file, no_years_leave_an_empty_file) {
  file({});
  call_.gages(1, {"+A"});
  write_file(term_, "earlier content\r\n");
  call_.run();
  EXPECT_EQ(written(), "");
}

TEST_F(term_file, a_failure_in_a_later_year_leaves_the_earlier_term_file) {
  // All or nothing: the lines of the years read are not written out, and an
  // earlier term file stays as it was, with no temporary beside it.
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier);
    if (earlier) write_file(term_, "earlier content\r\n");
    file({{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}});
    call_.gages(1, {"+B"});
    // One year more than the file holds: years 1 and 2 can be read, year 3 fails.
    call_.NYEAR = 3;
    const run_result o = call_.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, " Error reading file " + (dir_ / "case.hyd").string() + "\n");
    if (earlier) {
      EXPECT_EQ(written(), "earlier content\r\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(term_));
    }
    EXPECT_EQ(dir_.entries().size(), earlier ? 2U : 1U) << "the hydrograph file and the term file";
  }
}

TEST_F(term_file, other_options_touch_no_term_file) {
  file({{1.0, 2.0, 3.0}});
  call_.gages(1, {"+A"});
  for (const int opt : {0, 2, -1}) {
    call_.optBase = opt;
    call_.run();
    EXPECT_FALSE(std::filesystem::exists(term_));
  }
  write_file(term_, "kept");
  // optBase is still -1 here, from the last pass of the loop.
  call_.run();
  EXPECT_EQ(written(), "kept");
}

TEST_F(term_file, term_file_that_cannot_be_created_ends_with_the_error_report) {
  file({{1.0, 2.0, 3.0}});
  // The directories no/such do not exist, so the file cannot be created. This ends with status 2,
  // where the read error above gives 1.
  call_.termfile = (dir_ / "no" / "such" / "dir.trm").string();
  const run_result o = call_.run_captured();
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("file cannot be created or written"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
