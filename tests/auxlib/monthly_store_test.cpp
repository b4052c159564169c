//===- tests/auxlib/monthly_store_test.cpp - STOREMONTH -------------------===//

#include "auxlib/monthly_store.h"

#include "records/run_context.h"
#include "tests/support/bytes.h"
#include "tests/support/capture.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

// The 256-character file name as the messages show it.
std::string padded(const std::string& name) { return name + std::string(256 - name.size(), ' '); }

using testing::le32;
using testing::le64;

// Joins the eight bytes le64 gives for each value, in table order, with no count or separator. Six
// values therefore make 48 bytes, and the caller adds the length words around them itself.
std::string le_doubles(const std::vector<double>& values) {
  std::string s;
  for (const double v : values) s += le64(v);
  return s;
}

// googletest builds a new fixture object for each test, so neither the run context nor the target
// directory carries anything from one test to the next.
class monthly_store : public testing::scratch_test {
 protected:
  /// The run each test makes, afresh.
  records::run_context ctx;
  // The target directory has to exist before STOREMONTH is called. With a missing one the routine
  // only prints messages and returns, as missing_directory_gives_messages_and_returns shows.
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "rch");
    rch_ = path("rch");
  }
  std::string rch_;
};

// The expected names follow from the period. A year of 0 or less gives "steady" whatever the
// month, and a month of 0 or less gives the year alone in four columns. Otherwise the name shows
// year + month/100 in seven columns with two decimals: 1950 and 7 give 1950.07, while 1950 and 100
// carry over to 1951.00. A number too wide for its field becomes asterisks, so 10000 gives four
// and 10000.01 gives seven. Trailing blanks of directory and suffix are dropped, but a blank
// inside the suffix stays.
TEST_F(monthly_store, names_for_the_period) {
  struct row {
    int iyear, imonth;
    std::string dir_tail, suffix;  // dir_tail is appended to the directory
    std::string leaf;              // the file expected in rch/
  };
  const row rows[] = {
      {0, 5, "", "txt", "steady.txt"},      {-3, 0, "   ", "dat", "steady.dat"},
      {1950, 0, "", "dat", "1950.dat"},     {1950, -1, "", "dat   ", "1950.dat"},
      {1950, 7, "", "dat", "1950.07.dat"},  {999, 7, "", "dat", " 999.07.dat"},
      {1950, 13, "", "dat", "1950.13.dat"}, {1950, 100, "", "dat", "1951.00.dat"},
      {12, 0, "", "dat", "  12.dat"},       {10000, 0, "", "dat", "****.dat"},
      {10000, 1, "", "dat", "*******.dat"}, {1950, 0, "", "a b", "1950.a b"},
  };
  const std::vector<double> table{1.0};
  for (const row& r : rows) {
    SCOPED_TRACE(r.leaf);
    // Windows file names cannot hold an asterisk.
    if (!QB_TEST_POSIX && r.leaf.find('*') != std::string::npos) continue;
    // The directory is emptied for each row, because the check below compares its whole listing. A
    // file left by the row before would make that comparison fail.
    std::filesystem::remove_all(dir_ / "rch");
    std::filesystem::create_directory(dir_ / "rch");
    const testing::run_result e = testing::run_captured(ctx, [&] {
      STOREMONTH(ctx, table, 1.0, 1, 1, r.iyear, r.imonth, rch_ + r.dir_tail, r.suffix, 1);
    });
    EXPECT_FALSE(e.ended);
    EXPECT_EQ(e.out, "");
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir_ / "rch")) {
      names.push_back(f.path().filename().string());
    }
    // Comparing the full list, and not just looking for the leaf, also catches a second file made
    // under another name.
    EXPECT_EQ(names, std::vector<std::string>{r.leaf});
  }
}

// When the scaled cells are all zero, or there are no cells, the call must return without touching
// the file system. An earlier file for the period keeps its bytes, and no file appears for a
// period that had none.
TEST_F(monthly_store, nothing_written_for_zero_factor_or_zero_table) {
  const std::string existing = path("rch/1950.dat");
  // This table has a nonzero cell, so in the rows that pair it with a zero factor it is the factor
  // alone that makes the scaled values vanish.
  const std::vector<double> values{0.0, 2.0, 0.0, -0.0};
  const std::vector<double> zeros{0.0, -0.0, 0.0, 0.0};
  struct row {
    std::vector<double> table;
    double factor;
    int nrow, ncol;
  };
  // The last row shows that the zero test looks at the products and not at the table or the
  // factor: 1.0e-200 times 1.0e-200 is 1.0e-400, below the smallest binary64 number, so it becomes
  // 0 though both operands are nonzero.
  const row rows[] = {
      {values, 0.0, 2, 2},  {values, -0.0, 2, 2},
      {zeros, 3.0, 2, 2},   {values, 1.0, 0, 2},
      {values, 1.0, 2, -1}, {{1.0e-200, 1.0e-200}, 1.0e-200, 1, 2},  // scaled values underflow to 0
  };
  // Both output forms must skip the write, so each row runs once as text (0) and once as binary
  // (1).
  for (const int ibinary : {0, 1}) {
    for (const row& r : rows) {
      (void)put("rch/1950.dat", "earlier\r\n");
      const testing::run_result e = testing::run_captured(ctx, [&] {
        STOREMONTH(ctx, r.table, r.factor, r.nrow, r.ncol, 1950, 0, rch_, "dat", ibinary);
      });
      EXPECT_FALSE(e.ended);
      EXPECT_EQ(e.out, "");
      EXPECT_EQ(slurp(existing), "earlier\r\n");
      // Nor is a new file made for another period.
      STOREMONTH(ctx, r.table, r.factor, r.nrow, r.ncol, 0, 0, rch_, "dat", ibinary);
      EXPECT_FALSE(std::filesystem::exists(path("rch/steady.dat")));
    }
  }
}

