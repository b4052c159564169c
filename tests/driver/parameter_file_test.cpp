//===- tests/driver/parameter_file_test.cpp - READPAR values and echo -----===//

#include "driver/parameter_file.h"

#include "records/diagnostics.h"
#include "records/run_context.h"
#include "tests/driver/driver_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::CASE_HEAD;
using testing::case_line;
using testing::lines_in_order;
using testing::MINUS;
using testing::occurrences;
using testing::pad;
using testing::PLUS;
using testing::rsv_line;
using testing::run_captured;
using testing::run_result;

// Drives READPAR with parameter files written by the tests and compares its console output, its
// error text and the run data it fills with expected values. The fixture writes the bytes to a
// file, runs READPAR with its output captured, and leaves the values in `d_` for the assertions.
// Tests that try several inputs loop over a table of rows, most of them calling fresh_run() first
// so that one row's values do not reach the next. Inputs are joined from head(), an option flag,
// optional titles and directions, and a period record, in the order READPAR takes them.
const std::string DEFAULT_TAIL = testing::default_tail(1999);

// In record order: nss 1, bgnsim 1950, iyr0 1950, iyr1 1999, optBase 0, optRsv 0. With both
// options 0 neither term paths nor reservoir records follow, so this can be the last record of a
// file.
const std::string PERIOD = "1 1950 1950 1999 0 0\n";

class parameter_file : public testing::driver_files {
 protected:
  /// Writes the parameter file and reads it.
  run_result read(const std::string& bytes) {
    // The same name is written again by each call, so a test with several rows reads only its
    // latest bytes, and expected messages can name path("run.par").
    d_->FILE = put("run.par", bytes);
    return run_captured(d_->ctx, [&] { READPAR(*d_); });
  }
  /// Records 1 to 4 and the hydrograph paths of `n` impact cases.
  static std::string head(int n) {
    std::string s = "Title of the run\nv1.2\naccts.txt\n" + std::to_string(n) + "\nref.hyd\n";
    // Case 1 is the reference case and has ref.hyd, so the impact cases are numbered from 2:
    // head(2) adds case2.hyd and case3.hyd.
    for (int i = 2; i <= n + 1; ++i) s += "case" + std::to_string(i) + ".hyd\n";
    return s + "report.htm\n";
  }
};

TEST_F(parameter_file, defaults_values_and_whole_echo) {
  // The record after the period is bait: with optBase and optRsv 0 it must be left alone, not
  // taken as a term path or a reservoir.
  const run_result o = read(head(5) + "n\n" + PERIOD + "not read\n");
  ASSERT_FALSE(o.ended) << o.err;
  EXPECT_EQ(o.out, CASE_HEAD + case_line(1, "reference case") +
                       case_line(2, "Impact of Colorado Pumping", PLUS) +
                       case_line(3, "Impact of Kansas Pumping", PLUS) +
                       case_line(4, "Impact of Nebraska Pumping", PLUS) +
                       case_line(5, "Impact of Mound", MINUS) +
                       case_line(6, "additional case", PLUS) + DEFAULT_TAIL);
  EXPECT_EQ(o.err, "");
  // A reservoir line as the parameter file gives it, column by column.
  EXPECT_NE(o.out.find("\n    1 Quillmere             1962     3     297\n"), std::string::npos);

  const run_data& d = *d_;
  // The version is a fixed field of five characters: the four of "v1.2" are filled up with one
  // blank.
  EXPECT_EQ(d.chVersion.view(), "v1.2 ");
  EXPECT_TRUE(d.acct_file == "accts.txt");
  EXPECT_EQ(d.numimpacts(), 5);
  // The reference case is counted too: 5 impacts + 1 = 6 cases.
  EXPECT_EQ(d.numcases, 6);
  EXPECT_TRUE(d.sfi_file(1) == "ref.hyd");
  EXPECT_TRUE(d.sfi_file(6) == "case6.hyd");
  EXPECT_TRUE(d.htm_file == "report.htm");
  EXPECT_EQ(d.nss(), 1);
  EXPECT_EQ(d.bgnsim(), 1950);
  EXPECT_EQ(d.iyr0(), 1950);
  EXPECT_EQ(d.iyr1(), 1999);
  EXPECT_EQ(d.optBase(), 0);
  EXPECT_EQ(d.optRsv(), 0);
  // nskip = 1 + nss + 24*(iyr0-bgnsim), here 1 + 1 + 24*0 = 2.
  EXPECT_EQ(d.nskip, 2);
  // With nss 1 and bgnsim 1950 these equal 24*(year-1950) + 2*month + 3. Quillmere, 1962 month 3,
  // gives 288 + 6 + 3 = 297. A reservoir that starts before the simulation keeps a negative step,
  // such as -5; it is not raised to the first step.
  const std::array<int, 7> steps{297, 17, 359, 23, 73, -5, 97};
  for (int irsv = 1; irsv <= MXRSV; ++irsv) {
    EXPECT_EQ(d.bgnrsvstep(irsv), steps[static_cast<std::size_t>(irsv - 1)]) << irsv;
  }
  for (int i = 1; i <= MXCASE; ++i) EXPECT_TRUE(d.termfile(i) == "") << i;
}

