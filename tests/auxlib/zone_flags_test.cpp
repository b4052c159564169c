//===- tests/auxlib/zone_flags_test.cpp - READFLAGS -----------------------===//

#include "auxlib/zone_flags.h"

#include "records/checks.h"
#include "records/run_context.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

using testing::run_captured;

// Runs READFLAGS on small files and checks the cells, the zone names and the zone count. A file
// name of "*" sets every cell to 1 without reading. Otherwise a positive MXZONE selects the zone
// form, a record of names followed by one digit per cell, and 0 selects the flag form, with two
// characters per cell and the names and count left alone. Cells are stored row by row. Tables that
// succeed carry one extra cell, set to the fill, to show that nothing is written past the end.
constexpr std::int32_t UNTOUCHED = -7;  // fill that shows a cell was not written

class zone_flags : public testing::scratch_test {
 protected:
  records::run_context ctx;  ///< the run each test makes, afresh
};

// Trailing blanks after the star make no difference, and the result is the same with MXZONE 0 as
// with 5. One zone named "*" is reported and the second name keeps its old value.
TEST_F(zone_flags, star_form_needs_no_file) {
  // A file named "*" with content that is no zone file shows it is never
  // read (where the system allows the name: Windows has no such file).
  std::ofstream(dir_ / "*", std::ios::binary) << "not a zone file\nxx\n";
  // The name "*" is relative, so the decoy file can be found only from the scratch directory.
  // Without this change of directory the test would pass even if READFLAGS tried to open the file.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  for (const std::string fname : {"*", "*   "}) {
    for (const int mxzone : {0, 5}) {
      std::vector<std::int32_t> iflag(12 + 1, UNTOUCHED);
      std::array<text<8>, 2> names{text<8>("x"), text<8>("y")};
      int nzone = 0;
      READFLAGS(ctx, fname, iflag, 3, 4, names, nzone, mxzone);
      EXPECT_EQ(nzone, 1);
      EXPECT_EQ(names[0].view(), "*       ");
      EXPECT_EQ(names[1].view(), "y       ");
      EXPECT_EQ(std::vector<std::int32_t>(iflag.begin(), iflag.end() - 1),
                std::vector<std::int32_t>(12, 1));
      EXPECT_EQ(iflag.back(), UNTOUCHED);
    }
  }
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(saved);
}

