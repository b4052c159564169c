//===- tests/driver/run_test.cpp - Whole runs that end before the hydrographs ===//

#include "driver/driver.h"

#include "tests/driver/driver_fixture.h"
#include "tools/hydfile/hydfile.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::CASE_HEAD;
using testing::case_line;
using testing::default_tail;
using testing::lines_in_order;
using testing::occurrences;
using testing::pad;
using testing::PLUS;
using testing::run_result;
using testing::run_with;

// Runs the whole driver through run_with and compares its exit status, standard output and
// standard error with expected texts. The first test passes wrong argument counts; the others
// share the whole_run fixture and the files of its folder. Each of those writes a parameter file
// and the input files it names, runs the driver on it, and then looks at the streams and often at
// the files left behind. Table-driven tests empty the folder before each row, so no row sees files
// of the one before. Expected message texts quote line numbers of the parameter file, so they
// depend on the order of its records.
TEST(run, usage_for_a_wrong_argument_count) {
  const std::string usage =
      "Usage: quelbrook <parameter file pathname>\n"
      " acct=executable file reference, e.g. ..\\bin\\skellund\n"
      " par= parameter pathfile, e.g. quelbrook.par\n";
  // One pathname is the accepted count, so the counts tried are its neighbours, 0 and 2. Both must
  // give the same text and status 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a.par", "b.par"}}) {
    const run_result o = run_with(args);
    EXPECT_EQ(o.status, 1) << args.size();
    EXPECT_EQ(o.out, usage) << args.size();
    EXPECT_NE(o.err.find("Traceback"), std::string::npos) << o.err;
  }
}

// Builds the parameter file for one impact case and the texts the driver is expected to echo for
// it. The helpers put full paths into both, so file contents and expected output agree wherever
// the test folder lies.
class whole_run : public testing::driver_files {
 protected:
  /// A parameter file of one impact case and the given period record.
  std::string par(const std::string& count, const std::string& period) {
    // The records fall on fixed lines: accounting points on 3, the case count on 4, the report on
    // 7 and the period on 9. The expected messages name these numbers, so adding or moving a
    // record means changing them too. The two hydrograph paths stay the same whatever count is
    // passed.
    return "Whole-run test\nv1.2\n" + path("accts.txt") + "\n" + count + "\n" + path("ref.hyd") +
           "\n" + path("case2.hyd") + "\n" + path("report.htm") + "\nn\n" + period + "\n";
  }
  // The echo of the reference case and one impact case, which standard output holds once the case
  // records have been read. Rows that stop at the case count do not expect it.
  [[nodiscard]] std::string cases() const {
    return CASE_HEAD + case_line(1, "reference case") +
           case_line(2, "Impact of Colorado Pumping", PLUS);
  }
  // The heading is expected even when no point follows: the rows for a missing and for an empty
  // accounting-point file pass an empty listing.
  [[nodiscard]] std::string accounts(const std::string& listing) const {
    return " Read accounts from file " + path("accts.txt") + "\n acct             name gages\n" +
           listing;
  }
};

