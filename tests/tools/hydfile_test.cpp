//===- tests/tools/hydfile_test.cpp - Hydrograph file writer, reader, CSV -===//

#include "tools/hydfile/hydfile.h"

#include "records/status.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace quelbrook::hydfile {
namespace {

using testing::le32;
using testing::le32f;
using testing::scratch_test;
using testing::unhex;

/// Two series "GAGE A" and "B", time-unit code 4, two steps.
hyd_data two_series() {
  // The values lie step after step, one per series within a step: 2.5 and -0.5 belong to time 1.0,
  // 0.1 and 100.0 to time 1.5. itmuni is not set here, so the 4 in the expected header bytes is
  // the default of hyd_data.
  hyd_data h;
  h.labels = {pad_label("GAGE A"), pad_label("B")};
  h.times = {1.0, 1.5};
  h.values = {2.5, -0.5, 0.1, 100.0};
  return h;
}

// two_series() as it must lie on disk, written out by hand: every record is
// its data length, the data and the length again (all little-endian).
const std::string TWO_SERIES_BYTES = unhex(R"(
  08000000  02000000 04000000  08000000
  2c000000  00000000
            47414745 20412020 20202020 20202020 20202020
            42202020 20202020 20202020 20202020 20202020
  2c000000
  18000000  000000000000f03f  0000000000000440  000000000000e0bf  18000000
  18000000  000000000000f83f  9a9999999999b93f  0000000000005940  18000000
)");

// Compares bit patterns, because == would take -0.0 for 0.0 and would call a NaN different from
// itself. The sizes have to agree first, since the loop indexes b by the length of a.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  }
  return true;
}

// Non-fatal checks, so one call reports every member that differs. Times and values go through
// same_bits() so that a lost sign of zero or a changed NaN shows up.
void expect_same(const hyd_data& a, const hyd_data& b) {
  EXPECT_EQ(a.itmuni, b.itmuni);
  EXPECT_EQ(a.labels, b.labels);
  EXPECT_TRUE(same_bits(a.times, b.times));
  EXPECT_TRUE(same_bits(a.values, b.values));
}

// For the tests that go through real files; the reader and CSV tests further down work from
// strings in memory and need no directory.
class hydfile_files : public scratch_test {};

TEST_F(hydfile_files, writer_bytes_match_hand_written_fixture) {
  ASSERT_EQ(write_hydrograph(path("two.hyd"), two_series()), 0);
  // Compared with bytes written by hand rather than read back, so an error that writer and reader
  // share cannot cancel out. The lengths follow from the data: 44 is 4 bytes and two labels of 20,
  // 24 is a time and two values of 8 bytes each.
  EXPECT_EQ(slurp(path("two.hyd")), TWO_SERIES_BYTES);
  EXPECT_EQ(entries(), std::vector<std::string>{"two.hyd"});  // no temporary left
}

// With nothing to store the file still has its header and a directory record, which shrinks to its
// 4 leading bytes. No step record follows, so the whole file is 16 + 12 = 28 bytes.
TEST_F(hydfile_files, writer_of_no_series_and_no_steps) {
  hyd_data h;
  h.itmuni = 1;
  ASSERT_EQ(write_hydrograph(path("empty.hyd"), h), 0);
  EXPECT_EQ(slurp(path("empty.hyd")), unhex("08000000 00000000 01000000 08000000"
                                            "04000000 00000000 04000000"));
}