TEST_F(parameter_file, a_value_far_along_the_period_record_is_read) {
  // iyr1, optBase and optRsv after 3000 blanks: the record is read whole.
  const run_result whole = read(head(1) + "n\n" + PERIOD);
  // The second read must start from defaults; otherwise values left by the first could hide a
  // field that the long record failed to set.
  fresh_run();
  const run_result o = read(head(1) + "n\n1 1950 1950" + std::string(3000, ' ') + "1999 0 0\n");
  ASSERT_FALSE(o.ended) << o.err;
  EXPECT_EQ(o.out, whole.out);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(d_->iyr1(), 1999);
  EXPECT_EQ(d_->optRsv(), 0);
}

// Only the first character of the flag record decides, and only Y or y says yes. So "yes" counts,
// while " Y" does not because its first character is a blank.
TEST_F(parameter_file, case_option_flag) {
  struct row {
    std::string flag;
    bool option;
  };
  const row rows[] = {{"Y", true},  {"y", true},   {"yes", true}, {"n", false},
                      {"N", false}, {" Y", false}, {"", false},   {"x", false}};
  for (const row& r : rows) {
    fresh_run();
    // Two impact cases need three titles, the reference case's first, but only two directions,
    // which begin at case 2.
    const std::string titles = "Base run\nDry years\nWet years\n- +\n";
    // Titles go in only when the flag asks for them. After any other flag the next record is
    // already the period record, and a title there would be read as its values.
    const run_result o = read(head(2) + r.flag + "\n" + (r.option ? titles : "") + PERIOD);
    ASSERT_FALSE(o.ended) << r.flag << o.err;
    const std::string list = r.option
                                 ? " Redefine case names and impact directions:\n" + CASE_HEAD +
                                       case_line(1, "Base run") + case_line(2, "Dry years", MINUS) +
                                       case_line(3, "Wet years", PLUS)
                                 : CASE_HEAD + case_line(1, "reference case") +
                                       case_line(2, "Impact of Colorado Pumping", PLUS) +
                                       case_line(3, "Impact of Kansas Pumping", PLUS);
    EXPECT_EQ(o.out, list + DEFAULT_TAIL) << "flag '" << r.flag << "'";
    // No direction is read for the reference case, so its sign stays +1 whether or not the cases
    // are redefined.
    EXPECT_EQ(d_->casedir(1), 1.0);
  }
}

