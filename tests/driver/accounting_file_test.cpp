//===- tests/driver/accounting_file_test.cpp - READACCT values and listing ===//

#include "driver/accounting_file.h"

#include "records/diagnostics.h"
#include "records/run_context.h"
#include "tests/driver/driver_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quelbrook::driver {
namespace {

using testing::pad;
using testing::run_captured;
using testing::run_result;

// Runs READACCT on small account files and checks what it stores, lists and warns of. Each line of
// the file gives one accounting point: a name and then its gage ids, separated by blanks. The
// fixture sets the period, writes the file, and captures the console listing apart from standard
// error, where the warnings go. READACCT also lowers the first year and sets the year count, so
// tests that read several files start a fresh run and set the period again before each.
const std::string HEADER = " acct             name gages\n";

/// One listing line: blank, the point number in 4, blank, the name's first 16
/// characters, blank, the gage count in 5.
std::string point_line(int k, const std::string& name, int gages) {
  // A line takes 1 + 4 + 1 + 16 + 1 + 5 + 1 = 29 characters, well within the buffer.
  std::array<char, 64> b{};
  // The name is padded and then cut, so the gage count stays in the same column for short and long
  // names.
  std::snprintf(b.data(), b.size(), " %4d %s %5d\n", k, pad(name, 16).substr(0, 16).c_str(), gages);
  return b.data();
}

class accounting_file : public testing::driver_files {
 protected:
  void SetUp() override {
    driver_files::SetUp();
    d_->iyr0 = 1950;
    d_->iyr1 = 1999;
  }
  // The bytes go to the same file name each time, which is the path that the expected first line
  // and the warnings quote.
  run_result read(const std::string& bytes) {
    d_->acct_file = put("accts.txt", bytes);
    return run_captured(d_->ctx, [&] { READACCT(*d_); });
  }
  [[nodiscard]] std::string first_line() const {
    return " Read accounts from file " + path("accts.txt") + "\n";
  }
};

// Three lengths apply to a name or id: 24 characters of a name are stored, 16 are listed, and a
// gage id keeps 21. A line whose name cannot be read still becomes a point, with a blank name and
// no gages, so the points after it keep their numbers.
TEST_F(accounting_file, tokens_names_and_listing) {
  const std::string file =
      "*Upper +G1 +G2\n"
      "\"Two Words\" +A \"\" +B\n"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 +X\n"
      "NameOnly\n"
      "Many +1 +2 +3 +4 +5 +6 +7 +8 +9 +10 +11 +12 +13 +14 +15 +16 +17 +18\n"
      "Comma +A,+B\t+C\n"
      "LongGage +ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
      "\"Unclosed +G1\n"
      "\n";
  const run_result o = read(file);
  ASSERT_FALSE(o.ended) << o.err;
  // The count listed is of ids that are not empty: "Two Words" uses three slots but shows 2.
  // "Many" has 18 ids and shows 16, as the rest do not fit. The error lines appear in the listing
  // just before the point they belong to, with the text padded to 1024.
  EXPECT_EQ(o.out, first_line() + HEADER + point_line(1, "*Upper", 2) +
                       point_line(2, "Two Words", 2) + point_line(3, "ABCDEFGHIJKLMNOP", 1) +
                       point_line(4, "NameOnly", 0) + point_line(5, "Many", 16) +
                       point_line(6, "Comma", 1) + point_line(7, "LongGage", 1) +
                       "Error reading account name " + pad("\"Unclosed +G1", 1024) + "\n" +
                       point_line(8, "", 0) + "Error reading account name " + pad("", 1024) + "\n" +
                       point_line(9, "", 0));

  const run_data& d = *d_;
  // The blank last line counts as the ninth point.
  EXPECT_EQ(d.NACCT, 9);
  EXPECT_EQ(d.NAME(2).view(), pad("Two Words", 24));
  EXPECT_EQ(d.NAME(3).view(), "ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_TRUE(d.GAGE(1, 2) == "+G2");
  EXPECT_TRUE(d.GAGE(1, 3) == "");
  EXPECT_TRUE(d.GAGE(2, 2) == "") << "an empty quoted token takes its slot";
  EXPECT_TRUE(d.GAGE(2, 3) == "+B");
  for (int slot = 1; slot <= MXGAGE; ++slot) EXPECT_TRUE(d.GAGE(4, slot) == "") << slot;
  EXPECT_TRUE(d.GAGE(5, 16) == "+16");
  EXPECT_TRUE(d.GAGE(6, 1) == "+A,+B\t+C") << "only the blank separates tokens";
  // The plus sign and 20 letters make up the 21 characters, so the CR at the end of this line is
  // cut off with the other letters.
  EXPECT_EQ(d.GAGE(7, 1).view(), "+ABCDEFGHIJKLMNOPQRST");
  EXPECT_TRUE(d.NAME(8) == "");
  EXPECT_TRUE(d.GAGE(8, 1) == "");
  // The period is lowered as the file is read.
  EXPECT_EQ(d.iyr0(), 1949);
  // 1950 to 1999 is 50 years, counted before the first year is lowered; the same 50 is 1999 - 1949
  // afterwards.
  EXPECT_EQ(d.NYEAR, 50);
}

// The lowered year wraps round at the 32-bit limit, while the count is held at the limit. For MIN
// to MAX the first year becomes MAX, and a count taken from it would be MAX - MAX = 0, but the
// count expected is MAX. An end just before the start, 1950 to 1949, gives 0.
TEST_F(accounting_file, period_lowered_between_open_and_first_read) {
  struct row {
    std::int32_t iyr0, iyr1;
    std::int32_t lowered, NYEAR;
  };
  constexpr std::int32_t MAX = INT32_MAX;
  constexpr std::int32_t MIN = INT32_MIN;
  const row rows[] = {
      {1950, 1999, 1949, 50},   {1950, 1949, 1949, 0}, {1, 128, 0, 128},
      {MAX, MIN, MAX - 1, MIN},  // a count beyond 32 bits stays out of range
      {MIN, MAX, MAX, MAX},     {MIN, MIN, MAX, 1},
  };
  for (const row& r : rows) {
    fresh_run();
    d_->iyr0 = r.iyr0;
    d_->iyr1 = r.iyr1;
    const run_result o = read("A +G1\n");
    ASSERT_FALSE(o.ended) << o.err;
    EXPECT_EQ(d_->iyr0(), r.lowered) << r.iyr0 << " " << r.iyr1;
    EXPECT_EQ(d_->NYEAR, r.NYEAR) << r.iyr0 << " " << r.iyr1;
    EXPECT_EQ(d_->NACCT, 1);
  }
}

// An empty file is no error: the two heading lines are printed, no point is stored and nothing is
// warned of.
TEST_F(accounting_file, empty_file) {
  const run_result o = read("");
  ASSERT_FALSE(o.ended);
  EXPECT_EQ(o.out, first_line() + HEADER);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(d_->NACCT, 0);
}

// A file that cannot be opened does not end the run. The message comes before the usual heading,
// the traceback names READACCT, and the year count is still set to 50, so the period is handled
// without any data.
TEST_F(accounting_file, missing_file) {
  const std::string missing = path("missing.txt");
  d_->acct_file = missing;
  const run_result o = run_captured(d_->ctx, [&] { READACCT(*d_); });
  ASSERT_FALSE(o.ended);
  EXPECT_EQ(o.out, "Cannot open file " + pad(missing, 128) + "\n Read accounts from file " +
                       missing + "\n" + HEADER);
  EXPECT_NE(o.err.find("READACCT"), std::string::npos);
  EXPECT_EQ(d_->NACCT, 0);
  EXPECT_EQ(d_->NYEAR, 50);
}

// Each row lists the one warning that its file must give. A name should begin with a marker such
// as *, - or #, because the report drops the first character: "Lower" would head its column as
// "ower".
TEST_F(accounting_file, names_without_a_marker_and_tabs_are_warned_of) {
  struct row {
    std::string file;
    std::string warning;  // after "quelbrook: warning: "; empty: none
  };
  const std::string file = path("accts.txt");
  // Builds the expected text; the last argument is the name without its first character, which is
  // empty for a name of one letter.
  const auto unmarked = [&](int k, const std::string& name, int line, const std::string& kind,
                            const std::string& shown) {
    return "accounting point " + std::to_string(k) + " \"" + name + "\" (file \"" + file +
           "\", line " + std::to_string(line) + ") begins with a " + kind +
           ": the first character of a name is a marker and never shown (* marks a mainstem "
           "point), so the report heads its column \"" +
           shown + "\"";
  };
  const auto blank = [&](int k, int line, const std::string& why) {
    return "accounting point " + std::to_string(k) + " (file \"" + file + "\", line " +
           std::to_string(line) + ") gets a blank name: " + why +
           "; it has no gage ids, so it shows 0 acre-feet in every year of the report";
  };
  const std::string tab_effect =
      "only blanks separate the name and the gage ids, so the tab is kept inside a token";
  const row rows[] = {
      {"*Upper +G1\n-Lower +G2\n#Third +G3\n", ""},
      {"*Upper +G1\nLower +G2\n", unmarked(2, "Lower", 2, "letter", "ower")},
      {"9th +G1\n", unmarked(1, "9th", 1, "digit", "th")},
      {"\"Two Words\" +G1\n", unmarked(1, "Two Words", 1, "letter", "wo Words")},
      {"X +G1\n", unmarked(1, "X", 1, "letter", "")},
      // Only the first of a kind is shown.
      {"*A +G1\nB +G1\nC +G1\n", unmarked(2, "B", 2, "letter", "")},
      {"*A +G1\n*B\t+G1\n*C\t+G1\n",
       "a tab in file \"" + file + "\", line 2 (accounting point 2): " + tab_effect},
      {"*A +G1 +G2\t\n",
       "a tab in file \"" + file + "\", line 1 (accounting point 1): " + tab_effect},
      // A point with a blank name shows 0 everywhere: said before the
      // message service's traceback.
      {"\"*Outlet (S8R6) +SO008006OUTLET\n",
       blank(1, 1,
             "its name begins with a double quote that is not closed on the line (a "
             "quoted name runs to the next double quote)")},
      {"*A +G1\n   \n", blank(2, 2, "the line is blank")},
  };
  for (const row& r : rows) {
    fresh_run();
    d_->iyr0 = 1950;
    d_->iyr1 = 1999;
    const run_result o = read(r.file);
    ASSERT_FALSE(o.ended) << r.file << o.err;
    if (r.warning.empty()) {
      EXPECT_EQ(o.err, "") << r.file;
    } else {
      // Position 0 means that standard error begins with the warning. Text after it is allowed,
      // since a line with an unreadable name also brings a traceback.
      EXPECT_EQ(o.err.find("quelbrook: warning: " + r.warning + "\n"), 0u) << o.err;
    }
    EXPECT_EQ(o.out.find("warning"), std::string::npos) << r.file;
    // This is the member of the run data that keeps the file line of each point, not the listing
    // helper above. No line is skipped, so line and point number agree.
    for (int k = 1; k <= d_->NACCT; ++k) EXPECT_EQ(d_->point_line(k), k) << r.file;
  }
}

// 32 points fit. The 33rd is noticed only when its turn comes, so all 32 lines are already listed
// when the run ends with status 2, and the points stored before it are kept.
TEST_F(accounting_file, thirty_two_points_and_a_thirty_third) {
  for (const int n : {32, 33}) {
    fresh_run();
    d_->iyr0 = 1950;
    d_->iyr1 = 1999;
    std::string file;
    std::string listing;
    for (int k = 1; k <= n; ++k) {
      const std::string name = std::string("P").append(std::to_string(k));
      file.append(name).append(" +G").append(std::to_string(k)).append("\n");
      // The extra point must not be listed, so the expected text stops at the limit while the file
      // goes on.
      if (k <= MXACCT) listing += point_line(k, name, 1);
    }
    const run_result o = read(file);
    if (n == MXACCT) {
      EXPECT_FALSE(o.ended) << o.err;
      std::string expected = first_line();
      expected += HEADER;
      expected += listing;
      EXPECT_EQ(o.out, expected);
      EXPECT_TRUE(d_->GAGE(32, 1) == "+G32");
    } else {
      EXPECT_EQ(o.status, 2);
      std::string expected = first_line();
      expected += HEADER;
      expected += listing;
      expected += "Too many accounting points\n";
      EXPECT_EQ(o.out, expected);
      EXPECT_NE(o.err.find("array NAME is 33, above its upper bound 32"), std::string::npos)
          << o.err;
      EXPECT_TRUE(d_->NAME(32) == "P32");
    }
  }
}

}  // namespace
}  // namespace quelbrook::driver