// The target exists beforehand, so a refused write can be seen to leave both its content and the
// directory listing as they were.
TEST_F(hydfile_files, writer_refuses_malformed_data_and_keeps_earlier_file) {
  put("old.hyd", "earlier");
  hyd_data long_label = two_series();
  // "B" and 20 blanks make 21 characters, one more than a label may have. Labels must arrive
  // padded to exactly 20; the writer neither cuts nor pads them.
  long_label.labels[1] = std::string("B").append(20, ' ');
  hyd_data short_values = two_series();
  // Leaves 3 values where 2 steps of 2 series need 4.
  short_values.values.pop_back();
  struct bad_case {
    const hyd_data* h;
    std::string error;
  };
  const std::string target = path("old.hyd");
  for (const bad_case& c : {
           bad_case{&long_label, target + ": not written: label 2 is 21 characters long, not 20"},
           bad_case{&short_values, target + ": not written: 3 values for 2 steps of 2 series"},
       }) {
    std::string error;
    EXPECT_EQ(write_hydrograph(target, *c.h, error), records::IOSTAT_BAD_VALUE);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(slurp(target), "earlier");
  // A temporary file left behind by a refused write would appear here as a second entry.
  EXPECT_EQ(entries(), std::vector<std::string>{"old.hyd"});

  std::string error;
  EXPECT_EQ(write_hydrograph(path("no/such/dir.hyd"), two_series(), error),
            records::IOSTAT_CANNOT_WRITE);
  // rfind() from position 0 can match only at the start, so this is a prefix test. Whatever the
  // message says after the prefix is left open.
  EXPECT_EQ(error.rfind(path("no/such/dir.hyd") + ": cannot be written", 0), 0u) << error;
}

TEST_F(hydfile_files, reader_gives_back_what_the_writer_wrote) {
  ASSERT_EQ(write_hydrograph(path("two.hyd"), two_series()), 0);
  hyd_data back;
  std::string error;
  ASSERT_EQ(read_hydrograph(path("two.hyd"), back, error), 0) << error;
  // Equality here means the same bits, so the values must survive the trip through the file
  // exactly, 0.1 included, which has no exact binary form.
  expect_same(back, two_series());

  EXPECT_EQ(read_hydrograph(path("missing.hyd"), back, error), records::IOSTAT_NOT_FOUND);
  EXPECT_EQ(error, path("missing.hyd") + ": cannot open: No such file or directory");
}

/// Reads a whole file through the layout reader: the first failure's status
/// and description.
std::pair<int, std::string> read_to_failure(const std::string& bytes, hydlayout::reader& in) {
  // Each stage runs only if the one before it returned 0, in the order the layout demands: header,
  // directory, then steps. The first nonzero status therefore stays in st, and in.error() still
  // describes that failure. A clean end of file is a nonzero status too, so the step loop ends on
  // well-formed input as well.
  int st = in.open_memory(bytes, "x.hyd");
  if (st == 0) st = in.read_header();
  std::string labels;
  if (st == 0) st = in.read_directory(labels);
  double t = 0;
  std::vector<double> q;
  while (st == 0) st = in.next_step(t, q);
  return {st, in.error()};
}

TEST(hydfile_reader, cut_and_malformed_files_are_described) {
  const std::string& good = TWO_SERIES_BYTES;  // records at 0, 16, 68 and 100; 132 bytes
  // Overwrites bytes in place without changing the file's length, so the record offsets given
  // above hold for the altered copies too.
  const auto with = [&](std::size_t at, std::string_view bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct bad_case {
    std::string bytes;
    std::string error;
  };
  // The figures can be checked against those offsets. Cut at 30, the directory at 16 has its
  // 4-byte length and 10 of its 44 bytes. A count of 3 needs 4 + 3 * 20 = 64 bytes. The length
  // f0ffffff is read as unsigned, 4294967280, while 132 - 104 = 28 bytes remain after it. Offsets
  // in the messages are those of the record's start, not of the byte where reading stopped.
  const std::vector<bad_case> cases = {
      {"", "header: the file ends before it (at byte offset 0)"},
      {good.substr(0, 2), "header: the file ends inside the length of a record (at byte offset 0)"},
      {unhex("04000000 02000000 04000000"),
       "header: the record holds 4 bytes, the read needs 8 (at byte offset 0)"},
      {good.substr(0, 16), "directory: the file ends before it (at byte offset 16)"},
      // A count of -3 is three series of 8-byte values.
      {with(4, unhex("fdffffff")),
       "directory: the record holds 44 bytes, the read needs 64 (at byte offset 16)"},
      {good.substr(0, 30),
       "directory: the record announces 44 bytes, the file ends after 10 (at byte offset 16)"},
      {good.substr(0, 66),
       "directory: the file ends inside the trailing length of a record, 2 of 4 bytes present (at "
       "byte offset 16)"},
      {with(4, unhex("03000000")),
       "directory: the record holds 44 bytes, the read needs 64 (at byte offset 16)"},
      {good.substr(0, 114),
       "step record 2: the record announces 24 bytes, the file ends after 10 (at byte offset 100)"},
      {with(100, unhex("f0ffffff")),
       "step record 2: the record announces 4294967280 bytes, the file ends after 28 (at byte "
       "offset 100)"},
      {good + unhex("10000000 000000000000f03f 0000000000000000 10000000"),
       "step record 3: the record holds 16 bytes, the read needs 24 (at byte offset 132)"},
  };
  // An unframed file of 4-byte values, cut inside its second step.
  std::string unframed = le32(2) + le32(4) + "TIME" + pad_label("A") + pad_label("B");
  // Each step is a time and two values, 3 * 4 = 12 bytes. The header, "TIME" and the labels take 8
  // + 4 + 40 = 52 bytes, so the steps start at 52 and 64 and the file ends at 76.
  for (const float v : {1.0F, 1.0F, 2.0F, 2.0F, 3.0F, 4.0F}) unframed += le32f(v);
  // Cutting 5 bytes leaves 71, which is 7 bytes into the step at 64.
  unframed.resize(unframed.size() - 5);
  // The table is const, so the unframed case, whose bytes had to be built up in steps, joins a
  // copy of it.
  std::vector<bad_case> all = cases;
  all.push_back(
      {unframed, "step record 2: the file ends after 7 of the 12 bytes read (at byte offset 64)"});
  for (const bad_case& c : all) {
    // A new reader for each case, so no position, count or error text carries over from the case
    // before.
    hydlayout::reader in;
    const auto [st, error] = read_to_failure(c.bytes, in);
    // Only the sign of the status is checked; which failure it was is told by the text compared
    // next.
    EXPECT_GT(st, 0) << c.error;
    EXPECT_EQ(error, "x.hyd: " + c.error);
  }
}

TEST(hydfile_reader, surplus_bytes_and_unequal_trailing_lengths_are_read_and_counted) {
  // Step record 1 holds 8 surplus bytes; step record 2 ends in a false length.
  // The counts are the same whether the steps are read or passed over (which
  // reads only their times), and whichever part of the directory is read.
  const std::string bytes =
      TWO_SERIES_BYTES.substr(0, 68) +
      unhex(
          "20000000 000000000000f03f 0000000000000440 000000000000e0bf 1111111111111111 "
          "20000000"
          "18000000 000000000000f83f 9a9999999999b93f 0000000000005940 99000000");
  // 0, 1 and 2 cover passing over nothing, the record with surplus bytes alone, and both records.
  // The counts at the end must come out equal in all three.
  for (const std::int64_t passed_over : {0, 1, 2}) {
    for (const std::size_t labels_read : {std::size_t{2}, std::size_t{1}}) {
      SCOPED_TRACE(std::to_string(passed_over) + " steps passed over, " +
                   std::to_string(labels_read) + " labels read");
      hydlayout::reader in;
      ASSERT_EQ(in.open_memory(bytes, "x.hyd"), 0);
      ASSERT_EQ(in.read_header(), 0);
      // The size of the buffer decides how much of the directory is read: 40 bytes for both
      // labels, 20 for the first alone. A caller who asks for less must not make the directory
      // count as a record with surplus.
      std::string labels(labels_read * hydlayout::LABEL_BYTES, ' ');
      ASSERT_EQ(in.read_directory(std::span<char>(labels)), 0);
      double t = 0;
      ASSERT_EQ(in.skip_steps(passed_over, t), 0);
      // With nothing passed over there is no time to report. Otherwise t is the time of the last
      // step passed over.
      if (passed_over > 0) {
        EXPECT_EQ(t, passed_over == 1 ? 1.0 : 1.5);
      }
      std::vector<double> q;
      // Reads only the steps not yet passed over, so each round goes through both records exactly
      // once. The 8 surplus bytes must not turn up as a third value in q.
      if (passed_over < 1) {
        ASSERT_EQ(in.next_step(t, q), 0);
        EXPECT_EQ(t, 1.0);
        EXPECT_EQ(q, (std::vector<double>{2.5, -0.5}));
      }
      if (passed_over < 2) {
        ASSERT_EQ(in.next_step(t, q), 0);
        EXPECT_EQ(t, 1.5);
      }
      // The false trailing length of the last record is no error: the call after it meets the
      // ordinary end of the file.
      EXPECT_EQ(in.next_step(t, q), records::IOSTAT_END);
      // Steps passed over count as read. The offset must reach the end, 68 + 40 + 32 = 140 bytes,
      // so the surplus bytes were consumed as well.
      EXPECT_EQ(in.steps_read(), 2);
      EXPECT_EQ(in.records_with_surplus(), 1);
      EXPECT_EQ(in.unequal_lengths(), 1);
      EXPECT_EQ(in.offset(), bytes.size());
    }
  }
}

TEST(hydfile_csv, accepted_forms) {
  const std::string text =
      "\xEF\xBB\xBF# a comment\r\n"
      "# itmuni 1\r\n"
      "\r\n"
      "Time, GAGE A ,\"  LEAD\",\"a,\"\"b\"\"\",\"\",12345678901234567890,F\r\n"
      "0,1,-2,+3.5, 4e-3 ,\"5\",nan\r\n"
      "   \n"
      "10, inf,-inf,-0,0.1,1e300,5e-324";  // last line without a line end
  hyd_data h;
  std::string error;
  ASSERT_EQ(parse_csv(text, "t.csv", h, error), 0) << error;
  EXPECT_EQ(h.itmuni, 1);
  // Blanks around an unquoted label are dropped, those inside quotes are kept, and a doubled quote
  // stands for one. A quoted empty field gives a label of 20 blanks, and a label of exactly 20
  // characters is accepted uncut.
  EXPECT_EQ(h.labels, (std::vector<std::string>{pad_label("GAGE A"), pad_label("  LEAD"),
                                                pad_label("a,\"b\""), std::string(20, ' '),
                                                "12345678901234567890", pad_label("F")}));
  EXPECT_TRUE(same_bits(h.times, {0.0, 10.0}));
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> row1 = {1, -2, 3.5, 4e-3, 5};
  const std::vector<double> row2 = {inf, -inf, -0.0, 0.1, 1e300, 5e-324};
  // Two rows of six values. The check is fatal because the iterator ranges and the index below
  // would run out of bounds on a shorter vector.
  ASSERT_EQ(h.values.size(), 12u);
  EXPECT_TRUE(same_bits({h.values.begin(), h.values.begin() + 5}, row1));
  // The NaN is tested on its own, since the text "nan" says nothing of which NaN bits are meant.
  EXPECT_TRUE(std::isnan(h.values[5]));
  EXPECT_TRUE(same_bits({h.values.begin() + 6, h.values.end()}, row2));

  // "time" alone: no series; no steps.
  ASSERT_EQ(parse_csv("time\n", "t.csv", h, error), 0) << error;
  EXPECT_EQ(h.series(), 0u);
  EXPECT_EQ(h.steps(), 0u);
  EXPECT_EQ(h.itmuni, 1) << "left as it was without an itmuni comment";
}

TEST(hydfile_csv, bad_tables_name_file_and_line) {
  struct bad_case {
    std::string text;
    std::string error;
  };
  const std::vector<bad_case> cases = {
      {"", "t.csv:1: the file is empty; expected the header line \"time,<label1>,<label2>,...\""},
      {"# only\n\n# comments\n",
       "t.csv:3: no header line \"time,<label1>,<label2>,...\" before the end of the file"},
      {"0,1,2\n",
       "t.csv:1: expected the header line \"time,<label1>,<label2>,...\", found \"0,1,2\""},
      {"time,A,123456789012345678901\n",
       "t.csv:1: column 3: label \"123456789012345678901\" is 21 characters long; a label has at "
       "most 20"},
      {"time,A,\"  twenty one letters  \"\n",
       "t.csv:1: column 3: label \"  twenty one letters  \" is 22 characters long; a label has at "
       "most 20"},
      {"time,A,B\n0,1,2\n\n1,2\n",
       "t.csv:4: 2 fields, expected 3 (the time and 2 values, one per label)"},
      {"time,A\r\n0,1,2\r\n",
       "t.csv:2: 3 fields, expected 2 (the time and 1 values, one per label)"},
      {"time,A,B\n0,1,x2\n", "t.csv:2: column 3: \"x2\" is not a number"},
      {"time,A,B\n0,,2\n", "t.csv:2: column 2: \"\" is not a number"},
      {"time,A\n1e999,1\n", "t.csv:2: column 1: \"1e999\" is not a number"},
      {"time,A\n0,1 2\n", "t.csv:2: column 2: \"1 2\" is not a number"},
      {"time,\"A\n", "t.csv:1: column 2: the double quote is not closed"},
      {"time,\"A\"B\n", "t.csv:1: column 2: text after the closing double quote"},
      {"# itmuni days\ntime\n", "t.csv:1: \"# itmuni\" needs a whole number after it"},
  };
  for (const bad_case& c : cases) {
    // Starts from known contents, so a parser that stored rows before it found the bad one would
    // be caught below.
    hyd_data h = two_series();
    std::string error;
    EXPECT_EQ(parse_csv(c.text, "t.csv", h, error), records::IOSTAT_BAD_VALUE) << c.text;
    EXPECT_EQ(error, c.error);
    expect_same(h, two_series());  // untouched by a failed parse
  }
}

TEST(hydfile_csv, csv_form_reads_back_to_the_same_bits_and_labels) {
  hyd_data h;
  h.itmuni = -7;
  // Seven labels, each with its own quoting need: leading blanks, a trailing tab, a comma with
  // quotes, and all blanks would be lost or misread unquoted. "#hash" can stay bare because it
  // does not begin its line.
  h.labels = {pad_label("GAGE A"),  pad_label("  LEAD"),    pad_label("a,\"b\""),
              std::string(20, ' '), "12345678901234567890", pad_label("tail\t"),
              pad_label("#hash")};
  const double inf = std::numeric_limits<double>::infinity();
  h.times = {0.0, 1.0 / 3.0, -1e-310};
  // Three rows of seven, chosen to be hard to print exactly: the smallest subnormal, both ends of
  // the finite range, infinities, a negative zero and a NaN. 9007199254740993 is 2^53 + 1, which a
  // double cannot hold, so the literal itself is already rounded to the even neighbour.
  h.values = {0.1,
              -0.0,
              5e-324,
              std::numeric_limits<double>::max(),
              -inf,
              inf,
              2.0 / 3.0,
              1e22,
              123456789.125,
              -2.2250738585072014e-308,
              1.0,
              0.3,
              7.0,
              std::numeric_limits<double>::lowest(),
              9007199254740993.0,
              1e-7,
              4.35e-5,
              42.0,
              std::numeric_limits<double>::quiet_NaN(),
              0.0,
              -1.0};
  const std::string csv = to_csv(h);
  // The inner find() gives the first line end and the outer one the second, so just the itmuni
  // comment and the header line are compared.
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "# itmuni -7\ntime,GAGE A,\"  LEAD\",\"a,\"\"b\"\"\",\"\",12345678901234567890,"
            "\"tail\t\",#hash\n");
  hyd_data back;
  // Differs from the -7 written, so the comparison below passes only if the parser took the unit
  // from the "# itmuni" comment.
  back.itmuni = 4;
  std::string error;
  ASSERT_EQ(parse_csv(csv, "t.csv", back, error), 0) << error;
  expect_same(back, h);
}

}  // namespace
}  // namespace quelbrook::hydfile
