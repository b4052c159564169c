//===- tests/hydrograph/readsfi_messages_test.cpp - What READSFI explains -===//
//
// The explanations READSFI gives on standard error after its fatal console
// lines, and its warnings about the file's times: they name the accounting
// point, its line, the file and what to do, and they change nothing else: the
// console text, the exit status and the volumes stay as they were.

#include "hydrograph/readsfi.h"

#include "records/diagnostics.h"
#include "records/run_context.h"
#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quelbrook::hydrograph::testing {
namespace {

// Pins the text READSFI puts on standard error beside its console lines. Each test writes a file,
// takes a call from the fixture with known point names and line numbers, runs it captured, and
// compares status, console and explanation apart from each other. Expected texts hold "@" and "%",
// which with_file fills in once the path is known. Fatal cases are kept to one cause, mostly by
// asking for no years, while the last test lets the run finish and compares its volumes exactly
// with year_volume.
constexpr double AF = CUFT_PER_ACFT;
// This is 15.21875 days, so 24 steps make exactly 365.25 days.
constexpr double HALF_MONTH = 365.25 / NSTEPYEAR;  ///< days of a step of 24 to the year

/// The volume of a single series at one point, step by step, as the
/// accounting forms it: steps first..first+23 of `steps`, each from the time
/// of the one before.
double year_volume(const std::vector<step_row>& steps, std::size_t first) {
  double sum = 0.0;
  for (std::size_t i = first; i < first + NSTEPYEAR; ++i) {
    const double fact = (steps[i].time - steps[i - 1].time) / AF;
    sum = sum + fact * steps[i].values[0];
  }
  // A point's volume starts at zero and the series' sum is added to it, and this repeats that last
  // addition.
  return 0.0 + sum;
}

class readsfi_messages : public ::testing::Test {
 protected:
  readsfi_messages() {
    // The lines are indexed by the number of the accounting point, from 1, like NAME and GAGE.
    origin_.file = "points.txt";
    origin_.line[1] = 4;
    origin_.line[2] = 9;
  }

  /// A call on case.hyd with points "North Fork" (line 4) and "*Lower" (line 9).
  [[nodiscard]] sfi_call call() const {
    sfi_call c;
    c.origin = origin_;
    c.FILE = file_;
    c.NACCT = 2;
    c.NAME(1) = "North Fork";
    c.NAME(2) = "*Lower";
    return c;
  }

