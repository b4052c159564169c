//===- tests/auxlib/yearly_table_test.cpp - READYEARS and its steps -------===//

#include "auxlib/yearly_table.h"

#include "records/run_context.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

// Checks the free-form readers on strings first and then on whole files. The token tests call
// INTIN and REALIN on single lines, the LINEFIX test checks how a line is cleaned and classed, and
// the yearly_files tests run READYEARS on small files written for each case. READYEARS takes the
// header first and then the year lines, and fills a table with the year running fastest. Calls
// that may end the run go through a capture that hands back the exit status and console text.
constexpr double UNTOUCHED = -99.0;  // fill that shows a cell was not written

// Positions count from 1, and the position handed back is the one just after the token. In "1950
// 3.25" the first read stops at 5, the blank, and a read from 5 skips that blank and ends at 10,
// one past the 9 characters. With nothing left to read the status is -1. A comma is part of a
// token, so "1,5" is one bad number and not two good ones.
TEST(yearly_table, intin_and_realin_tokens) {
  records::run_context ctx;
  struct row {
    std::string line;
    int start;
    bool real;
    double value;  // the result when the status is 0 or -1
    int status;    // 0, -1, or 1 for any positive status
    int next;
  };
  // Cut to 32 characters this is a 1 and 31 zeros: 1.0E31 as a real, too large as an integer. The
  // next position is still 35, so the whole token is passed over and its tail is not taken for
  // another token.
  const std::string long_int = "1" + std::string(33, '0');  // 34 characters
  const row rows[] = {
      {"     ", 1, false, 0, -1, 6},
      {"", 1, true, 0, -1, 1},
      {"ab", 5, false, 0, -1, 5},
      {"1950 3.25", 1, false, 1950, 0, 5},
      {"1950 3.25", 5, true, 3.25, 0, 10},
      {"  -12  ", 1, false, -12, 0, 6},
      {"+7", 1, false, 7, 0, 3},
      {"-2147483648", 1, false, -2147483648.0, 0, 12},
      {"2147483648", 1, false, 0, 1, 11},
      {"1950.5 1", 1, false, 0, 1, 7},
      {"12", 1, true, 12.0, 0, 3},
      {"1.5E3 x", 1, true, 1500.0, 0, 6},
      {"2D-1", 1, true, 0.2, 0, 5},
      {"-.5e+1", 1, true, -5.0, 0, 7},
      {"+3.", 1, true, 3.0, 0, 4},
      {"1,5", 1, true, 0, 1, 4},
      {".", 1, true, 0, 1, 2},
      {"1E", 1, true, 0, 1, 3},
      {"abc", 1, true, 0, 1, 4},
      {"abc", 1, false, 0, 1, 4},
      {"inf", 1, true, 0, 1, 4},
      {"1E999", 1, true, 0, 1, 6},
      // Only the first 32 characters of a token are read.
      {long_int, 1, false, 0, 1, 35},
      {long_int, 1, true, 1.0E31, 0, 35},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line + (r.real ? " (REALIN)" : " (INTIN)"));
    // No row expects -5, so an output that the call leaves unset fails the checks below.
    int next = -5;
    int ierr = -5;
    // The integer result is widened to double so that one column of expected values serves both
    // readers; the integers in the table are exact as doubles.
    const double got = r.real ? REALIN(ctx, r.line, r.start, next, ierr)
                              : static_cast<double>(INTIN(ctx, r.line, r.start, next, ierr));
    EXPECT_EQ(next, r.next);
    // Only the sign of a failure status is fixed, and the value returned with it is not compared.
    // The next position is checked in either case, as a bad token has to be stepped over too.
    if (r.status > 0) {
      EXPECT_GT(ierr, 0);
    } else {
      EXPECT_EQ(ierr, r.status);
      EXPECT_EQ(got, r.value);
    }
  }
  // One variable for ISTART and INEXT walks along the line.
  const std::string line = "1950  2.5 -1";
  // The same variable is passed as start and as next, so the start has to be used before the next
  // position is stored. It moves from 1 to 5, 10 and 13, one past the 12 characters, where a
  // fourth read finds nothing.
  int p = 1;
  int ierr = 0;
  EXPECT_EQ(INTIN(ctx, line, p, p, ierr), 1950);
  EXPECT_EQ(REALIN(ctx, line, p, p, ierr), 2.5);
  EXPECT_EQ(REALIN(ctx, line, p, p, ierr), -1.0);
  EXPECT_EQ(p, 13);
  (void)REALIN(ctx, line, p, p, ierr);
  EXPECT_EQ(ierr, -1);
}