// Names are cut or padded to 8 characters, and only the first 256 columns of their record count:
// with 254 blanks in front, "abcd" leaves "ab". Blank cells and cells missing from a short record
// are 0, which is allowed even when there are no zones.
TEST_F(zone_flags, zone_form_tables) {
  // A record gives at most 999 cells, so a row of 1200 takes two: 999 and 201.
  const std::string row1200 = std::string(999, '1') + "\n" + std::string(201, '2') + "\n";
  std::vector<std::int32_t> cells1200(999, 1);
  cells1200.resize(1200, 2);
  std::vector<std::int32_t> two_rows1200 = cells1200;
  // The second row begins at index 1200 with a 1, and the rest is 3. Its first record in the file
  // has 1000 characters, and the 9 at the end lies past the 999 that count. Read as a cell it
  // would be out of range for three zones, and carried over it would shift the row.
  two_rows1200.insert(two_rows1200.end(), 1200, 3);
  two_rows1200[1200] = 1;
  struct row {
    std::string what, file;
    int nrow, ncol, mxzone;
    std::vector<std::int32_t> cells;
    std::vector<std::string> names;  // ZONENAME(1 to NZONE), 8 characters each
  };
  const row rows[] = {
      {"blank cell is 0", "north south\n1 2\n", 1, 3, 5, {1, 0, 2}, {"north   ", "south   "}},
      {"short record padded",
       "a b\n1\n2 \n",
       2,
       3,
       2,
       {1, 0, 0, 2, 0, 0},
       {"a       ", "b       "}},
      {"CR LF records, rest not read",
       "a b c\r\n123\r\n321\r\nxyz\r\n",
       2,
       3,
       3,
       {1, 2, 3, 3, 2, 1},
       {"a       ", "b       ", "c       "}},
      {"quoted name, cut to 8",
       "\"upper basin\" lowermost\n21\n",
       1,
       2,
       2,
       {2, 1},
       {"upper ba", "lowermos"}},
      {"empty quoted name", "\"\" b\n2\n", 1, 1, 2, {2}, {"        ", "b       "}},
      {"no names, zone 0 only", "\n0 \n", 1, 2, 1, {0, 0}, {}},
      {"names past column 256 ignored",
       std::string(254, ' ') + "abcd efg\n1\n",
       1,
       1,
       4,
       {1},
       {"ab      "}},
      {"1200 columns in two records",
       "a b\n" + row1200,
       1,
       1200,
       2,
       cells1200,
       {"a       ", "b       "}},
      {"each row starts a fresh record",
       "a b c\n" + row1200 + "1" + std::string(998, '3') + "9\n" + std::string(201, '3') + "\n",
       2,
       1200,
       3,
       two_rows1200,
       {"a       ", "b       ", "c       "}},
      {"NCOL 0: each row takes a record", "a\nx\ny\n", 2, 0, 1, {}, {"a       "}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("zones.txt", r.file);
    std::vector<std::int32_t> iflag(r.cells.size() + 1, UNTOUCHED);
    // There are more names than any row fills, so there is one after the last zone to look at. It
    // must still be "old": names beyond NZONE are not blanked.
    std::vector<text<8>> names(6, text<8>("old"));
    // No row expects -1, so a count that is not set is noticed.
    int nzone = -1;
    // The blanks added to the file name must be ignored, as they are not part of the name on disk.
    const testing::run_result e = run_captured(
        ctx, [&] { READFLAGS(ctx, fname + "   ", iflag, r.nrow, r.ncol, names, nzone, r.mxzone); });
    ASSERT_FALSE(e.ended) << e.out << e.err;
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(std::vector<std::int32_t>(iflag.begin(), iflag.end() - 1), r.cells);
    EXPECT_EQ(iflag.back(), UNTOUCHED);
    ASSERT_EQ(nzone, static_cast<int>(r.names.size()));
    for (std::size_t k = 0; k < r.names.size(); ++k) EXPECT_EQ(names[k].view(), r.names[k]);
    EXPECT_EQ(names[r.names.size()].view(), "old     ");
  }
}

// Fields are cut every two characters, whatever the blanks suggest. "-1 5 10" splits into "-1", "
// 5", " 1" and "0 ", which gives -1, 5, 1, 0 and not the 10 a reader might expect.
TEST_F(zone_flags, flag_form_fields_cut_by_position) {
  struct row {
    std::string what, file;
    int nrow, ncol;
    std::vector<std::int32_t> cells;
  };
  // The limit of 999 per record counts cells and not characters, so the first record here is 1998
  // characters long and the other 201 cells follow in a second.
  std::vector<std::int32_t> cells1200(999, 12);
  cells1200.resize(1200, -3);
  const row rows[] = {
      {"'-1 5 10' for four columns", "-1 5 10\n", 1, 4, {-1, 5, 1, 0}},
      {"blanks inside a field ignored", "1  2 3\n", 1, 3, {1, 2, 3}},
      {"blank record is zeros, rest not read", "\n 7\nxx\n", 2, 2, {0, 0, 7, 0}},
      {"longer record cut", "123456\n", 1, 2, {12, 34}},
      {"1200 columns in two records",
       [] {
         std::string s;
         for (int j = 0; j < 999; ++j) s += "12";
         s += "\n";
         for (int j = 0; j < 201; ++j) s += "-3";
         return s + "\n";
       }(),
       1, 1200, cells1200},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("flags.txt", r.file);
    std::vector<std::int32_t> iflag(r.cells.size() + 1, UNTOUCHED);
    std::array<text<4>, 1> names{text<4>("keep")};
    // MXZONE 0 reads no names, so this count and the name above must come back as they were.
    int nzone = 42;
    READFLAGS(ctx, fname, iflag, r.nrow, r.ncol, names, nzone, 0);
    EXPECT_EQ(std::vector<std::int32_t>(iflag.begin(), iflag.end() - 1), r.cells);
    EXPECT_EQ(iflag.back(), UNTOUCHED);
    EXPECT_EQ(nzone, 42);
    EXPECT_EQ(names[0].view(), "keep");
  }
}

// The rows also fix which error wins. In "a\n9\n" with two rows the 9 is out of range for one
// zone, but the missing second row is reported, since cells are compared with the zone count only
// once every row is in.
TEST_F(zone_flags, failures_end_the_run) {
  struct row {
    std::string what, file;
    int nrow, ncol, mxzone;
    int code;
    std::string message;  // the console line without the path
  };
  const row rows[] = {
      {"zone above NZONE", "north south\n3\n", 1, 1, 5, 1, " Zone out of range in file "},
      {"no names: non-zero cell out of range", "   \n01\n", 1, 2, 5, 1,
       " Zone out of range in file "},
      {"third name beyond MXZONE 2", "a b c\n1\n", 1, 1, 2, 1, " Too many zones in "},
      {"range checked only after every row", "a\n9\n", 2, 1, 1, 1, " Error reading file "},
      {"zone record missing", "a\n1\n", 2, 1, 1, 1, " Error reading file "},
      {"continuation record missing", "a\n" + std::string(999, '1') + "\n", 1, 1000, 1, 1,
       " Error reading file "},
      {"zone not a digit", "a\n1x\n", 1, 2, 1, 1, " Error reading file "},
      {"zone a sign alone", "a\n-\n", 1, 1, 1, 1, " Error reading file "},
      {"flag not an integer", "1 ab\n", 1, 2, 0, 1, " Error reading file "},
      {"flag record missing", " 1\n", 2, 1, 0, 1, " Error reading file "},
      {"name record missing: record layer", "", 1, 1, 1, 2, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string fname = put("bad.txt", r.file);
    // The table has exactly the size the extents need. A shorter one would be refused with status
    // 2 before the fault in the file was met.
    std::vector<std::int32_t> iflag(static_cast<std::size_t>(r.nrow * r.ncol));
    // Five names cover the largest MXZONE in the rows, for the same reason.
    std::vector<text<8>> names(5);
    int nzone = 0;
    // A missing name record ends the run with status 2 and nothing on the console, so the path is
    // not expected there either.
    const std::string line = r.message.empty() ? "" : r.message + fname + "\n";
    EXPECT_STOP(ctx, READFLAGS(ctx, fname, iflag, r.nrow, r.ncol, names, nzone, r.mxzone), r.code,
                line);
  }
  std::vector<std::int32_t> iflag(4);
  std::vector<text<8>> names(2);
  int nzone = 0;
  // Both forms report a file that cannot be opened in the same way.
  for (const int mxzone : {0, 2}) {
    EXPECT_STOP(ctx, READFLAGS(ctx, path("missing.txt"), iflag, 2, 2, names, nzone, mxzone), 1,
                " Error opening file " + path("missing.txt") + "\n");
  }
}

TEST_F(zone_flags, names_back_to_back_and_short_tables) {
  const std::string fname = put("zones.txt", "north ab\n12\n");
  // Names of 5 lie side by side with nothing between them. "north" fills its field, "ab" is padded
  // to 5, and the third field keeps its # marks because only two names are in the file, though
  // MXZONE allows three.
  std::string storage(15, '#');  // three names of 5
  std::vector<std::int32_t> iflag(2);
  int nzone = 0;
  READFLAGS(ctx, fname, iflag, 1, 2, zone_name_table(storage, 5), nzone, 3);
  EXPECT_EQ(storage, "northab   #####");
  EXPECT_EQ(nzone, 2);
  // The project's 1-based array of texts serves as well.
  records::array1<text<6>, 2> named(ctx, "ZONENAME");
  READFLAGS(ctx, fname, iflag, 1, 2, named, nzone, 2);
  EXPECT_EQ(named(1).view(), "north ");
  EXPECT_EQ(named(2).view(), "ab    ");
  // A name field longer than a token is padded with blanks.
  std::string wide(300, '#');
  READFLAGS(ctx, put("one.txt", "x\n1\n"), iflag, 1, 1, zone_name_table(wide, 300), nzone, 1);
  EXPECT_EQ(wide, std::string("x").append(299, ' '));

  // A table shorter than its extents name is refused before anything is touched.
  std::vector<std::int32_t> small(3, UNTOUCHED);
  // Two by two needs 4 cells and the table has 3. The star form is used, so no file can be the
  // cause of the refusal, and the cells still hold the fill afterwards.
  const testing::run_result e = run_captured(
      ctx, [&] { READFLAGS(ctx, "*", small, 2, 2, zone_name_table(storage, 5), nzone, 3); });
  EXPECT_EQ(e.status, 2);
  EXPECT_NE(e.err.find("IFLAG"), std::string::npos) << e.err;
  EXPECT_EQ(small, std::vector<std::int32_t>(3, UNTOUCHED));
  // MXZONE beyond the names the table holds is refused too.
  EXPECT_EQ(
      run_captured(
          ctx, [&] { READFLAGS(ctx, fname, iflag, 1, 2, zone_name_table(storage, 5), nzone, 4); })
          .status,
      2);
}

}  // namespace
}  // namespace quelbrook::auxlib