// The binary form is a single record framed by its byte length. Six cells of 8 bytes give 48,
// written as a 4-byte word before and after the data, hence 56 bytes in the file. The sixth cell
// is 0 times -2.0, which is -0.0; comparing bytes catches a lost sign that comparing numbers would
// not.
TEST_F(monthly_store, binary_record_of_scaled_values) {
  // 2 rows by 3 columns, column index fastest; the cell after them is not written.
  const std::vector<double> table{1, 2, 3, 4, 5, 0, 99};
  (void)put("rch/1950.07.bin", std::string(100, 'x'));  // replaced, not overwritten in place
  STOREMONTH(ctx, table, -2.0, 2, 3, 1950, 7, rch_, "bin", 1);
  const std::string bytes = slurp(path("rch/1950.07.bin"));
  // A size of 56 also shows that nothing is left of the 100 bytes put there first. ASSERT stops
  // here, so a wrong length is reported before the byte comparison.
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes, le32(48) + le_doubles({-2, -4, -6, -8, -10, -0.0}) + le32(48));
}

// Each table row becomes one line ended by CR LF, and each value follows a blank with 16
// significant digits. Zero is the exception in form, shown with an exponent. The first table's
// fifth cell, 9, lies beyond 2 by 2 and must not appear.
TEST_F(monthly_store, text_lines_of_rows) {
  struct row {
    std::vector<double> table;
    double factor;
    int nrow, ncol;
    std::string bytes;
  };
  const row rows[] = {
      {{1, 2, 3, 4, 9},
       1.0,
       2,
       2,
       " 1.000000000000000 2.000000000000000\r\n 3.000000000000000 4.000000000000000\r\n"},
      {{2.5, 2.5}, -1.0, 1, 2, " -2.500000000000000 -2.500000000000000\r\n"},
      // Values that cancel are still written: the zero test sums absolute values.
      {{1, -1}, 1.0, 1, 2, " 1.000000000000000 -1.000000000000000\r\n"},
      {{0, 0, 5},
       1.0,
       3,
       1,
       " 0.000000000000000E+00\r\n 0.000000000000000E+00\r\n 5.000000000000000\r\n"},
  };
  for (const row& r : rows) {
    (void)put("rch/steady.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n");
    STOREMONTH(ctx, r.table, r.factor, r.nrow, r.ncol, 0, 0, rch_, "txt", 0);
    // The file held ten lines beforehand, more than any row writes, so equality also requires that
    // no old line survives after the new ones.
    EXPECT_EQ(slurp(path("rch/steady.txt")), r.bytes);
  }
}

// A file that cannot be opened does not end the run. The open message comes first, then one write
// message for each record attempted: two for the text form's two rows, one for the binary record.
TEST_F(monthly_store, missing_directory_gives_messages_and_returns) {
  const std::string dir = path("nowhere");
  const std::vector<double> table{1, 2, 3, 4};
  const std::string open_msg = "Cannot open file " + padded(dir + "/1950.03.dat") + "\n";
  const std::string write_msg = "Cannot write to file " + padded(dir + "/1950.03.dat") + "\n";
  // These sizes guard the expected texts themselves: 17 characters of wording, the 256-character
  // name and the newline make 274, and the longer wording of 21 makes 278.
  ASSERT_EQ(open_msg.size(), 274u);
  ASSERT_EQ(write_msg.size(), 278u);
  struct row {
    int ibinary;
    std::string out;
  };
  const row rows[] = {
      {0, open_msg + write_msg + write_msg},  // one write message per row
      {1, open_msg + write_msg},              // the one binary record
  };
  for (const row& r : rows) {
    const testing::run_result e = testing::run_captured(
        ctx, [&] { STOREMONTH(ctx, table, 1.0, 2, 2, 1950, 3, dir, "dat", r.ibinary); });
    EXPECT_FALSE(e.ended);
    EXPECT_EQ(e.out, r.out);
    EXPECT_NE(e.err.find("STOREMONTH"), std::string::npos) << e.err;
    EXPECT_FALSE(std::filesystem::exists(dir));
  }
}

// The 256-character limit applies to the whole name, directory included. One character more ends
// the run with status 2, before any file is made and without console output.
TEST_F(monthly_store, name_longer_than_256_ends_the_run) {
  const std::vector<double> table{1.0};
  // rch_ + "/1950." + suffix: make it 257 characters, and check 256 still works.
  const std::size_t fixed = rch_.size() + 6;
  // Month 0 keeps the name to directory, "/1950." and suffix, so the suffix length alone brings it
  // to exactly 256 or 257.
  const std::string fits(256 - fixed, 'a');
  const std::string too_long(257 - fixed, 'a');
  const testing::run_result e = testing::run_captured(
      ctx, [&] { STOREMONTH(ctx, table, 1.0, 1, 1, 1950, 0, rch_, too_long, 0); });
  EXPECT_EQ(e.status, 2);
  EXPECT_EQ(e.out, "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "rch"));
  // A leaf of 256 - fixed characters may be longer than the file system allows;
  // the call must return either way.
  EXPECT_FALSE(testing::run_captured(ctx, [&] {
                 STOREMONTH(ctx, table, 1.0, 1, 1, 1950, 0, rch_, fits, 0);
               }).ended);
}

}  // namespace
}  // namespace quelbrook::auxlib