// The result is 1 for a comment, -1 for a blank line and 0 for data. Only a # in the very first
// column makes a comment, so "\t#" is data even after its tab has become a blank. Each replaced
// byte gives exactly one blank, which keeps the length and the column positions.
TEST(yearly_table, linefix_cleans_and_classifies) {
  records::run_context ctx;
  struct row {
    std::string line, fixed;
    int result;
  };
  const row rows[] = {
      {"# comment", "# comment", 1},
      {"#", "#", 1},
      {"   ", "   ", -1},
      {"", "", -1},
      {"\t\x01\x7f\x80\xff", "     ", -1},
      {" # not a comment", " # not a comment", 0},
      {"\t#", " #", 0},
      {"1950\t3.5\r", "1950 3.5 ", 0},
  };
  for (const row& r : rows) {
    // LINEFIX changes the string it is given, so it works on a copy and the row stays as written.
    std::string s = r.line;
    EXPECT_EQ(LINEFIX(ctx, s), r.result) << r.fixed;
    EXPECT_EQ(s, r.fixed);
  }
}

class yearly_files : public testing::scratch_test {
 protected:
  /// The run each test makes, afresh.
  records::run_context ctx;
  const std::vector<year_label> labels{year_label("FLOW"), year_label("STAGE")};
};

// Header tokens are put in upper case before they are compared, but the caller's labels are not:
// "flow" in the file matches FLOW, while a label given as "flow" matches nothing. Names are
// compared on 32 characters, so 40 letters f match 32 letters F. A comment cannot stand before the
// header: "#" passes as the time label and "a" is then compared with FLOW.
TEST_F(yearly_files, header_checks) {
  struct row {
    std::string header;
    std::vector<year_label> labels;
    std::string message;  // empty when the header passes
  };
  const std::vector<year_label> upper{year_label("FLOW"), year_label("STAGE")};
  const row rows[] = {
      {"year flow stage", upper, ""},
      {"Time FLOW Stage more tokens", upper, ""},
      {"\"water year\" \"flow\" stage", upper, ""},
      {"year " + std::string(40, 'f') + " stage",
       {year_label(std::string(32, 'F')), year_label("STAGE")},
       ""},
      {"year stage flow", upper, " Data label out of order STAGE "},
      {"year flow stage",
       {year_label("flow"), year_label("stage")},
       " Data label out of order FLOW "},
      {"# a comment\nyear flow stage", upper, " Data label out of order A "},
      {"", upper, " Invalid time label "},
      {"   ", upper, " Invalid time label "},
      {"\"year flow stage", upper, " Invalid time label "},
      {"year flow", upper, " Invalid data label "},
      {"year flow \"stage", upper, " Invalid data label "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.header);
    const std::string fname = put("years.txt", r.header + "\n1950 1 2\n");
    // One year by two columns. A header that passes lets the data line through, which turns both
    // cells into 1 and 2.
    std::vector<double> ydata(2, UNTOUCHED);
    const testing::run_result e =
        testing::run_captured(ctx, [&] { READYEARS(ctx, fname, ydata, r.labels, 2, 1950, 1950); });
    if (r.message.empty()) {
      EXPECT_FALSE(e.ended) << e.out;
      EXPECT_EQ(ydata, (std::vector<double>{1, 2}));
    } else {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(e.out, r.message + fname + "\n");
    }
  }
  // CHECKHDR on its own returns for a valid header.
  EXPECT_FALSE(
      testing::run_captured(ctx, [&] { CHECKHDR(ctx, "f", "t FLOW STAGE", labels, 2); }).ended);
  // With a count of 0 the time label alone is enough, although the list still holds two labels.
  EXPECT_FALSE(testing::run_captured(ctx, [&] { CHECKHDR(ctx, "f", "t", labels, 0); }).ended);
}