TEST_F(parameter_file, directions) {
  struct row {
    std::string records;  // the direction list, possibly over several records
    // Signs of cases 2 to 6. The defaults that an unset direction falls back on are +, +, +, -, +,
    // so case 5 is the one where a kept default shows as -1.
    std::array<double, 5> sign;
    // The text kept for case 5, blank filled to four characters. It can differ from the sign in
    // force: "x" is stored as read while the sign stays -1.
    std::string chdir5;
  };
  const row rows[] = {
      {"-,+,x,,+\n", {-1, 1, 1, -1, 1}, "-   "},  // x keeps case 4's +; null keeps case 5's -
      {"+ + + x +\n", {1, 1, 1, -1, 1}, "x   "},  // x for case 5 keeps its default -1
      {"'-' \"+\" +- -- +\n", {-1, 1, 1, -1, 1}, "--  "},
      {"- -\n+ + -\n", {-1, -1, 1, 1, -1}, "+   "},  // too few on the record: the next one is read
      {"5*-\n", {-1, -1, -1, -1, -1}, "-   "},
      {"-/ + + +\n", {-1, 1, 1, -1, 1}, "-   "},  // slash: the rest keep their defaults
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(head(5) + "Y\nA\nB\nC\nD\nE\nF\n" + r.records + PERIOD);
    ASSERT_FALSE(o.ended) << r.records << o.err;
    for (int i = 2; i <= 6; ++i) {
      // The table has no entry for the reference case, hence the shift by two: case 2 is element 0
      // and case 6 is element 4.
      EXPECT_EQ(d_->casedir(i), r.sign[static_cast<std::size_t>(i - 2)])
          << r.records << " case " << i;
    }
    EXPECT_EQ(d_->chdir(5).view(), r.chdir5) << r.records;
    // A correct end year shows that the direction list took exactly its own records, also when it
    // ran over two or ended at a slash, and that the next read began at the period record.
    EXPECT_EQ(d_->iyr1(), 1999) << r.records;
  }
}

// A direction that sets no sign is warned of: what it is, which case and the
// sign that stays; a + or a - alone, or an empty value, is no warning.
TEST_F(parameter_file, a_direction_that_sets_no_sign_is_warned_of) {
  struct row {
    std::string records;
    std::string warning;  // after "quelbrook: warning: "; empty: none
  };
  const std::string where = " (the directions record, line 19 of \"" + path("run.par") + "\")";
  // Builds the whole warning for case `i`. `sign` is the default that stays, not one guessed from
  // the text: "-1" for case 2 still leaves +.
  const auto kept = [&](int i, const std::string& text, const std::string& sign) {
    return "the direction of case " + std::to_string(i) + " is \"" + text + "\"" + where +
           ", neither + nor -: only a + or a - alone sets the sign, so case " + std::to_string(i) +
           " keeps the sign " + sign +
           " of the default case table and its impacts are shown with that sign";
  };
  const row rows[] = {
      {"- + + - +\n", ""},
      {"-,+,,,+\n", ""},
      {"-1 + + - +\n", kept(2, "-1", "+")},
      {"+ + + neg +\n", kept(5, "neg", "-")},
      {"+- + + - x\n", kept(2, "+-", "+")},  // the first is shown, the second counted
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(head(5) + "Y\nA\nB\nC\nD\nE\nF\n" + r.records + PERIOD);
    ASSERT_FALSE(o.ended) << r.records << o.err;
    if (r.warning.empty()) {
      EXPECT_EQ(o.err, "") << r.records;
    } else {
      // Position 0 makes this the first thing in the error output. Text after it is allowed, since
      // a second bad direction may add to the output.
      EXPECT_EQ(o.err.find("quelbrook: warning: " + r.warning + "\n"), 0u) << o.err;
    }
  }
}

// With no impact cases the list still has to consume its record. If it did not, the "+ -" line
// would be read as the period record and the read would fail on text where nss belongs.
TEST_F(parameter_file, case_option_with_reference_case_only) {
  // One title, then a direction list of no items, which still consumes a record.
  const run_result o =
      read(head(0) + "y\nOnly the base\n+ - this record holds no directions\n" + PERIOD);
  ASSERT_FALSE(o.ended) << o.err;
  EXPECT_EQ(o.out, " Redefine case names and impact directions:\n" + CASE_HEAD +
                       case_line(1, "Only the base") + DEFAULT_TAIL);
  EXPECT_EQ(d_->numcases, 1);
}

