//===- tests/report/table_test.cpp - One case's table, line by line -------===//
//
// Each test writes tables through a real text file and reads its bytes back,
// so the CR LF line ends are checked along with the text of every line.
//

#include "report/table.h"

#include "records/run_context.h"
#include "records/text_files.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"
#include "util/capacities.h"
#include "util/run_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quelbrook::report {
namespace {

namespace fs = std::filesystem;
using lines = std::vector<std::string>;
using testing::run_captured;
using testing::run_result;

// The run data TABLE reads, as the driver holds it.
struct run_data {
  explicit run_data(records::run_context& ctx)
      : NAME(ctx, "NAME"), VOL0(ctx, "VOLM"), VOL1(ctx, "VOLM") {}
  name_table NAME;
  volume_plane VOL0;
  volume_plane VOL1;
};

class table : public testing::scratch_test {
 protected:
  /// The run each test makes, afresh.
  records::run_context ctx;
  void SetUp() override { ASSERT_EQ(out_.open(path_), 0); }

  // Closes the report and returns its lines; every line must end with CR LF.
  lines finish() {
    EXPECT_EQ(out_.close(), 0);
    const std::string bytes = slurp(path_);
    lines result;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const std::size_t end = bytes.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "bytes after the last CR LF: " << bytes.substr(pos);
        break;
      }
      const std::string line = bytes.substr(pos, end - pos);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      result.push_back(line);
      pos = end + 2;
    }
    return result;
  }

  records::text_out out_{ctx};
  std::unique_ptr<run_data> d_ = std::make_unique<run_data>(ctx);

 private:
  std::string path_ = path("report.htm");
};

void append(lines& v, const std::string& line, int times = 1) {
  for (int i = 0; i < times; ++i) v.push_back(line);
}

const std::string zero_cell = "<td>         0</td>";

// Five points: the summed block shrinks to them and every row closes with its
// totals line. The cells show display rounding at its edges; the totals and
// the averages come from unrounded values (the printed averages add up to
// 15, their unrounded sum to 20.295).
TEST_F(table, five_points_whole_table) {
  const char* names[] = {"*Upper A", "-Lower B", "*Gap Creek", "X", "-Q Ditch"};
  const double year1[] = {1234.6, -1234.5, 9.99, -9.99, 10.0};
  const double year2[] = {5.0, 5.0, 5.0, 5.0, 10.49};
  for (int k = 1; k <= 5; ++k) {
    d_->NAME(k) = names[k - 1];
    d_->VOL0(k, 1) = year1[k - 1];
    d_->VOL0(k, 2) = year2[k - 1];
    d_->VOL1(k, 1) = 1.0e6;  // not used for the reference case
  }
  TABLE(out_, 1, text<LENCASE>("reference case"), d_->VOL0, d_->VOL1, -1.0, d_->NAME, 1950, 5, 2);
  const lines expected = {
      "<table border>",
      "<tr align=\"center\"><th colspan= 8>reference case                   (acre-feet)</th></tr>",
      "<tr align=\"center\"><th>Year</th>",
      "<th>Upper A</th>",
      "<th>Lower B</th>",
      "<th>Gap Creek</th>",
      "<th></th>",
      "<th>Q Ditch</th>",
      "<th>Mainstem Total</th><th>Total</th></tr>",
      "<tr align=\"right\"><td>1951</td>",
      "<td>      1235</td>",
      "<td>     -1235</td>",
      "<td>         0</td>",
      "<td>         0</td>",
      "<td>        10</td>",
      "<td>      1245</td><td>        10</td></tr>",
      "<tr align=\"right\"><td>1952</td>",
      "<td>         0</td>",
      "<td>         0</td>",
      "<td>         0</td>",
      "<td>         0</td>",
      "<td>        10</td>",
      "<td>        10</td><td>        30</td></tr>",
      "<tr align=\"right\"><td>Average 1951-1952</td>",
      "<td>       620</td>",
      "<td>      -615</td>",
      "<td>         0</td>",
      "<td>         0</td>",
      "<td>        10</td>",
      "<td>       627</td><td>        20</td></tr>",
      "</table>",
  };
  EXPECT_EQ(finish(), expected);
}