// Each row breaks one input and pins down how far the run gets: the expected output grows from a
// single message, through the case echo, to the listing of accounting points. No hydrograph file
// is written here, so a run that went on to open one would end differently.
TEST_F(whole_run, runs_that_end_before_the_hydrograph_files) {
  // Upper has two gage ids and Lower one, which are the counts 2 and 1 at the end of the listing
  // lines below.
  const std::string two_points = "*Upper +G1 +G2\nLower -G3\n";
  const std::string listing =
      "    1 *Upper               2\n"
      "    2 Lower                1\n";
  std::string thirty_three;
  for (int k = 1; k <= 33; ++k) thirty_three.append("P").append(std::to_string(k)).append(" +G1\n");
  const std::string period = "1 1950 1950 1999 0 0";
  const std::string no_points = " No accounting points in file " + path("accts.txt") + "\n";
  const std::string in_par = " of \"" + path("run.par") + "\")";
  const std::string points_needed =
      "; 1 to 32 points are needed, one a line: a name and up to 16 gage ids\n";

  // One broken input with its expected outcome. An empty err or lines means that nothing is asked
  // of standard error there; the count of tracebacks is compared in every row.
  struct row {
    std::string name;
    std::string par;  // empty: no parameter file
    // Kept apart from accts because a missing file and an empty one give different messages: an
    // empty accts with true here creates a file of no bytes.
    bool has_accts;
    std::string accts;
    int status;
    std::string out;  // empty with status 2: checked by prefix only
    std::string err;  // a text the error report holds
    std::size_t tracebacks;
    std::vector<std::string> lines;  // lines_in_order of standard error
  };
  // The numbers in the output are derived from the input. The case total adds the reference case,
  // so a count of 6 shows as 7 and -1 as 0. The years are iyr1 - iyr0 + 1: 1949 - 1950 + 1 is 0,
  // and 2078 - 1950 + 1 is 129, one above the limit of 128.
  const row rows[] = {
      {"too many cases",
       par("6", period),
       true,
       two_points,
       1,
       " no. cases  7  exceeds max mxcase  6\n",
       "",
       0,
       {"quelbrook: the number of impact cases is 6 (line 4" + in_par +
        "; it must be 0 to 5, the impact cases beside the reference case\n"}},
      {"negative impact count",
       par("-1", period),
       true,
       two_points,
       1,
       " no. cases  0  below min  1\n",
       "",
       0,
       {"quelbrook: the number of impact cases is -1 (line 4" + in_par + "; it must be 0 to 5"}},
      {"missing parameter file",
       "",
       true,
       two_points,
       2,
       "Cannot open file " + pad(path("run.par"), 256) + "\n",
       path("run.par"),
       1,
       {"quelbrook: error: cannot open the parameter file \"" + path("run.par") +
        "\": No such file or directory (in READPAR at "}},
      {"null value in the period record",
       par("1", "1,,1950,1999,0,0"),
       true,
       two_points,
       2,
       cases(),
       "gives no value to bgnsim:",
       1,
       {}},
      {"wrong value type in the period record",
       par("1", "1 1950 x1 1999 0 0"),
       true,
       two_points,
       2,
       cases(),
       "a value cannot be read: \"x1\" where an integer is expected, file \"" + path("run.par") +
           "\", line ",
       1,
       {"quelbrook: error: a value cannot be read: \"x1\" where an integer is expected, file \"" +
            path("run.par") + "\", line 9 ",
        "quelbrook: while reading the period record: nss bgnsim iyr0 iyr1 optBase optRsv\n"}},
      {"period of no years",
       par("1", "1 1950 1950 1949 0 0"),
       true,
       two_points,
       1,
       cases() + default_tail(1949) + accounts(listing) +
           " Invalid number of accounting years  0\n",
       "",
       0,
       {"quelbrook: the period record (line 9" + in_par +
        " has iyr0 1950 and iyr1 1949, 0 accounting years; iyr0 to iyr1 must be 1 to 128 years\n"}},
      {"period of 129 years",
       par("1", "1 1950 1950 2078 0 0"),
       true,
       two_points,
       1,
       cases() + default_tail(2078) + accounts(listing) +
           " Invalid number of accounting years  129\n",
       "",
       0,
       {"quelbrook: the period record (line 9" + in_par +
        " has iyr0 1950 and iyr1 2078, 129 accounting years;"}},
      {"missing accounting-point file",
       par("1", period),
       false,
       "",
       1,
       cases() + default_tail(1999) + "Cannot open file " + pad(path("accts.txt"), 128) + "\n" +
           accounts("") + no_points,
       "",
       1,
       {"quelbrook: cannot open the accounting-point file \"" + path("accts.txt") +
            "\" (the accounting-point file path, line 3" + in_par + ": No such file or directory\n",
        "quelbrook: the accounting-point file path (line 3" + in_par + " names \"" +
            path("accts.txt") + "\", which cannot be opened" + points_needed}},
      {"empty accounting-point file",
       par("1", period),
       true,
       "",
       1,
       cases() + default_tail(1999) + accounts("") + no_points,
       "",
       0,
       {"quelbrook: the accounting-point file path (line 3" + in_par + " names \"" +
        path("accts.txt") + "\", which holds no accounting points" + points_needed}},
      {"33 accounting points",
       par("1", period),
       true,
       thirty_three,
       2,
       "",
       "upper bound 32",
       2,
       {"quelbrook: the accounting-point file \"" + path("accts.txt") +
            "\" holds more than 32 accounting points: line 33 is point 33, and at most 32 are "
            "allowed\n",
        "quelbrook: error: subscript check failed: subscript 1 of array NAME is 33",
        "quelbrook: while reading accounting point 33: a name and up to 16 gage ids\n"}},
  };
  // The folder is emptied for each row because the count of entries at the end must see only this
  // row's files, and the row without an accounting-point file must not find the one of an earlier
  // row.
  for (const row& r : rows) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    if (!r.par.empty()) put("run.par", r.par);
    if (r.has_accts) put("accts.txt", r.accts);
    // Stands for the result of an earlier run, so that a report opened or replaced too early shows
    // up as changed content.
    put("report.htm", "an earlier report\r\n");

    const run_result o = run_with({path("run.par")});
    EXPECT_EQ(o.status, r.status) << r.name << "\n" << o.err;
    if (!r.out.empty()) {
      EXPECT_EQ(o.out, r.out) << r.name;
    } else {
      // Only the row of 33 points leaves out empty. Its output has to start with the case echo and
      // hold the message on a line of its own; the text between them is not compared.
      EXPECT_EQ(o.out.substr(0, cases().size()), cases()) << r.name;
      EXPECT_NE(o.out.find("\nToo many accounting points\n"), std::string::npos) << r.name;
    }
    if (!r.err.empty()) {
      EXPECT_NE(o.err.find(r.err), std::string::npos) << r.name << "\n" << o.err;
    }
    EXPECT_TRUE(lines_in_order(o.err, r.lines)) << r.name;
    // A stop is reported once: one traceback for each message and error report.
    EXPECT_EQ(occurrences(o.err, "Traceback"), r.tracebacks) << r.name << "\n" << o.err;
    // Nothing of the report phase happened: the earlier report is as it was, with no temporary
    // beside it.
    EXPECT_EQ(slurp(path("report.htm")), "an earlier report\r\n") << r.name;
    // The report is there in every row, and the parameter and accounting-point files only where
    // the row made them, so the count is 1 to 3. One entry more would be a leftover temporary.
    EXPECT_EQ(entries().size(), 1u + (r.par.empty() ? 0u : 1u) + (r.has_accts ? 1u : 0u)) << r.name;
  }
}