TEST_F(parameter_file, term_paths_only_for_cases_taking_part) {
  // Case 2 has the path "null" and takes no part, so with optBase 1 only two term paths are read.
  // The second of them belongs to case 3, not case 2, and the last line stays unread.
  const std::string par =
      "t\nv\naccts.txt\n2\nref.hyd\nnull\ncase3.hyd\nreport.htm\nn\n"
      "1 1950 1950 1999 1 0\nref.terms\ncase3.terms\nnot a term path\n";
  const run_result o = read(par);
  ASSERT_FALSE(o.ended) << o.err;
  EXPECT_TRUE(d_->termfile(1) == "ref.terms");
  EXPECT_TRUE(d_->termfile(2) == "");
  EXPECT_TRUE(d_->termfile(3) == "case3.terms");
  EXPECT_TRUE(d_->takes_part(1));
  EXPECT_FALSE(d_->takes_part(2));
  EXPECT_TRUE(d_->takes_part(3));
}

// The marker must be exactly "null" in lower case with nothing before or after it. An empty path
// is not the marker either. The paths are set directly, without READPAR, and case 1 takes part
// even when its own path is "null".
TEST_F(parameter_file, null_marker_is_exact) {
  struct row {
    std::string path;
    bool takes_part;
  };
  const row rows[] = {{"null", false},  {"NULL", true}, {" null", true}, {"nullx", true},
                      {"null x", true}, {"Null", true}, {"", true}};
  for (const row& r : rows) {
    d_->sfi_file(2) = r.path;
    d_->sfi_file(1) = r.path;
    EXPECT_EQ(d_->takes_part(2), r.takes_part) << "'" << r.path << "'";
    EXPECT_TRUE(d_->takes_part(1)) << "the reference case always takes part";
  }
}

TEST_F(parameter_file, reservoir_records) {
  // Seven reservoirs in eight records: Wendlowe's values continue on the next line. Each reservoir
  // starts on a new record, so the extra text after Corrivale is dropped, and the slash after
  // Marrowby keeps the default 1953 and month 11.
  const std::string rsv =
      "'North Basin' 1951 4\n"
      "Tansel2 1950 7\n"
      "\"A reservoir name over twenty\" 1964 10\n"
      ",1960,,\n"  // null name and month keep the defaults
      "Corrivale 1952 11 extra values are passed over\n"
      "Wendlowe\n1949 8\n"  // a list goes on into the next record
      "Marrowby/\n";
  const run_result o = read(head(0) + "n\n1 1950 1950 1999 0 1\n" + rsv + "not read\n");
  ASSERT_FALSE(o.ended) << o.err;
  // The steps follow the years and months in force after defaults are applied. North Basin, 1951
  // month 4: 24 + 8 + 3 = 35. Pellinor, 1960 with the default month 10: 240 + 20 + 3 = 263.
  const std::string table =
      " irsv reservoir name       bgnyr bgnmo bgnstep\n" + rsv_line(1, "North Basin", 1951, 4, 35) +
      rsv_line(2, "Tansel2", 1950, 7, 17) + rsv_line(3, "A reservoir name ove", 1964, 10, 359) +
      rsv_line(4, "Pellinor", 1960, 10, 263) + rsv_line(5, "Corrivale", 1952, 11, 73) +
      rsv_line(6, "Wendlowe", 1949, 8, -5) + rsv_line(7, "Marrowby", 1953, 11, 97);
  // Compared through to the end of the output, so nothing may be printed after the reservoir
  // table.
  EXPECT_EQ(o.out.substr(o.out.find(" irsv")), table);
  EXPECT_TRUE(d_->chrsvname(3) == "A reservoir name ove");
}

