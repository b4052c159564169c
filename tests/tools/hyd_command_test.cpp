//===- tests/tools/hyd_command_test.cpp - The quelbrook-hyd command -------===//

#include "tools/hyd_command.h"

#include "records/binary_records.h"
#include "records/run_context.h"
#include "tests/support/bytes.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/hyd_run.h"
#include "tools/hydfile/hydfile.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#if QB_TEST_POSIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quelbrook::tools {
namespace {

using quelbrook::testing::scratch_test;
using quelbrook::testing::write_file;
using testing::outcome;
using testing::run;

// Runs the quelbrook-hyd command through run() and compares its status, output and error text with
// what is expected, mostly to the byte. The inputs are made in the scratch directory: whole
// hydrograph files by make() or write_hydrograph, tables by put(), and some files are then cut or
// altered to reach the error messages. Several tests pass the result of one command to another, so
// that the table and the binary form check each other.
class hyd_command : public scratch_test {
 protected:
  /// The run each test makes, afresh.
  records::run_context ctx;
  /// A file of `n` series "S1", "S2", ... and `steps` steps of one time unit.
  std::string make(const std::string& leaf, std::size_t n, std::size_t steps) {
    hydfile::hyd_data h;
    for (std::size_t k = 1; k <= n; ++k) {
      h.labels.push_back(hydfile::pad_label(std::string("S").append(std::to_string(k))));
    }
    for (std::size_t s = 1; s <= steps; ++s) {
      h.times.push_back(static_cast<double>(s));
      // Values go in step by step, one per series, so series k of step s is at (s - 1) * n + k -
      // 1: with n = 3, series 2 of step 4 is values[10] = 8 / 7.
      for (std::size_t k = 1; k <= n; ++k) h.values.push_back(static_cast<double>(s * k) / 7.0);
    }
    // An ASSERT would need a function that returns void, so a failed write is recorded here and
    // the test goes on.
    EXPECT_EQ(hydfile::write_hydrograph(path(leaf), h), 0);
    return path(leaf);
  }
};

TEST_F(hyd_command, help_and_usage_errors) {
  for (const auto& args :
       std::vector<std::vector<std::string_view>>{{"--help"},
                                                  {"-h"},
                                                  {"help"},
                                                  {"help", "to-csv"},
                                                  {"info", "--help"},
                                                  {"from-csv", "--itmuni", "3", "--help"},
                                                  {"labels", "x", "-h"}}) {
    // A request for help wins over whatever else is missing: from-csv has no files here, and
    // nothing in this test makes the file "x" given to labels, yet both must succeed.
    const outcome r = run(args);
    EXPECT_EQ(r.status, hyd_status::ok) << args.front();
    // A search backwards from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(r.out.rfind("Usage: quelbrook-hyd", 0), 0u) << args.front();
    EXPECT_EQ(r.err, "");
  }
  EXPECT_NE(run({"--help"}).out.find("  2  usage error"), std::string::npos);
  EXPECT_NE(
      run({"help", "from-csv"}).out.find("Usage: quelbrook-hyd from-csv [--itmuni N] CSV OUT"),
      std::string::npos);

  struct usage_case {
    std::vector<std::string_view> args;
    std::string err;
  };
  // The second line of each message depends on how far the arguments were understood: with no
  // command or an unknown one it points to the general help, and once the command is known, to
  // that command's own help.
  const std::vector<usage_case> cases = {
      {{}, "quelbrook-hyd: no command given\nRun \"quelbrook-hyd --help\" for the usage.\n"},
      {{"dump", "x.hyd"},
       "quelbrook-hyd: unknown command \"dump\"\nRun \"quelbrook-hyd --help\" for the usage.\n"},
      {{"help", "dump"},
       "quelbrook-hyd: unknown command \"dump\"\nRun \"quelbrook-hyd --help\" for the usage.\n"},
      {{"info"},
       "quelbrook-hyd: info needs one hydrograph file\n"
       "Run \"quelbrook-hyd info --help\" for the usage.\n"},
      {{"labels", "a.hyd", "b.hyd"},
       "quelbrook-hyd: labels needs one hydrograph file\n"
       "Run \"quelbrook-hyd labels --help\" for the usage.\n"},
      {{"to-csv", "--all"},
       "quelbrook-hyd: unknown option \"--all\"\n"
       "Run \"quelbrook-hyd to-csv --help\" for the usage.\n"},
      {{"from-csv", "a.csv"},
       "quelbrook-hyd: from-csv needs the CSV table and the output file\n"
       "Run \"quelbrook-hyd from-csv --help\" for the usage.\n"},
      {{"from-csv", "a.csv", "b.hyd", "--itmuni"},
       "quelbrook-hyd: --itmuni needs a number\n"
       "Run \"quelbrook-hyd from-csv --help\" for the usage.\n"},
      {{"from-csv", "--itmuni=days", "a.csv", "b.hyd"},
       "quelbrook-hyd: --itmuni needs a whole number, not \"days\"\n"
       "Run \"quelbrook-hyd from-csv --help\" for the usage.\n"},
      {{"from-csv", "--force", "a.csv", "b.hyd"},
       "quelbrook-hyd: unknown option \"--force\"\n"
       "Run \"quelbrook-hyd from-csv --help\" for the usage.\n"},
  };
  for (const usage_case& c : cases) {
    const outcome r = run(c.args);
    EXPECT_EQ(r.status, hyd_status::usage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(hyd_command, info_of_a_whole_file) {
  // make() leaves the time-unit code at its default, shown as 4. The times 1 to 5 are one apart,
  // so the smallest and largest steps agree, and 5 step records are fewer than 24, hence 0 years
  // and 5 more.
  const std::string file = make("x.hyd", 3, 5);
  const outcome r = run({"info", file});
  EXPECT_EQ(r.status, hyd_status::ok);
  EXPECT_EQ(r.out, "file:           " + file +
                       "\n"
                       "layout:         framed, 8-byte values, count 3\n"
                       "series:         3\n"
                       "time-unit code: 4\n"
                       "step records:   5\n"
                       "first time:     1\n"
                       "last time:      5\n"
                       "smallest step:  1\n"
                       "largest step:   1\n"
                       "years:          5 = 0 years of 24 and 5 more\n"
                       "ends cleanly:   yes\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(hyd_command, info_of_a_cut_file_says_where_and_what) {
  // 256 series: each step record holds 2056 data bytes, 2064 on disk, after
  // the header record (16 bytes) and the directory record (5132 bytes).
  const std::string file = make("cut.hyd", 256, 20);
  std::string bytes = slurp(file);
  // The cut below is placed by these sizes, so the test stops here if the layout is another.
  ASSERT_EQ(bytes.size(), 16u + 5132u + 20u * 2064u);
  // Sixteen whole records come before the seventeenth: 16 + 5132 + 16 * 2064 = 38172, the byte
  // offset that the message must give.
  const std::size_t step17 = 16 + 5132 + 16 * 2064;
  // Keeps the leading length of record 17 and 1000 of its data bytes, so that the length announced
  // can be read and the data then falls short of it.
  bytes.resize(step17 + 4 + 1000);
  write_file(file, bytes);

  const outcome r = run({"info", file});
  EXPECT_EQ(r.status, hyd_status::bad_file);
  EXPECT_NE(r.out.find("step records:   16\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("last time:      16\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ends cleanly:   no\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "quelbrook-hyd: " + file +
                       ": step record 17: the record announces 2056 bytes, the file ends after "
                       "1000 (at byte offset 38172)\n");
  EXPECT_EQ(step17, 38172u);

  // to-csv writes the records before the cut, then says what went wrong.
  const outcome csv = run({"to-csv", file});
  EXPECT_EQ(csv.status, hyd_status::bad_file);
  EXPECT_EQ(csv.err, r.err);
  std::size_t lines = 0;
  for (const char c : csv.out) lines += c == '\n' ? 1 : 0;
  // The line with the time-unit code and the heading, then one line for each of the 16 whole
  // records.
  EXPECT_EQ(lines, 2u + 16u);

  EXPECT_EQ(run({"info", path("none.hyd")}).err,
            "quelbrook-hyd: " + path("none.hyd") + ": cannot open: No such file or directory\n");
}

TEST_F(hyd_command, a_text_file_is_said_to_be_one_with_its_first_line) {
  // What a modeller gives by mistake: the accounting points, a CSV table, a
  // note. Each is text from its first byte; every command that reads a
  // hydrograph file says so, with the first line quoted and shortened.
  const struct {
    const char* what;
    std::string bytes;
    std::string shown;  // the first line as the message shows it
  } cases[] = {
      {"accounting points", "\"*Outlet (S8R6)\" \"+SO008006OUTLET\"\n\"-Dry fork\" \"+DRY FORK\"\n",
       "\"\\\"*Outlet (S8R6)\\\" \\\"+SO008006OUTLET\\\"\""},
      {"a CSV table with CR LF", "# itmuni 4\r\ntime,A\r\n0,1\r\n", "\"# itmuni 4\""},
      {"UTF-8 with its mark and a tab", "\xEF\xBB\xBFtime\tcaf\xC3\xA9\nx\n",
       "\"time\\tcaf\\xC3\\xA9\""},
      {"a long first line", std::string(100, 'x') + "\n", '"' + std::string(60, 'x') + "...\""},
      {"a short note", "hello", "\"hello\""},
      {"an empty first line", "\n\nnotes\n", "empty"},
      // "TIME" where an unframed file has it: the text is read as one, and
      // its directory, of as many labels as "Run " makes, fails.
      {"text that looks unframed", "Run 12: TIME series\n", "\"Run 12: TIME series\""},
  };
  // The line of 100 characters is cut to 60 with "..." after it, and the shorter ones are shown
  // whole. Quotes, tabs and bytes beyond ASCII appear as escapes, while the UTF-8 mark at the
  // start and the CR at the end are dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("mistake.txt");
    const std::string out = path("o.hyd");
    write_file(file, c.bytes);
    const std::string err = "quelbrook-hyd: " + file +
                            ": not a hydrograph file but a text file, whose first line is " +
                            c.shown +
                            "; a hydrograph file is the binary file of step records that the "
                            "groundwater model writes (or quelbrook-hyd from-csv makes from a CSV "
                            "table)\n";
    // All four commands must give the same message, which is why err is built once for each file.
    // Only convert is given an output path, and the list of entries after the loop shows that it
    // was not created.
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"info", file}, {"labels", file}, {"to-csv", file}, {"convert", file, out}}) {
      const outcome r = run(args);
      EXPECT_EQ(r.status, hyd_status::bad_file) << args.front();
      EXPECT_EQ(r.out, "") << args.front();
      EXPECT_EQ(r.err, err) << args.front();
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"mistake.txt"}) << "convert writes nothing";
  }
  // A NUL or another control byte among the first bytes: not plain text, and
  // the header's own failure is told.
  for (const std::string& bytes :
       {std::string("time,A\n\0\0\0\0", 11), std::string("ab\x01 cd\n")}) {
    // The first of these strings is given its length, 7 characters and 4 NULs, because a literal
    // taken without one would end at the first NUL and be plain text.
    write_file(path("binary.txt"), bytes);
    const outcome r = run({"info", path("binary.txt")});
    EXPECT_EQ(r.status, hyd_status::bad_file);
    EXPECT_EQ(r.err.rfind("quelbrook-hyd: " + path("binary.txt") + ": header: ", 0), 0u) << r.err;
  }
}

TEST_F(hyd_command, info_notes_what_quelbrook_cannot_read_and_odd_framing) {
  // One series more than MXHYD, which brings the note on the limit, and a single step, which
  // leaves no interval to measure, so that the smallest step is "none".
  const std::string file = make("wide.hyd", MXHYD + 1, 1);
  std::string bytes = slurp(file);
  // The last byte is the highest one of a little-endian length, so the trailing length becomes far
  // larger than the 258 * 8 = 2064 data bytes of the step record.
  bytes.back() = '\x7f';  // the last record's trailing length no longer equals its leading one
  // The header record takes bytes 0 to 15 and the directory's leading length bytes 16 to 19, so
  // byte 20 is the low byte of the field and turns it into 5.
  bytes[20] = '\x05';     // the directory record's leading field
  write_file(file, bytes);
  const outcome r = run({"info", file});
  // These oddities are notes on standard output and leave the status at ok, unlike the cut file,
  // which is a failure.
  EXPECT_EQ(r.status, hyd_status::ok);
  EXPECT_NE(r.out.find("smallest step:  none\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("note: quelbrook reads at most 256 series\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("note: the directory's leading field is 5, not 0 or \"TIME\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note: 1 records end in a length that differs from their leading length"),
            std::string::npos)
      << r.out;
}

TEST_F(hyd_command, labels_pasted_as_gage_ids_match_the_stored_labels) {
  hydfile::hyd_data h;
  // Labels are 20 characters long, blanks included. The leading blanks of the second and the
  // wholly blank fourth would be lost if any step on the way trimmed them.
  h.labels = {hydfile::pad_label("GAGE A"), hydfile::pad_label("  LEAD"), "TWENTY CHARACTERS 20",
              std::string(20, ' ')};
  ASSERT_EQ(hydfile::write_hydrograph(path("g.hyd"), h), 0);
  const outcome r = run({"labels", path("g.hyd")});
  ASSERT_EQ(r.status, hyd_status::ok);
  EXPECT_EQ(r.out,
            "   1 [GAGE A              ]\n"
            "   2 [  LEAD              ]\n"
            "   3 [TWENTY CHARACTERS 20]\n"
            "   4 [                    ]\n");

  // The directory as the record layer reads it for the accounting run.
  records::binary_in in(ctx);
  ASSERT_EQ(in.open(path("g.hyd")), 0);
  std::int32_t n = 0;
  std::int32_t itmuni = 0;
  // Records are read in file order, the header first. Its count has to be 4, for dir has room for
  // exactly four labels.
  ASSERT_EQ(in.read({records::bin_field::i4(n), records::bin_field::i4(itmuni)}), 0);
  ASSERT_EQ(n, 4);
  std::int32_t leading = 0;
  std::array<char, std::size_t{4} * LENLABEL> dir{};
  ASSERT_EQ(in.read({records::bin_field::i4(leading), records::bin_field::text(dir)}), 0);

  // Each line's text between the brackets, after a sign, is a 21-character gage id.
  std::size_t k = 0;
  // The + 1 moves from a line break to the start of the next line. After the last line break that
  // is the size of the text, which ends the loop, so the text has to end in a line break.
  for (std::size_t at = 0; at < r.out.size(); at = r.out.find('\n', at) + 1, ++k) {
    const std::size_t open = r.out.find('[', at);
    const std::size_t close = r.out.find("]\n", at);
    const std::string gage = std::string("+").append(r.out, open + 1, close - open - 1);
    ASSERT_EQ(gage.size(), static_cast<std::size_t>(LENGAGE));
    // The directory holds its labels one after another with nothing between them, so label k
    // starts at k * LENLABEL: the third, with k = 2, at 40.
    EXPECT_EQ(gage.substr(1), std::string_view(dir.data() + k * LENLABEL, LENLABEL));
  }
  // Shows that the loop compared all four labels and did not end early.
  EXPECT_EQ(k, 4u);
}

TEST_F(hyd_command, to_csv_then_from_csv_reproduces_the_file_byte_for_byte) {
  hydfile::hyd_data h;
  // Differs from the default of 4, so the code comes back right only if the table carries it.
  h.itmuni = 1;
  h.labels = {hydfile::pad_label("GAGE A"), hydfile::pad_label(" x,\"y\""), std::string(20, ' ')};
  // The third time is the double just above 43560; fewer digits in the table would turn it into
  // 43560 itself.
  h.times = {0.0, 21780.0, 43560.000000000007, 1e300};
  // Four rows of three values, among them a negative zero, the smallest positive double and a
  // third, which a rounded or simplified decimal form would not give back.
  h.values = {0.1, -0.0, 5e-324, 1.0 / 3.0, -2.5, 1e-300, 123456.789, 7.0, -8.0, 0, 1, 2};
  ASSERT_EQ(hydfile::write_hydrograph(path("a.hyd"), h), 0);
  const outcome csv = run({"to-csv", path("a.hyd")});
  ASSERT_EQ(csv.status, hyd_status::ok) << csv.err;
  // put writes in binary mode, so the table reaches from-csv with the line ends that to-csv gave
  // it.
  put("a.csv", csv.out);
  const outcome back = run({"from-csv", path("a.csv"), path("b.hyd")});
  ASSERT_EQ(back.status, hyd_status::ok) << back.err;
  EXPECT_EQ(back.out, "");
  EXPECT_EQ(slurp(path("b.hyd")), slurp(path("a.hyd")));

  // --itmuni overrides the table's time-unit code: byte 8 is its low byte.
  ASSERT_EQ(run({"from-csv", "--itmuni", "4", path("a.csv"), path("c.hyd")}).status,
            hyd_status::ok);
  // The header record begins with a 4-byte length and the 4-byte series count, which puts the
  // time-unit code at bytes 8 to 11. Going from 1 to 4 changes only the first of them.
  std::string expected = slurp(path("a.hyd"));
  expected[8] = '\x04';
  EXPECT_EQ(slurp(path("c.hyd")), expected);
}

TEST_F(hyd_command, from_csv_of_a_bad_table_names_file_and_line_and_keeps_output) {
  put("bad.csv", "# gages\ntime,A,B\n0,1,2\n1,2,3,4\n");
  put("out.hyd", "earlier");
  const outcome r = run({"from-csv", path("bad.csv"), path("out.hyd")});
  EXPECT_EQ(r.status, hyd_status::bad_file);
  EXPECT_EQ(r.err, "quelbrook-hyd: " + path("bad.csv") +
                       ":4: 4 fields, expected 3 (the time and 2 values, one per label)\n");
  // A table that fails must leave the earlier output as it was, neither emptied nor partly
  // overwritten.
  EXPECT_EQ(slurp(path("out.hyd")), "earlier");

  const outcome missing = run({"from-csv", path("none.csv"), path("out.hyd")});
  EXPECT_EQ(missing.status, hyd_status::bad_file);
  EXPECT_EQ(missing.err,
            "quelbrook-hyd: " + path("none.csv") + ": cannot open: No such file or directory\n");
  EXPECT_EQ(entries().size(), 2u);  // bad.csv and out.hyd, nothing left behind
}

TEST_F(hyd_command, from_obs_starts_with_a_record_at_time_0_as_the_model_does) {
  const std::string note_of_minus_15 =
      ": the first time is -15, before time 0, so no record at time 0 was written; the 1 in "
      "nskip = 1 + nss + 24*(iyr0-bgnsim) passes over the file's first record instead\n";
  struct time_case {
    std::string obs;  // the observation table
    std::string csv;  // its hydrograph file as to-csv gives it
    std::string note;
  };
  // A first time above 0 has a record of zeros at time 0 put before it. A first time of 0 or below
  // adds no record, and only one below 0 brings the note.
  const std::vector<time_case> cases = {
      {"time,A,B\n15,1.5,-2\n31,2.5,-3\n", "0,0,0\n15,1.5,-2\n31,2.5,-3\n", ""},
      // A first time of 0 is the record at time 0 already, its values kept.
      {"time,A,B\n0,7,8\n15,1.5,-2\n", "0,7,8\n15,1.5,-2\n", ""},
      {"time,A,B\n-15,7,8\n0,1.5,-2\n", "-15,7,8\n0,1.5,-2\n", note_of_minus_15},
  };
  for (const time_case& c : cases) {
    put("obs.csv", c.obs);
    // From the second case on, out.hyd exists already and has to be replaced.
    const outcome r = run({"from-obs", path("obs.csv"), path("out.hyd")});
    EXPECT_EQ(r.status, hyd_status::ok) << c.obs;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.note.empty() ? "" : "quelbrook-hyd: note: " + path("obs.csv") + c.note);
    EXPECT_EQ(run({"to-csv", path("out.hyd")}).out, "# itmuni 4\ntime,A,B\n" + c.csv) << c.obs;
  }
}

/// The value of observation k at time record t of the generated tables.
double observed(std::size_t t, std::size_t k) {
  // Neighbouring times differ by a quarter and neighbouring observations by a third, so a value
  // stored one place off is noticed. For t = 4 and k = 3 the two terms add 1 + 1 to the constant.
  return -190593.89419304900 + static_cast<double>(t) * 0.25 + static_cast<double>(k) / 3.0;
}

TEST_F(hyd_command, from_obs_streams_a_large_table_from_a_file_or_a_pipe) {
  // 120 observations at 9000 times: 8.7 MB of binary output (8-byte values)
  // and its CSV form, each turned into the same hydrograph file record by
  // record; from a pipe too, where the first bytes tell the form without
  // being read twice. Cut off inside its last record, the binary file fails
  // at that record and leaves no output behind.
  constexpr std::size_t NAMES = 120;
  // A time record is the time and 120 values, 121 * 8 = 968 bytes, and 9000 of them make 8712000
  // bytes.
  constexpr std::size_t TIMES = 9000;
  std::string bsv = "cont double           16";
  // The binary form starts with text padded to 100 characters, then the number of names in 4
  // bytes, then the names padded to 16 characters each. No record lengths stand around any of
  // these.
  bsv.resize(100, ' ');
  bsv += quelbrook::testing::le32(static_cast<std::int32_t>(NAMES));
  std::string csv = "time";
  for (std::size_t k = 1; k <= NAMES; ++k) {
    std::string name = "OBS_" + std::to_string(k);
    csv += "," + name;
    // The table has taken the name already, without padding; only the binary form gets the blanks.
    name.resize(16, ' ');
    bsv += name;
  }
  csv += "\n";
  for (std::size_t t = 1; t <= TIMES; ++t) {
    bsv += quelbrook::testing::le64(static_cast<double>(t) * 15.0);
    csv += std::to_string(t * 15);
    for (std::size_t k = 1; k <= NAMES; ++k) {
      bsv += quelbrook::testing::le64(observed(t, k));
      std::array<char, 32> text{};
      // Without a precision, to_chars writes the shortest text that reads back as the same double,
      // so the table loses nothing and can be held to the same bits as the binary form.
      const auto r = std::to_chars(text.data(), text.data() + text.size(), observed(t, k));
      csv += ',';
      csv.append(text.data(), r.ptr);
    }
    csv += "\n";
  }
  put("obs.bsv", bsv);
  put("obs.csv", csv);
  // A failed ASSERT in here leaves only this lambda, and the test then goes on with the next form.
  const auto check = [&](const std::string& hyd) {
    hydfile::hyd_data h;
    std::string error;
    ASSERT_EQ(hydfile::read_hydrograph(hyd, h, error), 0) << error;
    ASSERT_EQ(h.series(), NAMES);
    ASSERT_EQ(h.steps(), TIMES + 1);  // and the record at time 0
    EXPECT_EQ(h.labels.back(), hydfile::pad_label("OBS_120"));
    // Row 0 is the added record at time 0, so time record t of the input is row t, and its
    // observation k is at t * NAMES + k - 1: for t = 1 and k = 120, at 239.
    for (const std::size_t t : {std::size_t{1}, TIMES / 2, TIMES}) {
      EXPECT_EQ(h.times[t], static_cast<double>(t) * 15.0) << t;
      for (const std::size_t k : {std::size_t{1}, NAMES}) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(h.values[t * NAMES + k - 1]),
                  std::bit_cast<std::uint64_t>(observed(t, k)))
            << t << " " << k;
      }
    }
  };
  for (const char* leaf : {"obs.bsv", "obs.csv"}) {
    SCOPED_TRACE(leaf);
    const outcome r = run({"from-obs", path(leaf), path("out.hyd")});
    ASSERT_EQ(r.status, hyd_status::ok) << r.err;
    EXPECT_EQ(r.err, "");
    check(path("out.hyd"));
  }
  // The output of the last form read, the CSV table, serves as the reference for both forms when
  // they come through a pipe.
  const std::string whole = slurp(path("out.hyd"));