/// A hydrograph file of one series "G1" at a constant flow of `acft` acre-feet
/// per time unit, one time unit per step.
void put_hydrograph(const std::string& p, double acft, int steps) {
  // With a single label each step has exactly one value, so times and values grow together. Times
  // start at 1 and rise by 1, which makes a flow per time unit equal to the volume of the step.
  hydfile::hyd_data h;
  h.labels = {hydfile::pad_label("G1")};
  for (int i = 0; i < steps; ++i) {
    h.times.push_back(i + 1);
    // The file holds cubic feet, while the tables checked below show acre-feet; the factor lets
    // callers state flows in the unit they later expect.
    h.values.push_back(acft * CUFT_PER_ACFT);
  }
  // A fatal failure here returns from this helper only; the calling test goes on and would then
  // fail on the missing or incomplete file.
  ASSERT_EQ(hydfile::write_hydrograph(p, h), 0);
}

// Takes the same two-case run through success, a report that cannot be created and a hydrograph
// file that is missing. The last two end after the accounting points were read, so they show that
// even a late stop leaves no partial report.
TEST_F(whole_run, report_head_tables_of_cases_taking_part_and_foot) {
  struct row {
    std::string name;
    std::string report;  // leaf of the report path
    bool case3_file;
    int status;
  };
  const row rows[] = {
      {"whole run", "report.htm", true, 0},
      {"report directory missing", "no-such-dir/report.htm", true, 2},
      {"hydrograph file of case 3 missing", "report.htm", false, 1},
  };
  for (const row& r : rows) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    // Case 2 is left out; case 3 keeps its number and its default title.
    put("run.par", "Title\nv1.2\n" + path("accts.txt") + "\n2\n" + path("ref.hyd") + "\nnull\n" +
                       path("case3.hyd") + "\n" + path(r.report) + "\nn\n0 1950 1950 1951 0 0\n");
    // A single point on series G1, the one label put_hydrograph writes, so the table figures
    // follow directly from the constant flows.
    put("accts.txt", "*P1 +G1\n");
    // nskip is 1: one step record before the two accounting years.
    put_hydrograph(path("ref.hyd"), 1.0, 1 + 2 * NSTEPYEAR);
    // The flow is 3 against the reference's 1, so the difference of 2 over 24 steps gives the 48 a
    // year looked for in the report. Using unequal flows keeps a table of zeros from passing.
    if (r.case3_file) put_hydrograph(path("case3.hyd"), 3.0, 1 + 2 * NSTEPYEAR);
    if (r.report == "report.htm") put("report.htm", "an earlier report\r\n");

    const run_result o = run_with({path("run.par")});
    // Ends the whole test at the first wrong status, since the checks on the report text mean
    // nothing if the run went another way.
    ASSERT_EQ(o.status, r.status) << r.name << "\n" << o.out << o.err;
    const std::string report = slurp(path(r.report));
    if (r.status != 0) {
      if (r.report == "report.htm") {
        EXPECT_EQ(report, "an earlier report\r\n") << r.name;
      }
      if (r.status == 2) {
        EXPECT_NE(o.err.find(path(r.report)), std::string::npos) << o.err;
      }
      // Both failing rows come to four files by different ways: without the report directory there
      // are the parameter, accounting-point and two hydrograph files, and without case 3's file
      // the earlier report takes its place.
      EXPECT_EQ(entries().size(), 4u) << r.name << ": no temporary is left";
      continue;
    }
    const std::string head =
        "<html>\r\n<head><title>Model Version v1.2</title></head>\r\n"
        "<body bgcolor=\"#FFFFFF\">\r\n<H1>Impacts Version v1.2</H1>\r\n<table";
    EXPECT_EQ(report.substr(0, head.size()), head);
    const std::string foot = "</table>\r\n</body>\r\n</html>\r\n";
    // Must come before the subtraction below: on a shorter report the unsigned difference would
    // wrap round and substr would throw instead of reporting a failed check.
    ASSERT_GE(report.size(), foot.size());
    EXPECT_EQ(report.substr(report.size() - foot.size()), foot);
    EXPECT_NE(report.find(">reference case "), std::string::npos);
    EXPECT_EQ(report.find("Colorado"), std::string::npos) << "the null case has no table";
    // Case 3 keeps the Kansas title although it is only the second case taking part: titles go by
    // case number, not by position among the cases used.
    EXPECT_NE(report.find(">Impact of Kansas Pumping "), std::string::npos);
    // Case 3's table shows 3 - 1 acre-feet per step: 48 in each of the two years.
    EXPECT_NE(report.find("<td>1950</td>\r\n<td>        48</td>"), std::string::npos) << report;
    // The last listing line has 29 characters: 5 for the number, a blank, 16 for the name, a
    // blank, 5 for the gage count and the newline.
    EXPECT_EQ(o.out.substr(o.out.size() - 29), "    1 *P1                  1\n")
        << "the driver writes nothing after the accounting points";
  }
}

