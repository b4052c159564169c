//===- tests/auxlib/real_array_test.cpp - READREAL ------------------------===//

#include "auxlib/real_array.h"

#include "records/run_context.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

constexpr double UNTOUCHED = -99.0;  // fill that shows a cell was not written

class real_array : public testing::scratch_test {
 protected:
  records::run_context ctx;  ///< the run each test makes, afresh
};

// Covers how a row's value list is read. In the first case two header records are passed over, 1 2
// 3 fill row 1, and row 2 takes 4,5 and continues onto the next record for 6; the 7 left there is
// ignored. A repeat count expands in place, so 2*7 fills two cells.
TEST_F(real_array, rows_from_value_lists) {
  struct row {
    std::string what, file;
    int nrow, ncol, nhead;
    std::vector<double> cells;  // UNTOUCHED where the file leaves a cell
  };
  const row rows[] = {
      {"headers, a row over two records, rest ignored",
       "title\nunits\n1 2 3\n4,5\n6 7\n",
       2,
       3,
       2,
       {1, 2, 3, 4, 5, 6}},
      {"null value keeps the cell", "1,,3\n", 1, 3, 0, {1, UNTOUCHED, 3}},
      {"slash ends the row, next row on a fresh record",
       "1 /\n4 5 6\n",
       2,
       3,
       0,
       {1, UNTOUCHED, UNTOUCHED, 4, 5, 6}},
      {"exponents with E and D, integers", "1.5E3 2D-1 4\n", 1, 3, 0, {1500.0, 0.2, 4.0}},
      {"repeat count, tabs", "2*7\t-1.25\n", 1, 3, 0, {7, 7, -1.25}},
      {"NHEAD below 0 passes over nothing", "8 9\n", 1, 2, -3, {8, 9}},
      {"NCOL 0: each row passes over a record", "h\nx\ny\n", 2, 0, 1, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("real.txt", r.file);
    // The spare cell at the end keeps its fill unless READREAL writes past NROW by NCOL. It also
    // leaves the table nonempty when NCOL is 0.
    std::vector<double> rdata(r.cells.size() + 1, UNTOUCHED);
    // The two blanks added to the name must be ignored, or the open would fail.
    const testing::run_result e = testing::run_captured(
        ctx, [&] { READREAL(ctx, fname + "  ", rdata, r.nrow, r.ncol, r.nhead); });
    ASSERT_FALSE(e.ended) << e.out << e.err;
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(std::vector<double>(rdata.begin(), rdata.end() - 1), r.cells);
    EXPECT_EQ(rdata.back(), UNTOUCHED);
  }
}

// Each failure ends the run with status 1 and names the file. The wording tells the stage: with
// NHEAD 2, a file of one record fails in the header, while a file of two passes it and fails at
// the first row.
TEST_F(real_array, failures_end_the_run) {
  struct row {
    std::string what, file;
    int nrow, ncol, nhead;
    std::string message;
  };
  const row rows[] = {
      {"fewer records than NHEAD", "title\n", 1, 1, 2, " Error reading file header "},
      {"only the header records", "title\nunits\n", 1, 1, 2, " Error reading file "},
      {"file ends inside a row", "1 2\n", 1, 3, 0, " Error reading file "},
      {"too few rows", "1\n", 2, 1, 0, " Error reading file "},
      {"a value that is not a number", "1 x 3\n", 1, 3, 0, " Error reading file "},
      {"NCOL 0 still needs a record per row", "x\n", 2, 0, 0, " Error reading file "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("bad.txt", r.file);
    std::vector<double> rdata(static_cast<std::size_t>(r.nrow * r.ncol));
    EXPECT_STOP(ctx, READREAL(ctx, fname, rdata, r.nrow, r.ncol, r.nhead), 1,
                r.message + fname + "\n");
  }
  std::vector<double> rdata(1);
  // The same missing file is used for the short-table call that follows. There status 2 with no
  // open message shows that the table size is checked before the file is opened.
  EXPECT_STOP(ctx, READREAL(ctx, path("missing.txt"), rdata, 1, 1, 0), 1,
              " Error opening file " + path("missing.txt") + "\n");
  // A table shorter than NROW by NCOL is refused with the record layer's error report.
  EXPECT_STOP(ctx, READREAL(ctx, path("missing.txt"), rdata, 1, 2, 0), 2, "");
}

}  // namespace
}  // namespace quelbrook::auxlib