// The file mixes lines that must be skipped with lines that must be stored, all ending in CR LF,
// so the CR must not spoil the last value of a line.
TEST_F(yearly_files, years_in_range_fill_the_table) {
  const std::string fname = put("years.txt",
                                "year flow stage\r\n"
                                "1949 5\r\n"            // out of range: too few values is fine
                                "# 1951 9 9\r\n"        // comment
                                "\r\n"                  // blank
                                "   \t  \r\n"           // blank after the tab becomes a blank
                                "1950 1.5 2 extra\r\n"  // tokens after NDATA values ignored
                                "1952\t12\t3.25E1\r\n"  // tabs separate, 12 reads as 12.0
                                "1953 7 7\r\n"          // above the range
                                "1950 4 5\r\n");        // a repeated year keeps the last line
  // YDATA(year, column), year fastest: 1950..1952 for FLOW, then for STAGE.
  std::vector<double> ydata(7, UNTOUCHED);
  // Three years by two columns take 6 cells, and the seventh guards the end. STAGE for 1952 lands
  // at index 2 + 3 = 5, which holds 32.5. 1951 appears only in a comment, so its cells are 0 and
  // not the fill: the years asked for are cleared even when the file has no line for them.
  READYEARS(ctx, fname, ydata, labels, 2, 1950, 1952);
  EXPECT_EQ(ydata, (std::vector<double>{4, 0, 12, 5, 0, 32.5, UNTOUCHED}));

  // An empty range reads the header and sets nothing.
  std::vector<double> none(2, UNTOUCHED);
  READYEARS(ctx, fname, none, labels, 2, 1952, 1951);
  EXPECT_EQ(none, (std::vector<double>(2, UNTOUCHED)));
}

// A # after a blank does not start a comment, so that line is read as data and fails on its year.
// Too few values are an error here because 1950 is in the range; the same shortage in a year
// outside it is passed over.
TEST_F(yearly_files, failures_end_the_run) {
  struct row {
    std::string what, data;
    std::string message;
  };
  const row rows[] = {
      {"blank then #", " # comment\n", " Invalid year in file "},
      {"year 1950.5", "1950.5 1 2\n", " Invalid year in file "},
      {"year not a number", "x1950 1 2\n", " Invalid year in file "},
      {"too few values", "1950 1\n", " Invalid data in file "},
      {"value not a number", "1950 1 two\n", " Invalid data in file "},
      {"comma does not separate", "1950 1,2 3\n", " Invalid data in file "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("bad.txt", "year flow stage\n" + r.data);
    std::vector<double> ydata(2);
    EXPECT_STOP(ctx, READYEARS(ctx, fname, ydata, labels, 2, 1950, 1950), 1,
                r.message + fname + "\n");
  }
  // Two cells are enough for 1950 alone. The last call asks for two years, which need 4, and ends
  // with status 2 and no console text although its file is empty, so the size is checked before
  // the file is read.
  std::vector<double> ydata(2);
  EXPECT_STOP(ctx, READYEARS(ctx, path("missing.txt"), ydata, labels, 2, 1950, 1950), 1,
              " Cannot open file " + path("missing.txt") + "\n");
  const std::string empty = put("empty.txt", "");
  EXPECT_STOP(ctx, READYEARS(ctx, empty, ydata, labels, 2, 1950, 1950), 1,
              " Cannot read file " + empty + "\n");
  // A table shorter than its years by columns is refused with the error report.
  EXPECT_STOP(ctx, READYEARS(ctx, empty, ydata, labels, 2, 1950, 1951), 2, "");
}

}  // namespace
}  // namespace quelbrook::auxlib