// A year of zero or less brings a message but does not end READPAR, and the skip count is still
// worked out from it: 1 + 1 + 24*(0-1950) = -46798, and 1 + 0 + 24*(-5-0) = -119.
TEST_F(parameter_file, year_messages_follow_the_skip_lines) {
  struct row {
    std::string period;
    std::string echo;  // from the period line to " quelbrook: "
  };
  const std::string rule = " nskip = 1 + nss + 24*(iyr0-bgnsim)\n";
  const row rows[] = {
      {"1 1950 0 1999 0 0\n",
       " nss= 1 bgnsim= 1950 iyr0= 0 iyr1= 1999\n skip  -46798  sfi file records, where: \n" +
           rule + "Invalid start year \n quelbrook: \n"},
      {"1 1950 1950 0 0 0\n",
       " nss= 1 bgnsim= 1950 iyr0= 1950 iyr1= 0\n skip  2  sfi file records, where: \n" + rule +
           "Invalid end year \n quelbrook: \n"},
      {"0 0 -5 -1 0 0\n",
       " nss= 0 bgnsim= 0 iyr0= -5 iyr1= -1\n skip  -119  sfi file records, where: \n" + rule +
           "Invalid start year \nInvalid end year \n quelbrook: \n"},
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(head(0) + "n\n" + r.period);
    ASSERT_FALSE(o.ended) << r.period << o.err;
    const std::size_t at = o.out.find(" nss=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(o.out.substr(at, r.echo.size()), r.echo) << r.period;
    EXPECT_NE(o.err.find("READPAR"), std::string::npos) << "traceback of the message";
    // Each message is explained before its traceback.
    EXPECT_EQ(o.err.find("quelbrook: the "), 0u) << o.err;
    EXPECT_LT(o.err.find("accounting year"), o.err.find("Traceback")) << o.err;
  }
}

TEST_F(parameter_file, extreme_period_values_keep_32_bit_counts) {
  // Derived counts wrap as 32-bit integers instead of overflowing.
  const run_result o = read(head(0) + "n\n2147483647 -2147483648 2147483647 -2147483648 0 0\n");
  ASSERT_FALSE(o.ended) << o.err;
  // iyr0-bgnsim is 4294967295, which wraps to -1, and times 24 gives -24. 1 + nss wraps to
  // -2147483648, and adding -24 wraps again to 2147483624.
  EXPECT_EQ(d_->nskip, 2147483624);
  EXPECT_NE(o.out.find("\nInvalid end year \n"), std::string::npos);
}

// Two kinds of stop: a case count out of range gives status 1 and a message on the console, a
// record that cannot be read gives status 2 and an error report. The count in the message does not
// wrap: 2147483647 impacts are reported as 2147483648 cases.
TEST_F(parameter_file, stops_and_error_reports) {
  struct row {
    std::string name;
    std::string par;
    int status;
    std::string out;
    std::vector<std::string> err;  // texts the error report holds
  };
  // The case table is echoed before the period record is read, so failures from that record onward
  // leave this much output, while earlier read failures leave none.
  const std::string one_case = CASE_HEAD + case_line(1, "reference case");
  const std::string par_path = path("run.par");
  const row rows[] = {
      {"negative impact count", "t\nv\na\n-1\n", 1, " no. cases  0  below min  1\n", {}},
      {"six impact cases", "t\nv\na\n6\n", 1, " no. cases  7  exceeds max mxcase  6\n", {}},
      {"huge impact count",
       "t\nv\na\n2147483647\n",
       1,
       " no. cases  2147483648  exceeds max mxcase  6\n",
       {}},
      {"null impact count", "t\nv\na\n,\n", 2, "", {"numimpacts"}},
      {"no version record", "t\n", 2, "", {"end of file", par_path}},
      {"paths missing", "t\nv\na\n3\nref.hyd\n", 2, "", {"end of file", par_path}},
      {"null nss",
       head(0) + "n\n,1950,1950,1999,0,0\n",
       2,
       one_case,
       {"gives no value to nss:", "line 8"}},
      {"slash before optBase",
       head(0) + "n\n1 1950 1950 1999/\n",
       2,
       one_case,
       {"gives no value to optBase, optRsv:"}},
      {"period record cut short",
       head(0) + "n\n1 1950 1950 1999 0\n",
       2,
       one_case,
       {"end of file"}},
      {"text for iyr0",
       head(0) + "n\n1 1950 x1 1999 0 0\n",
       2,
       one_case,
       {"a value cannot be read", "x1", par_path}},
      {"real for nss", head(0) + "n\n1.5 1950 1950 1999 0 0\n", 2, one_case, {"1.5", par_path}},
      {"reservoir records missing",
       head(0) + "n\n1 1950 1950 1999 0 1\nA 1950 1\n",
       2,
       one_case,
       {"end of file", par_path}},
      {"term path missing", head(0) + "n\n1 1950 1950 1999 1 0\n", 2, one_case, {"end of file"}},
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(r.par);
    EXPECT_EQ(o.status, r.status) << r.name;
    EXPECT_EQ(o.out, r.out) << r.name;
    for (const std::string& e : r.err)
      EXPECT_NE(o.err.find(e), std::string::npos) << r.name << ": " << o.err;
  }
}

// The console message shows the path blank filled to 256 characters, while the error report holds
// it as given.
TEST_F(parameter_file, missing_file_message_then_error_report) {
  const std::string missing = path("no-such.par");
  d_->FILE = missing;
  // READPAR is called directly because read() would create the file first.
  const run_result o = run_captured(d_->ctx, [&] { READPAR(*d_); });
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "Cannot open file " + pad(missing, 256) + "\n");
  EXPECT_NE(o.err.find(missing), std::string::npos) << o.err;
}