#if QB_TEST_POSIX
  for (const std::string* bytes : {&bsv, &csv}) {
    // mkfifo fails on a name that exists, so the FIFO of the round before is removed first; in the
    // first round there is none, and the result of unlink is not looked at.
    const std::string fifo = path("obs.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO to write waits until someone opens it to read, so the writer needs a thread
    // of its own beside the command.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << *bytes; });
    const outcome r = run({"from-obs", fifo, path("piped.hyd")});
    // The join has to come before the ASSERT: leaving the test with a thread not yet joined would
    // terminate the whole program.
    writer.join();
    ASSERT_EQ(r.status, hyd_status::ok) << r.err;
    // A plain comparison keeps a failure from printing megabytes of binary data; the size tells
    // which form it was.
    EXPECT_TRUE(slurp(path("piped.hyd")) == whole) << "through a pipe, " << bytes->size();
  }
  // A pipe has no size to check the names against: they are read in pieces,
  // and a name length far beyond what the pipe holds is found as it ends.
  std::string huge = "cont double 2000000000";
  huge.resize(100, ' ');
  huge += quelbrook::testing::le32(1) + "ABC";
  {
    const std::string fifo = path("obs.fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << huge; });
    const outcome r = run({"from-obs", fifo, path("piped.hyd")});
    writer.join();
    EXPECT_EQ(r.status, hyd_status::bad_file);
    EXPECT_EQ(r.err, "quelbrook-hyd: " + fifo +
                         ": the file ends inside the names: 1 names of 2000000000 characters "
                         "need 2000000000 bytes, 3 follow the count\n");
  }
  ::unlink(path("obs.fifo").c_str());
  // Removed with the FIFO so that the list of entries at the end is the same with and without the
  // POSIX part.
  std::filesystem::remove(path("piped.hyd"));
#endif
  // Takes 3 bytes from the last time record, leaving 965 of its 968, while the 8999 records before
  // it stay whole.
  put("cut.bsv", bsv.substr(0, bsv.size() - 3));
  const outcome cut = run({"from-obs", path("cut.bsv"), path("cut.hyd")});
  EXPECT_EQ(cut.status, hyd_status::bad_file);
  EXPECT_EQ(cut.err, "quelbrook-hyd: " + path("cut.bsv") + ": time record " +
                         std::to_string(TIMES) + " is cut: it holds " +
                         std::to_string((NAMES + 1) * 8 - 3) + " of its " +
                         std::to_string((NAMES + 1) * 8) + " bytes\n");
  EXPECT_FALSE(std::filesystem::exists(path("cut.hyd")));
  EXPECT_EQ(entries(), (std::vector<std::string>{"cut.bsv", "obs.bsv", "obs.csv", "out.hyd"}))
      << "no temporary left";
}

TEST_F(hyd_command, tables_whose_names_are_not_ascii_are_read_on_every_system) {
  // Names in UTF-8, as the command takes them on every system (on Windows
  // the record layer opens them by their wide names).
  const auto utf8 = [](const std::filesystem::path& p) {
    // u8string gives UTF-8 on every system, where string() would give the system's own narrow
    // encoding. The copy changes the character type and not the bytes.
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
  };
  const std::filesystem::path table =
      dir_.path() / std::u8string_view(u8"m\u00e9r\u00e9s-\u00fc.csv");
  const std::filesystem::path hyd = dir_.path() / std::u8string_view(u8"\u00e1tfoly\u00e1s.hyd");
  const std::filesystem::path from_obs =
      dir_.path() / std::u8string_view(u8"\u00e9szlel\u00e9s.hyd");
  // Written by its path object, since put() would pass the name through the narrow encoding.
  quelbrook::testing::write_file(table, "time,A,B\n15,1.5,-2\n31,2.5,-3\n");
  const outcome made = run({"from-csv", utf8(table), utf8(hyd)});
  ASSERT_EQ(made.status, hyd_status::ok) << made.err;
  EXPECT_EQ(run({"to-csv", utf8(hyd)}).out, "# itmuni 4\ntime,A,B\n15,1.5,-2\n31,2.5,-3\n");
  const outcome obs = run({"from-obs", utf8(table), utf8(from_obs)});
  ASSERT_EQ(obs.status, hyd_status::ok) << obs.err;
  // The same table as for from-csv above, but from-obs puts the record of zeros at time 0 before
  // the first time, 15.
  EXPECT_EQ(run({"to-csv", utf8(from_obs)}).out,
            "# itmuni 4\ntime,A,B\n0,0,0\n15,1.5,-2\n31,2.5,-3\n");
  const outcome missing =
      run({"from-csv", utf8(dir_.path() / std::u8string_view(u8"n\u00e9ant.csv")), utf8(hyd)});
  EXPECT_EQ(missing.status, hyd_status::bad_file);
  // The message must repeat the name in the UTF-8 bytes in which it was given.
  EXPECT_EQ(missing.err,
            "quelbrook-hyd: " + utf8(dir_.path() / std::u8string_view(u8"n\u00e9ant.csv")) +
                ": cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace quelbrook::tools