  // The order of these members matters: file_ is formed from dir_, so the directory has to be
  // declared, and so made, first.
  scratch_dir dir_;
  std::string file_ = (dir_ / "case.hyd").string();
  gage_origin origin_;
};

TEST_F(readsfi_messages, a_gage_id_without_a_label_names_the_point_and_the_nearest_labels) {
  // This second line follows when an id was compared with the labels and none was equal. It is
  // left out where the id has no sign, since comparing labels would not help there.
  const std::string hint =
      "quelbrook: the label of a gage id (after its sign) must equal a series label byte for "
      "byte, letter case and blanks included; quelbrook-hyd labels % lists them\n";
  struct row {
    const char* what;
    std::vector<std::string> labels;
    int point;
    std::string gage;
    std::string explanation;  ///< the first line; "@" stands for the file
    bool hint = true;         ///< whether the line on comparing labels follows
  };
  // The ranking can be traced in the rows. For "-G3" the label "G 3" differs by a blank alone and
  // comes first, then "G1" and "G2", one letter away. For "+GAGE_0103" the labels ending 0101,
  // 0102 and 0104 are one character away and GAGE_0201 is two, so it falls outside the three
  // shown; the repeated GAGE_0101 is shown once but still counts among the 6 labels. In "MAIN AT
  // KELLER" the M stands where the sign should be, so what is left matches no label.
  const std::vector<row> rows = {
      {"letter case",
       {"North Fork", "SOUTH"},
       1,
       "+NORTH FORK",
       "the hydrograph file @ is sound: gage id \"+NORTH FORK\" of accounting point 1 \"North "
       "Fork\" (points.txt, line 4) matches none of its 2 series labels; nearest: \"North Fork\" "
       "(equal but for letter case or blanks)"},
      {"blanks, then by edit distance",
       {"G1", "G 3", "G2"},
       2,
       "-G3",
       "the hydrograph file @ is sound: gage id \"-G3\" of accounting point 2 \"*Lower\" "
       "(points.txt, line 9) matches none of its 3 series labels; nearest: \"G 3\" (equal but "
       "for letter case or blanks), \"G1\", \"G2\""},
      {"three at most, nearest first, repeats once",
       {"GAGE_0201", "GAGE_0101", "GAGE_0101", "GAGE_0102", "GAGE_0104", "XX"},
       1,
       "+GAGE_0103",
       "the hydrograph file @ is sound: gage id \"+GAGE_0103\" of accounting point 1 \"North "
       "Fork\" (points.txt, line 4) matches none of its 6 series labels; nearest: \"GAGE_0101\", "
       "\"GAGE_0102\", \"GAGE_0104\""},
      {"nothing near",
       {"G1", "G2"},
       1,
       "+NOPE",
       "the hydrograph file @ is sound: gage id \"+NOPE\" of accounting point 1 \"North Fork\" "
       "(points.txt, line 4) matches none of its 2 series labels; none is near it"},
      {"no series",
       {},
       2,
       "+G1",
       "the hydrograph file @ is sound: gage id \"+G1\" of accounting point 2 \"*Lower\" "
       "(points.txt, line 9) matches no label, for the file holds no series"},
      {"non-printing bytes quoted",
       {"G\t1"},
       1,
       "+G 1",
       "the hydrograph file @ is sound: gage id \"+G 1\" of accounting point 1 \"North Fork\" "
       "(points.txt, line 4) does not match the file's one series label; nearest: \"G\\t1\""},
      {"no sign",
       {"DRY FORK", "MAIN AT KELLER"},
       1,
       "MAIN AT KELLER",
       "the hydrograph file @ is sound: gage id \"MAIN AT KELLER\" of accounting point 1 \"North "
       "Fork\" (points.txt, line 4) has no sign: a gage id begins with + (its series added) or - "
       "(subtracted), then the series label, as in \"+MAIN AT KELLER\"",
       false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The file stops after the directory. That is enough, because the gage ids are matched before
    // a step record is read.
    write_file(file_, header(static_cast<std::int32_t>(r.labels.size())) + directory(r.labels));
    sfi_call c = call();
    c.NYEAR = 0;
    c.gages(r.point, {r.gage});
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    // The console shows the gage id as it was given, while the explanation adds the point, its
    // line and the nearest labels.
    EXPECT_EQ(o.out, with_file(" Error reading file @\n No match to gage " + r.gage + "\n", file_));
    EXPECT_EQ(o.err, with_file("quelbrook: " + r.explanation + "\n" + (r.hint ? hint : ""), file_));
  }
}

TEST_F(readsfi_messages, what_is_unknown_is_left_out_and_the_hint_quotes_the_path) {
  const std::string file = (dir_ / "my case's.hyd").string();
  write_file(file, header(1) + directory({"A"}));
  // This call is made directly and not by the fixture, so it has no point name and no origin; the
  // message then says "accounting point 1" and nothing more about it.
  sfi_call c;
  c.FILE = file;
  c.NYEAR = 0;
  c.gages(1, {"+B"});
  const run_result o = c.run_captured();
  EXPECT_EQ(o.status, 1);
  // The path holds a blank and an apostrophe. The first line of the message shows it plainly, but
  // the command in the hint needs it as one word of a command line.
  const std::string quoted = records::command_word(file);
  EXPECT_EQ(o.err, "quelbrook: the hydrograph file " + file +
                       " is sound: gage id \"+B\" of accounting point 1 does not match the file's "
                       "one series label; none is near it\n"
                       "quelbrook: the label of a gage id (after its sign) must equal a series "
                       "label byte for byte, letter case and blanks included; quelbrook-hyd "
                       "labels " +
                       quoted + " lists them\n");
}

TEST_F(readsfi_messages, refusals_of_the_file_say_why) {
  // The path joined to the current folder, as the system joins it (with its
  // own separators).
  const std::string absolute =
      std::filesystem::absolute("no-such-dir/none.hyd").make_preferred().string();
  struct row {
    const char* what;
    std::string path;  ///< as given; "" for case.hyd
    std::string bytes;
    std::vector<std::string> gages;
    std::string console;
    std::string err;  ///< "@" stands for the path as given
  };
  // The two refused counts need no directory in the file, since the count is tested before the
  // directory is read. In the last row slot 1 is empty and passed over, and "#A" in slot 2 finds
  // the label "A", so the sign is what is refused; an id matching no label would get the other
  // message.
  const std::vector<row> rows = {
      {"no such file",
       "no-such-dir/none.hyd",
       "",
       {},
       " Cannot open file @\n",
       "quelbrook: cannot open the hydrograph file " + absolute + ": No such file or directory\n"},
      {"a directory",
       dir_.path().string(),
       "",
       {},
       " Cannot open file @\n",
       "quelbrook: cannot open the hydrograph file @: Is a directory\n"},
      {"too many series",
       "",
       header(MXHYD + 1),
       {},
       " Too many HYDMOD items  257\n",
       "quelbrook: @ holds 257 series; a hydrograph file may hold at most 256\n"},
      {"count of -2147483648",
       "",
       header(INT32_MIN),
       {},
       " Too many HYDMOD items  2147483648\n",
       "quelbrook: @ holds 2,147,483,648 series; a hydrograph file may hold at most 256\n"},
      {"sign",
       "",
       header(1) + directory({"A"}),
       {"", "#A"},
       " Invalid gage type #A\n",
       "quelbrook: a gage id begins with + (its series added) or - (subtracted): gage id \"#A\" "
       "of accounting point 1 \"North Fork\" (points.txt, line 4) begins with \"#\"\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = r.path.empty() ? file_ : r.path;
    // A row with a path of its own names something that must not be written: a file that does not
    // exist, or the scratch directory.
    if (r.path.empty()) write_file(path, r.bytes);
    sfi_call c = call();
    c.FILE = path;
    c.NYEAR = 0;
    c.gages(1, std::vector<std::string_view>(r.gages.begin(), r.gages.end()));
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, with_file(r.console, path));
    EXPECT_EQ(o.err, with_file(r.err, path));
  }
}

// A step record the year loop cannot read: the record counted in the file,
// its accounting year and step, and what is wrong with it; the years before
// it keep their volumes.
TEST_F(readsfi_messages, a_step_record_the_year_loop_cannot_read_is_named) {
  const std::string lead = header(2) + directory({"A", "B"});
  std::string years;  // passed over: one record; then 52 years of 24
  // One record is passed over and 52 x 24 = 1,248 follow, which gives the 1,249 of the message.
  for (int i = 0; i <= 52 * NSTEPYEAR; ++i) years += step(AF * i, {1.0, 2.0});
  const std::size_t record = step(0.0, {1.0, 2.0}).size();
  // 1,233 whole records are kept. Record 1 is passed over and years 1 to 51 take records 2 to
  // 1,225, so record 1,234 is step 9 of year 52. As the bytes end just where that record would
  // begin, their count is also its offset in the file.
  const std::string at_1234 = lead + years.substr(0, 1233 * record);
  struct row {
    const char* what;
    std::string bytes;
    std::string err;  ///< "@" stands for the file
    int last_year;    ///< the last year with its volume
  };
  // With two series a step needs 8 x (1 + 2) = 24 bytes. The short records hold a time and one
  // value, 16 bytes, and their framing is intact, so what fails is the number of values and not
  // the end of the file.
  const std::vector<row> rows = {
      {"the file ends", at_1234,
       "quelbrook: step record 1,234 (accounting year 52 of the run, step 9 of its 24) of @ is "
       "not there: the file ends after 1,233 step records; the run reads 1,249 (1 passed over, "
       "then 24 for each of 52 accounting years)\n",
       51},
      {"a record short of a value", at_1234 + framed(le64(AF) + le64(1.0)),
       "quelbrook: step record 1,234 (accounting year 52 of the run, step 9 of its 24) of @ "
       "cannot be read: the record holds 16 bytes, the read needs 24 (at byte offset " +
           std::to_string(at_1234.size()) + ")\n",
       51},
      {"the first step", lead + step(0.0, {1.0, 2.0}) + step(AF, {1.0}),
       "quelbrook: step record 2 (accounting year 1 of the run, step 1 of its 24) of @ cannot be "
       "read: the record holds 16 bytes, the read needs 24 (at byte offset " +
           std::to_string(lead.size() + record) + ")\n",
       0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file(file_, r.bytes);
    sfi_call c = call();
    c.NACCT = 1;
    c.NYEAR = 52;
    c.gages(1, {"+B"});
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, with_file(" Error reading file @\n", file_));
    EXPECT_NE(o.err.find(with_file(r.err, file_)), std::string::npos) << o.err;
    // Series B flows at 2 for 24 steps of one acre-foot per unit, hence 48. Each year's volume has
    // to be stored before the next year is read, or the failure in year 52 would lose the earlier
    // ones. With last_year 0 nothing is checked.
    for (int y = 1; y <= r.last_year; ++y) ASSERT_EQ(c.VOLM(1, y), 48.0) << "year " << y;
  }
}

// A failure while passing over the leading records is the error report's;
// it says which record it was reading.
TEST_F(readsfi_messages, a_passed_over_record_that_fails_is_named_in_the_error_report) {
  const std::string lead = header(1) + directory({"A"});
  const std::string unframed_lead =
      le32(1) + le32(4) + "TIME" + std::string(text<LENLABEL>("A").view());
  // The positive count in the unframed lead goes with 4-byte values, so a step of one series is 8
  // bytes, and the cut row keeps 5 bytes of its second step.
  const std::string unframed_step = std::string(le32f(1.0F)) + le32f(2.0F);
  struct row {
    const char* what;
    std::string bytes;
    std::string err;
  };
  // Each file holds fewer than three whole records. The 7 bytes in the first row are too few for
  // the 8-byte time, and the second row ends exactly on a record border, so the failing record
  // there is the third.
  const std::vector<row> rows = {
      {"framed, cut in the second", lead + step(1.0, {1.0}) + framed("1234567"),
       "quelbrook: while reading step record 2, one of the 3 passed over before the first "
       "accounting year\n"},
      {"framed, the file ends", lead + step(1.0, {1.0}) + step(2.0, {1.0}),
       "quelbrook: while reading step record 3, one of the 3 passed over before the first "
       "accounting year\n"},
      {"unframed, cut in the second", unframed_lead + unframed_step + unframed_step.substr(0, 5),
       "quelbrook: while reading step record 2, one of the 3 passed over before the first "
       "accounting year\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file(file_, r.bytes);
    sfi_call c = call();
    c.NSKIP = 3;
    // With no years to read, the failure can come from the passing over alone.
    c.NYEAR = 0;
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("quelbrook: error: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(r.err), std::string::npos) << o.err;
  }
}

// Times that look wrong are warned of, once per kind and file, and the
// volumes are formed from them all the same.
TEST_F(readsfi_messages, times_that_look_wrong_are_warned_of_and_read_as_they_are) {
  const std::string rest =
      " calendar years: an accounting year is 24 steps of the file, a year only for steps of "
      "about half a month (a file of monthly steps read 24 steps at a time puts two calendar "
      "years into each accounting year)\n";
  struct row {
    const char* what;
    std::int32_t itmuni;
    double dt;                  ///< step length in the file's unit
    std::vector<double> times;  ///< or these times, from record 2 on (record 1 at 0)
    std::string err;            ///< all of standard error; "@" stands for the file
  };
  // A year is judged by the span of its 24 steps in the file's unit. Steps of 30.4375 days give
  // 730.5 days, about 2 years; daily steps in seconds give 24 days, and 24 / 365.25 is about
  // 0.0657. Spans of 360 and 369.9 days pass and 359 does not. In the last row both years span 365
  // days, so only the single steps are warned of: 30 to 20, then 20 again, and in year 2 from 395
  // to 380, which is counted as one more.
  const std::vector<row> rows = {
      {"half-monthly days", 4, HALF_MONTH, {}, ""},
      {"monthly days",
       4,
       2 * HALF_MONTH,
       {},
       "quelbrook: warning: accounting year 1 of the run spans 730.5 days in @ (time 0 to "
       "730.5), about 2" +
           rest +
           "quelbrook: warning: 1 more of the kind \"accounting years not one year long in "
           "@\"\n"},
      {"360 days is a year", 4, 15.0, {}, ""},
      {"369.9 days is a year", 4, 369.9 / NSTEPYEAR, {}, ""},
      {"359 days is not",
       4,
       359.0 / NSTEPYEAR,
       {},
       "quelbrook: warning: accounting year 1 of the run spans 359 days in @ (time 0 to 359), "
       "about 0.983" +
           rest +
           "quelbrook: warning: 1 more of the kind \"accounting years not one year long in "
           "@\"\n"},
      {"half-monthly seconds", 1, HALF_MONTH * 86400.0, {}, ""},
      {"daily seconds",
       1,
       86400.0,
       {},
       "quelbrook: warning: accounting year 1 of the run spans 2,073,600 seconds (24 days) in @ "
       "(time 0 to 2,073,600), about 0.0657" +
           rest +
           "quelbrook: warning: 1 more of the kind \"accounting years not one year long in "
           "@\"\n"},
      {"half-monthly minutes", 2, HALF_MONTH * 1440.0, {}, ""},
      {"half-monthly hours", 3, HALF_MONTH * 24.0, {}, ""},
      {"years of 24 steps", 5, 1.0 / NSTEPYEAR, {}, ""},
      {"a year a step",
       5,
       1.0,
       {},
       "quelbrook: warning: accounting year 1 of the run spans 24 years (8,766 days) in @ (time "
       "0 to 24), about 24" +
           rest +
           "quelbrook: warning: 1 more of the kind \"accounting years not one year long in "
           "@\"\n"},
      {"no unit: no check", 0, 1e6, {}, ""},
      {"unknown unit: no check", 7, 1e6, {}, ""},
      {"backwards and of no length",
       4,
       0.0,
       {15,  30,  20,  20,  45,  60,  75,  90,  105, 120, 135, 150, 165, 180, 195, 210,
        225, 240, 255, 270, 285, 300, 315, 365, 380, 395, 380, 425, 440, 455, 470, 485,
        500, 515, 530, 545, 560, 575, 590, 605, 620, 635, 650, 665, 680, 695, 710, 730},
       "quelbrook: warning: time goes backwards in @ at step record 4 (accounting year 1 of the "
       "run, step 3 of its 24), from 30 to 20: the step's flows enter the year's volumes with "
       "their sign reversed\n"
       "quelbrook: warning: step record 5 (accounting year 1 of the run, step 4 of its 24) of @ "
       "has the time of the step before it, 20: a step of no length adds no volume\n"
       "quelbrook: warning: 1 more of the kind \"time going backwards in @\"\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hyd_description d;
    d.itmuni = r.itmuni;
    d.labels = {"Q"};
    // The passed-over record has a flow of 1000, far from the others, so its flow would show in
    // the volume if it were summed. The later flows differ from step to step, so a step left out
    // or taken twice would show as well.
    d.steps.push_back({0.0, {1000.0}});
    if (r.times.empty()) {
      for (int i = 1; i <= 2 * NSTEPYEAR; ++i) d.steps.push_back({r.dt * i, {2.0 + i}});
    } else {
      for (std::size_t i = 0; i < r.times.size(); ++i) {
        d.steps.push_back({r.times[i], {2.0 + static_cast<double>(i)}});
      }
    }
    write_hydrograph(file_, d);
    sfi_call c = call();
    c.NACCT = 1;
    c.NYEAR = 2;
    c.gages(1, {"+Q"});
    // The first warning of a kind is written in full and further ones are only counted. The flush
    // writes those counts, so it has to run inside the capture for the "1 more" lines to be part
    // of the compared text.
    const run_result o = quelbrook::testing::run_captured(c.ctx(), [&] {
      c.run();
      records::flush_warnings(c.ctx());
    });
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(o.ended);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, with_file(r.err, file_));
    EXPECT_EQ(c.VOLM(1, 1), year_volume(d.steps, 1));
    // Year 2 begins at record index 25, and its first step is measured from record 24, the last of
    // year 1.
    EXPECT_EQ(c.VOLM(1, 2), year_volume(d.steps, 1 + NSTEPYEAR));
  }
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