// 28 points, an impact case with direction -1.0: reference minus case. The
// summed block is 23 points; '*Extra C' at 24 and the other trailing points
// enter no total, and only the last trailing column closes the row.
TEST_F(table, twenty_eight_points_impact_with_direction_minus_one) {
  for (int k = 1; k <= 28; ++k) {
    d_->NAME(k) = "-P" + std::to_string(k);
    d_->VOL0(k, 1) = 100.0;
    d_->VOL1(k, 1) = 100.0;
  }
  d_->NAME(1) = "*Upper A";
  d_->NAME(2) = "-Lower B";
  d_->NAME(3) = "*P3";
  d_->NAME(24) = "*Extra C";
  d_->VOL1(1, 1) = 50.0;     // shown as 100 - 50 = 50, mainstem
  d_->VOL1(2, 1) = 120.0;    // -20, total only
  d_->VOL1(3, 1) = 100.4;    // -0.4, mainstem: hidden in its cell, counted in the totals
  d_->VOL1(24, 1) = -900.0;  // 1000, no total
  d_->VOL1(28, 1) = 70.0;    // 30, no total
  TABLE(out_, 5, text<LENCASE>("Impact of Mound"), d_->VOL0, d_->VOL1, -1.0, d_->NAME, 1999, 28, 1);

  lines expected = {
      "<table border>",
      "<tr align=\"center\"><th colspan=31>Impact of Mound                  (acre-feet)</th></tr>",
      "<tr align=\"center\"><th>Year</th>",
      "<th>Upper A</th>",
      "<th>Lower B</th>",
      "<th>P3</th>",
  };
  for (int k = 4; k <= 23; ++k) append(expected, "<th>P" + std::to_string(k) + "</th>");
  append(expected, "<th>Mainstem Total</th><th>Total</th>");
  append(expected, "<th>Extra C</th>");
  for (int k = 25; k <= 27; ++k) append(expected, "<th>P" + std::to_string(k) + "</th>");
  append(expected, "<th>P28</th></tr>");
  for (const char* first :
       {"<tr align=\"right\"><td>2000</td>", "<tr align=\"right\"><td>Average 2000-2000</td>"}) {
    append(expected, first);
    append(expected, "<td>        50</td>");
    append(expected, "<td>       -20</td>");
    append(expected, zero_cell, 21);
    append(expected, "<td>        50</td><td>        30</td>");  // 49.6 and 29.6
    append(expected, "<td>      1000</td>");
    append(expected, zero_cell, 3);
    append(expected, "<td>        30</td></tr>");
  }
  append(expected, "</table>");
  EXPECT_EQ(finish(), expected);
}

// 23 points of 9.0 in every year: each cell shows 0, the totals 207 and the
// 90 of the ten mainstem points. 50 years after 1949 run from 1950 to 1999.
TEST_F(table, twenty_three_points_of_nine_over_fifty_years) {
  for (int k = 1; k <= 23; ++k) {
    d_->NAME(k) = (k <= 10 ? "*M" : "-N") + std::to_string(k);
    for (int y = 1; y <= 50; ++y) d_->VOL0(k, y) = 9.0;
  }
  TABLE(out_, 1, text<LENCASE>("reference case"), d_->VOL0, d_->VOL0, 1.0, d_->NAME, 1949, 23, 50);
  const lines got = finish();
  ASSERT_EQ(got.size(), 3u + 23u + 1u + 51u * 25u + 1u);
  EXPECT_EQ(
      got[1],
      "<tr align=\"center\"><th colspan=26>reference case                   (acre-feet)</th></tr>");
  EXPECT_EQ(got[26], "<th>Mainstem Total</th><th>Total</th></tr>");
  for (int row = 0; row < 51; ++row) {
    const std::size_t first = 27u + 25u * static_cast<std::size_t>(row);
    const std::string year =
        row < 50 ? std::to_string(1950 + row) + "</td>" : std::string("Average 1950-1999</td>");
    EXPECT_EQ(got[first], "<tr align=\"right\"><td>" + year);
    for (std::size_t k = 1; k <= 23; ++k) EXPECT_EQ(got[first + k], zero_cell);
    EXPECT_EQ(got[first + 24], "<td>        90</td><td>       207</td></tr>");
  }
  EXPECT_EQ(got.back(), "</table>");
}