TEST_F(parameter_file, a_file_that_cannot_be_opened_is_reported_once) {
  // A relative path is named as the system resolves it, from the working directory.
  const std::string relative = "quelbrook-no-such-file.par";
  const std::string resolved = (std::filesystem::current_path() / relative).string();
  // A path that exists but is no file, so that the reason in the message has to come from the
  // failure itself and not be a fixed text.
  std::filesystem::create_directory(path("a-directory.par"));
  struct row {
    std::string path;
    std::string shown;  // the path the explanation gives
    std::string why;
  };
  const row rows[] = {
      {path("no-such.par"), path("no-such.par"), "No such file or directory"},
      {relative, resolved, "No such file or directory"},
      {path("a-directory.par"), path("a-directory.par"), "Is a directory"},
  };
  for (const row& r : rows) {
    d_->FILE = r.path;
    const run_result o = run_captured(d_->ctx, [&] { READPAR(*d_); });
    EXPECT_EQ(o.status, 2) << r.path;
    EXPECT_EQ(o.out, "Cannot open file " + pad(r.path, 256) + "\n");
    // The console line repeats the path as it was given, but the explanation gives the resolved
    // one, so for the relative row the two differ.
    EXPECT_TRUE(lines_in_order(o.err, {"quelbrook: error: cannot open the parameter file \"" +
                                       r.shown + "\": " + r.why + " (in READPAR at "}));
    EXPECT_EQ(occurrences(o.err, "quelbrook: error:"), 1u) << o.err;
    EXPECT_EQ(occurrences(o.err, "Traceback"), 1u) << o.err;
  }
}

TEST_F(parameter_file, a_failed_read_names_the_record_and_where_the_file_ends) {
  struct row {
    std::string par;
    std::string reading;  // what the error report says is being read
    std::string ending;   // the explanation of an end of file, after the file's name
  };
  const std::string period = "the period record: nss bgnsim iyr0 iyr1 optBase optRsv";
  const row rows[] = {
      {"", "the version record", " is empty"},
      {"t\n", "the version record", " ends after line 1; line 2 should be the version record"},
      {"t\nv\n", "the accounting-point file path",
       " ends after line 2; line 3 should be the accounting-point file path"},
      {"t\nv\na\nx\n", "the number of impact cases: an integer 0 to 5", ""},
      {"t\nv\na\n1\nref.hyd\n", "the hydrograph file path of case 2",
       " ends after line 5; line 6 should be the hydrograph file path of case 2"},
      {"t\nv\na\n0\nref.hyd\n", "the report file path",
       " ends after line 5; line 6 should be the report file path"},
      {head(0), "the case option record",
       " ends after line 6; line 7 should be the case option record"},
      {head(1) + "y\nA\n", "the case title of case 2",
       " ends after line 9; line 10 should be the case title of case 2"},
      {head(1) + "y\nA\nB\n", "the directions record: one + or - per impact case",
       " ends after line 10; line 11 should be the directions record: one + or - per impact case"},
      {head(0) + "n\n1 1950 x1 1999 0 0\n", period, ""},
      {head(0) + "n\n1 1950\n1950 1999 0\n", period,
       " ends after line 9 with values missing from " + period + " (from line 8)"},
      {head(0) + "n\n1 1950 1950 1999 1 0\n", "the term file path of case 1",
       " ends after line 8; line 9 should be the term file path of case 1"},
      {head(0) + "n\n1 1950 1950 1999 0 1\nA 1950 1\n",
       "reservoir record 2: name, first year, first month",
       " ends after line 9; line 10 should be reservoir record 2: name, first year, first month"},
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(r.par);
    EXPECT_EQ(o.status, 2) << r.reading;
    std::vector<std::string> lines;
    // The order matters: the explanation of the file's end comes before the error line, and the
    // record being read comes after it.
    if (!r.ending.empty()) {
      lines.push_back("quelbrook: the parameter file \"" + path("run.par") + "\"" + r.ending +
                      "\n");
    }
    lines.emplace_back("quelbrook: error: ");
    lines.push_back("quelbrook: while reading " + r.reading + "\n");
    EXPECT_TRUE(lines_in_order(o.err, lines)) << r.par;
    // Rows with a bad value must not carry an end-of-file explanation at all, and the others carry
    // it just once.
    EXPECT_EQ(occurrences(o.err, "quelbrook: the parameter file "), r.ending.empty() ? 0u : 1u);
  }
}