// Paths of the parameter file longer than their 128-character field (and
// longer than the 256-character work field) name the files they spell out;
// a path of 128 characters is read as it always was; one of more than 4096
// stops the run.
TEST_F(whole_run, paths_longer_than_their_field_are_used_whole) {
  // Each run in a folder of its own, whose files' paths have `length`
  // characters; nothing is removed in between (the system's file library may
  // not remove what is beyond its own path limit).
  const auto folder_for = [&](const std::string& name, std::size_t length) {
    std::string f = dir_.path().string();
    f.append(1, '/').append(name);
    // The report's leaf, 11 characters with its slash, is set aside so that the folder and the
    // leaf together come to the wanted length.
    const std::size_t leaf = std::string("/report.htm").size();
    while (f.size() + leaf < length) {
      // The 1 is the slash added next. From a folder of 40 characters and a length of 300, room is
      // 248, then 147, then 46; the names get 100, 100 and 46 characters, and the folder ends at
      // 289, which with 11 makes 300.
      const std::size_t room = length - leaf - f.size() - 1;
      // At most 100 characters go into one folder name, because file systems limit a single name
      // as well as the whole path.
      f.append(1, '/').append(std::min<std::size_t>(room, 100), 'd');
    }
    std::filesystem::create_directories(f);
    return f;
  };
  // The lengths lie at the 128-character field, beyond it, and beyond the 256-character work
  // field.
  for (const std::size_t length : {std::size_t{128}, std::size_t{200}, std::size_t{300}}) {
    SCOPED_TRACE(length);
    const std::string f = folder_for("r" + std::to_string(length), length);
    const std::string report = f + "/report.htm";
    // Fails if the test folder's own path is already too long for the wanted length, since
    // folder_for can only lengthen a path. The other leaves are shorter, so those paths stay a
    // little below it.
    ASSERT_EQ(report.size(), length);
    const std::string points = f + "/accts.txt";
    const std::string ref = f + "/ref.hyd";
    const std::string term = f + "/ref.trm";
    std::string par("Title\nv1.2\n");
    // With no impact cases the reference path is followed at once by the report. The fifth value
    // of the period record is 1, which asks for term files, so one term path follows it.
    for (const std::string& record : {points, std::string("0"), ref, report, std::string("n"),
                                      std::string("0 1950 1950 1951 1 0"), term}) {
      par.append(record).append("\n");
    }
    const std::string run_par = put("run" + std::to_string(length) + ".par", par);
    // Here put gets a name relative to the test folder, so the folder's path and the slash after
    // it are cut off.
    put(points.substr(dir_.path().string().size() + 1), "*P1 +G1\n");
    put_hydrograph(ref, 1.0, 1 + 2 * NSTEPYEAR);
    const run_result o = run_with({run_par});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find(" Read accounts from file " + points + "\n"), std::string::npos) << o.out;
    // A flow of 1 acre-foot per step over 24 steps gives the 24 of the year's row.
    EXPECT_NE(slurp(report).find("<td>1950</td>\r\n<td>        24</td>"), std::string::npos);
    EXPECT_NE(slurp(term).find("P1"), std::string::npos);
  }

  // Shown whole, not padded, where a field of 128 characters would be: the
  // message of an accounting-point file that cannot be opened.
  const std::string missing = folder_for("missing", 200) + "/no-such.txt";
  put("run.par", "Title\nv1.2\n" + missing + "\n0\n" + path("ref.hyd") + "\n" + path("report.htm") +
                     "\nn\n0 1950 1950 1951 0 0\n");
  run_result o = run_with({path("run.par")});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Cannot open file " + missing + "\n"), std::string::npos) << o.out;

  // A path record of 4097 characters is too long.
  std::string too_long = dir_.path().string();
  too_long.append(1, '/');
  // Counts the folder and slash already in the string, so the whole record has 4097 characters,
  // one more than the longest accepted.
  too_long.append(4097 - too_long.size(), 'x');
  ASSERT_EQ(too_long.size(), 4097u);
  put("run.par", "Title\nv1.2\n" + path("accts.txt") + "\n0\n" + too_long + "\n" +
                     path("report.htm") + "\nn\n0 1950 1950 1951 0 0\n");
  o = run_with({path("run.par")});
  EXPECT_EQ(o.status, 1);
  // The comparison is of the whole output: the run stops before the case echo, and standard output
  // shows just the first 128 characters of the name. Standard error gives the full length instead.
  EXPECT_EQ(o.out, " File name too long " + too_long.substr(0, 128) + "\n");
  EXPECT_NE(o.err.find("line 5 of \"" + path("run.par") + "\") is 4,097 characters long"),
            std::string::npos)
      << o.err;
}