// Values without a display: ten asterisks. Two cells of 2e9 show, their sum
// does not fit 32 bits; a NaN or an infinity spreads to its totals and its
// average.
TEST_F(table, values_without_display_print_asterisks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double year1[] = {2.0e9, 2.0e9, -1.0e9, 999999999.5, 0.0};
  for (int k = 1; k <= 23; ++k) d_->NAME(k) = "*M";
  for (int k = 1; k <= 5; ++k) d_->VOL0(k, 1) = year1[k - 1];
  d_->VOL0(1, 2) = nan;
  d_->VOL0(2, 2) = inf;
  TABLE(out_, 1, text<LENCASE>("t"), d_->VOL0, d_->VOL0, 1.0, d_->NAME, 1950, 23, 2);
  const lines got = finish();
  ASSERT_EQ(got.size(), 27u + 3u * 25u + 1u);
  const std::string stars = "<td>**********</td>";
  const lines year1_cells = {"<td>2000000000</td>", "<td>2000000000</td>", stars,
                             "<td>1000000000</td>", zero_cell};
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(got[28 + k], year1_cells[k]);
  EXPECT_EQ(got[51], "<td>**********</td><td>**********</td></tr>");
  EXPECT_EQ(got[53], stars);  // NaN
  EXPECT_EQ(got[54], stars);  // infinity
  EXPECT_EQ(got[55], zero_cell);
  EXPECT_EQ(got[76], "<td>**********</td><td>**********</td></tr>");
  EXPECT_EQ(got[78], stars);  // average of a NaN
  EXPECT_EQ(got[79], stars);  // average of an infinity
}

// Extents the driver refuses before the report: TABLE still writes whole
// lines and never reads outside its arrays.
TEST_F(table, no_years_gives_average_row_of_asterisks) {
  d_->NAME(1) = "*A";
  TABLE(out_, 1, text<LENCASE>("t"), d_->VOL0, d_->VOL0, 1.0, d_->NAME, 1950, 1, 0);
  const lines got = finish();
  const lines tail = {"<tr align=\"right\"><td>Average 1951-1950</td>", "<td>**********</td>",
                      "<td>**********</td><td>**********</td></tr>", "</table>"};
  ASSERT_EQ(got.size(), 5u + tail.size());
  EXPECT_EQ(lines(got.end() - 4, got.end()), tail);
}

TEST_F(table, extents_beyond_the_arrays_end_the_run_with_the_check) {
  struct row {
    int nacct;
    int nyear;
    const char* array;
  };
  for (const row& r : {row{33, 1, "AVG"}, row{23, 129, "VOLM"}}) {
    const run_result e = run_captured(ctx, [&] {
      TABLE(out_, 2, text<LENCASE>("t"), d_->VOL0, d_->VOL1, 1.0, d_->NAME, 1950, r.nacct, r.nyear);
    });
    EXPECT_TRUE(e.ended) << "the run did not end for NACCT " << r.nacct << " NYEAR " << r.nyear;
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find(r.array), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("TABLE"), std::string::npos) << e.err;
  }
}

// A write that fails inside the table (the device is full once the first
// buffer's worth goes out) ends the run with the error report from TABLE.
TEST_F(table, a_failed_write_ends_the_run_with_the_error_report) {
  records::text_out full(ctx);
  if (!fs::exists("/dev/full") || full.open("/dev/full") != 0) GTEST_SKIP() << "no /dev/full";
  for (int k = 1; k <= MXACCT; ++k) d_->NAME(k) = "*Point";
  const run_result e = run_captured(ctx, [&] {
    TABLE(full, 1, text<LENCASE>("t"), d_->VOL0, d_->VOL0, 1.0, d_->NAME, 1900, MXACCT, MXYEAR);
  });
  EXPECT_TRUE(e.ended) << "the run did not end";
  EXPECT_EQ(e.status, 2);
  EXPECT_NE(e.err.find("/dev/full"), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("TABLE"), std::string::npos) << e.err;
}

}  // namespace
}  // namespace quelbrook::report