// A tab matters only where it becomes part of a stored text. "v\t1" is warned of, but in "v1.20\t"
// the tab is the sixth character and falls outside the five-character version field.
TEST_F(parameter_file, a_tab_in_a_text_record_is_warned_of_and_changes_nothing_else) {
  struct row {
    std::string par;  // with tabs
    long long line;   // 0: no warning
    std::string what;
  };
  const std::string tail = "n\n" + PERIOD;
  const row rows[] = {
      {"t\nv\t1\naccts.txt\n0\nref.hyd\nreport.htm\n" + tail, 2, "the version record"},
      {"t\nv\naccts.txt\t\n0\nref.hyd\nreport.htm\n" + tail, 3, "the accounting-point file path"},
      {"t\nv\na\n1\nref.hyd\ncase\t2.hyd\nreport.htm\n" + tail, 6,
       "the hydrograph file path of case 2"},
      {head(1) + "y\nA\tB\nC\n+\n" + PERIOD, 9, "the case title of case 1"},
      {head(0) + "n\n1 1950 1950 1999 1 0\nref\t.trm\n", 9, "the term file path of case 1"},
      // A tab in the title, which is not used, or beyond the characters a field
      // takes, is passed over; in a value list it separates values.
      {"\tt\nv1.20\t\naccts.txt\n\t0\nref.hyd\nreport.htm\nn\n1\t1950 1950\t1999 0 0\n", 0, ""},
      // Only the first tab is shown.
      {"t\nv\t\na\t\n0\nref.hyd\nreport.htm\n" + tail, 2, "the version record"},
  };
  for (const row& r : rows) {
    fresh_run();
    const run_result o = read(r.par);
    EXPECT_FALSE(o.ended) << r.par << o.err;
    const std::string warning =
        r.line == 0 ? ""
                    : "quelbrook: warning: a tab in file \"" + path("run.par") + "\", line " +
                          std::to_string(r.line) + " (" + r.what +
                          "): the record is read as text and only blanks at its end are dropped, "
                          "so the tab is kept in it\n";
    EXPECT_EQ(o.err, warning) << r.par;
    // The console log is that of the same file with blanks for the tabs, but
    // for the tab in an echoed title.
    std::string blanks = r.par;
    // Blanks replace tabs in both the input and the captured output, because a case title such as
    // "A\tB" is echoed with its tab and would otherwise differ from the second run.
    std::replace(blanks.begin(), blanks.end(), '\t', ' ');
    std::string out = o.out;
    std::replace(out.begin(), out.end(), '\t', ' ');
    fresh_run();
    EXPECT_EQ(read(blanks).out, out) << r.par;
  }
}

}  // namespace
}  // namespace quelbrook::driver