TEST_F(whole_run, standard_error_explains_warns_and_says_what_was_written) {
  // Two impact cases, the second left out; nskip is 2 for the good period.
  const auto par_file = [&](const std::string& version, const std::string& option,
                            const std::string& period, const std::string& terms) {
    return "Title\n" + version + "\n" + path("accts.txt") + "\n2\n" + path("ref.hyd") + "\n" +
           path("case2.hyd") + "\nnull\n" + path("report.htm") + "\n" + option + "\n" + period +
           "\n" + terms;
  };
  const std::string good = "1 1950 1950 1951 0 0";
  // Two paths for three cases: the case left out with null takes no term path.
  const std::string terms = path("ref.trm") + "\n" + path("case2.trm") + "\n";
  const std::string marked = "*Upper +G1\n-Lower -G1\n";
  // All three cases are echoed, the one left out included, while the closing message counts only
  // the 2 that took part.
  const std::string echo = CASE_HEAD + case_line(1, "reference case") +
                           case_line(2, "Impact of Colorado Pumping", PLUS) +
                           case_line(3, "Impact of Kansas Pumping", PLUS);
  const auto listing = [&](const std::vector<std::string>& names) {
    std::string s =
        " Read accounts from file " + path("accts.txt") + "\n acct             name gages\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::array<char, 64> b{};
      // A name and its gage id joined by a tab are one token: a point without gages.
      const int gages = names[k].find('\t') == std::string::npos ? 1 : 0;
      // Rebuilds the listing's columns: the name is padded or cut to exactly 16 characters, and
      // the line of 29 characters fits the buffer with room to spare.
      std::snprintf(b.data(), b.size(), " %4d %s %5d\n", static_cast<int>(k + 1),
                    pad(names[k], 16).substr(0, 16).c_str(), gages);
      s += b.data();
    }
    return s;
  };
  // The echo of a period that starts a year before the simulation: nskip is -22.
  std::string early = default_tail(1951);
  // The lengths 12 and 8 are those of the texts searched for and must change with them. If the
  // echo no longer held such a text, find would give npos and replace would throw.
  early.replace(early.find("bgnsim= 1950"), 12, "bgnsim= 1951");
  early.replace(early.find("skip  2 "), 8, "skip  -22 ");
  const std::string where = " of \"" + path("run.par") + "\")";
  const std::string wrote = "quelbrook: wrote " + path("report.htm") + ", ";

  struct row {
    std::string name;
    std::string par;
    std::string accts;
    int status;
    std::string out;
    std::vector<std::string> lines;  // lines_in_order of standard error
  };
  // Repeated warnings are shown once and then counted. The tabs in records 2 and 9 give one full
  // warning and "1 more" after the closing message; the unmarked names Mid and 7th do the same. In
  // the last row nskip is 1 + 1 + 24*(1950-1951) = -22.
  const row rows[] = {
      {"a whole run",
       par_file("v1.2", "n", good, ""),
       marked,
       0,
       echo + default_tail(1951) + listing({"*Upper", "-Lower"}),
       {wrote + "no term files, 2 cases\n"}},
      {"a whole run with term files",
       par_file("v1.2", "n", "1 1950 1950 1951 1 0", terms),
       marked,
       0,
       echo + default_tail(1951) + listing({"*Upper", "-Lower"}),
       {wrote + "2 term files, 2 cases\n"}},
      {"tabs in text records of the parameter file",
       par_file("v1\t2", "\tn", good, ""),
       marked,
       0,
       echo + default_tail(1951) + listing({"*Upper", "-Lower"}),
       {"quelbrook: warning: a tab in file \"" + path("run.par") +
            "\", line 2 (the version record): the record is read as text and only blanks at its "
            "end are dropped, so the tab is kept in it\n",
        wrote + "no term files, 2 cases\n",
        "quelbrook: warning: 1 more of the kind \"a tab in " + path("run.par") + "\"\n"}},
      {"names without a marker and a tab in the accounting-point file",
       par_file("v1.2", "n", good, ""),
       "*Upper\t+G1\nMid +G1\n7th +G1\n",
       0,
       echo + default_tail(1951) + listing({"*Upper\t+G1", "Mid", "7th"}),
       {"quelbrook: warning: a tab in file \"" + path("accts.txt") +
            "\", line 1 (accounting point 1): only blanks separate the name and the gage ids, so "
            "the tab is kept inside a token\n",
        "quelbrook: warning: accounting point 2 \"Mid\" (file \"" + path("accts.txt") +
            "\", line 2) begins with a letter: the first character of a name is a marker and never "
            "shown (* marks a mainstem point), so the report heads its column \"id\"\n",
        wrote + "no term files, 2 cases\n",
        "quelbrook: warning: 1 more of the kind \"a name without a marker\"\n"}},
      {"accounting period before the first step",
       par_file("v1.2", "n", "1 1951 1950 1951 0 0", ""),
       marked,
       2,
       echo + early + listing({"*Upper", "-Lower"}),
       {"quelbrook: error: value check failed: the accounting period starts before the first "
        "step the hydrograph files hold: nskip = 1 + nss + 24*(iyr0-bgnsim) = 1 + 1 + "
        "24*(1950-1951) is -22, and at least 1 record (the one at time 0) comes before the first "
        "step of the period; iyr0 1950 is before bgnsim 1951, the first year of the simulation "
        "(the period record, line 10" +
        where + " (in READSFI at "}},
  };
  for (const row& r : rows) {
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    put("run.par", r.par);
    put("accts.txt", r.accts);
    // Fifty records: nskip is 2 for the good period, and two years of 24 steps follow. The last
    // row gets the same files, so only its period can stop it.
    put_hydrograph(path("ref.hyd"), 1.0, 2 + 2 * NSTEPYEAR);
    put_hydrograph(path("case2.hyd"), 2.0, 2 + 2 * NSTEPYEAR);

    const run_result o = run_with({path("run.par")});
    EXPECT_EQ(o.status, r.status) << r.name << "\n" << o.err;
    EXPECT_EQ(o.out, r.out) << r.name;
    EXPECT_TRUE(lines_in_order(o.err, r.lines)) << r.name;
    // The closing message stands for a finished report, so it must appear exactly once on success
    // and not at all after a stop.
    EXPECT_EQ(occurrences(o.err, "quelbrook: wrote "), r.status == 0 ? 1u : 0u) << r.name;
  }
}

TEST_F(whole_run, hydrograph_messages_name_the_line_of_the_point) {
  put("run.par", "Title\nv1.2\n" + path("accts.txt") + "\n0\n" + path("ref.hyd") + "\n" +
                     path("report.htm") + "\nn\n1 1950 1950 1951 0 0\n");
  put("accts.txt", "*Upper +G1\n-Lower +NOPE\n");
  put_hydrograph(path("ref.hyd"), 1.0, 2 + 2 * NSTEPYEAR);
  const run_result o = run_with({path("run.par")});
  EXPECT_EQ(o.status, 1);
  // The search starts before the final newline and so finds the one that ends the line before;
  // what follows it is the last line of output.
  EXPECT_EQ(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1), " No match to gage +NOPE\n");
  EXPECT_NE(o.err.find(path("accts.txt") + ", line 2"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace quelbrook::driver
