//===- tests/hydrograph/readsfi_test.cpp - Header, matching and volumes ---===//
//
// READSFI on small hydrograph files written at test time. Most files use
// steps of 43560 time units, so that a step's volume in acre-feet is its flow
// and the expected volumes can be read off the flows.

#include "hydrograph/readsfi.h"

#include "records/diagnostics.h"
#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quelbrook::hydrograph::testing {
namespace {

// Runs READSFI from the file's header through to the volumes and pins each way it can end. The
// fixture keeps one scratch file and one call: file() writes a described file, raw() writes plain
// bytes, and both point the call at it. Status 1 stands for READSFI's own messages, status 2 for
// the error report, and 0 for a normal return. In the volume tests the records passed over supply
// the start time of the first step, and powers of two, sentinel values or a second calculation
// show which series and cells were used.
constexpr double AF = CUFT_PER_ACFT;  // a step of this length turns flow into acre-feet

class readsfi : public ::testing::Test {
 protected:
  /// Writes the described file as case.hyd and points FILE at it.
  void file(const hyd_description& d) {
    write_hydrograph(path_, d);
    call_.FILE = path_.string();
  }
  void raw(std::string_view bytes) {
    write_file(path_, bytes);
    call_.FILE = path_.string();
  }
  [[nodiscard]] std::string name() const { return path_.string(); }

  scratch_dir dir_;
  // This is built from dir_, which therefore has to be declared before it.
  std::filesystem::path path_ = dir_ / "case.hyd";
  // One call serves a whole test, so gage ids, counts and volumes stay from one run to the next
  // unless the test sets them again.
  sfi_call call_;
};

// Every condition the header and the matching test for: console text, exit
// status and the explanation on standard error.
TEST_F(readsfi, header_and_matching_failures_end_the_run_with_their_message) {
  const std::string hdr2 = header(2);
  const std::string dir_ab = directory({"A", "B"});
  gage_origin origin;
  origin.file = "points.txt";
  origin.line[1] = 7;
  const std::string point = "accounting point 1 \"North Fork\" (points.txt, line 7)";
  // The lambdas leave "@" and "%" in their text; with_file fills them in when the rows are run,
  // together with those in the console lines.
  const auto no_match = [&](std::string_view gage) {
    return "quelbrook: the hydrograph file @ is sound: gage id \"" + std::string(gage) + "\" of " +
           point +
           " matches none of its 2 series labels; none is near it\n"
           "quelbrook: the label of a gage id (after its sign) must equal a series label byte for "
           "byte, letter case and blanks included; quelbrook-hyd labels % lists them\n";
  };
  const auto bad_sign = [&](std::string_view gage) {
    return "quelbrook: a gage id begins with + (its series added) or - (subtracted): gage id \"" +
           std::string(gage) + "\" of " + point + " begins with \"" + std::string(1, gage[0]) +
           "\"\n";
  };
  struct row {
    const char* what;
    std::string bytes;
    std::vector<std::string_view> gages;
    std::string console;  // "@" stands for the file name
    std::string err = "";
  };
  // The sizes follow from the frame: 4 bytes of length, the data, 4 bytes of length. The header
  // has 8 data bytes, so the directory starts at offset 16; cut to 10 bytes, the header has 6 of
  // its 8. The directory of two labels needs 4 + 2 x 20 = 44 bytes. Where a length is far too
  // large, the file is said to end after 12 or 48 bytes, which is the data and the trailing length
  // together. "xC" is refused for its label and "*B" for its sign, so the label is looked up
  // first.
  const std::vector<row> rows = {
      {"empty file",
       "",
       {},
       " Cannot read count @\n",
       "quelbrook: @: header: the file ends before it (at byte offset 0)\n"},
      {"header holds N alone",
       framed(le32(2)),
       {},
       " Cannot read count @\n",
       "quelbrook: @: header: the record holds 4 bytes, the read needs 8 (at byte offset 0)\n"},
      {"header cut inside its data",
       hdr2.substr(0, 10),
       {},
       " Cannot read count @\n",
       "quelbrook: @: header: the record announces 8 bytes, the file ends after 6 (at byte offset "
       "0)\n"},
      {"header without trailing length",
       hdr2.substr(0, 12),
       {},
       " Cannot read count @\n",
       "quelbrook: @: header: the file ends inside the trailing length of a record, 0 of 4 bytes "
       "present (at byte offset 0)\n"},
      {"header length far beyond the file",
       framed(le32(2) + le32(4), 0xFFFFFFF0U, 0xFFFFFFF0U),
       {},
       " Cannot read count @\n",
       "quelbrook: @: header: the record announces 4294967280 bytes, the file ends after 12 (at "
       "byte offset 0)\n"},
      {"a text file",
       "\"*North Fork\" +A\r\n\"*South Fork\" +B\r\n",
       {},
       " Cannot read count @\n",
       "quelbrook: @: not a hydrograph file but a text file, whose first line is "
       "\"\\\"*North Fork\\\" +A\"; a hydrograph file is the binary file of step records that "
       "the groundwater model writes (or quelbrook-hyd from-csv makes from a CSV table)\n"},
      {"N of 257",
       header(257) + directory(std::vector<std::string>(257, "A")),
       {},
       " Too many HYDMOD items  257\n",
       "quelbrook: @ holds 257 series; a hydrograph file may hold at most 256\n"},
      {"no directory record",
       hdr2,
       {},
       " Cannot read directory @\n",
       "quelbrook: @: directory: the file ends before it (at byte offset 16)\n"},
      {"directory one byte short",
       hdr2 + framed(le32(0) + std::string(39, 'A')),
       {},
       " Cannot read directory @\n",
       "quelbrook: @: directory: the record holds 43 bytes, the read needs 44 (at byte offset "
       "16)\n"},
      {"directory of the leading field alone",
       hdr2 + framed(le32(0)),
       {},
       " Cannot read directory @\n",
       "quelbrook: @: directory: the record holds 4 bytes, the read needs 44 (at byte offset "
       "16)\n"},
      {"directory cut by the end of the file",
       hdr2 + dir_ab.substr(0, dir_ab.size() - 2),
       {},
       " Cannot read directory @\n",
       "quelbrook: @: directory: the file ends inside the trailing length of a record, 2 of 4 "
       "bytes present (at byte offset 16)\n"},
      {"directory length far beyond the file",
       hdr2 + framed(le32(0) + std::string(40, 'A'), 0x7FFFFFFFU, 0x7FFFFFFFU),
       {},
       " Cannot read directory @\n",
       "quelbrook: @: directory: the record announces 2147483647 bytes, the file ends after 48 (at "
       "byte offset 16)\n"},
      {"gage matching no label",
       hdr2 + dir_ab,
       {"+A", "+C"},
       " Error reading file @\n No match to gage +C\n",
       no_match("+C")},
      {"label matched, no sign", hdr2 + dir_ab, {"*B"}, " Invalid gage type *B\n", bad_sign("*B")},
      {"no sign and no label",
       hdr2 + dir_ab,
       {"xC"},
       " Error reading file @\n No match to gage xC\n",
       no_match("xC")},
      {"first failing slot stops the run",
       hdr2 + dir_ab,
       {"+A", "=A", "+C"},
       " Invalid gage type =A\n",
       bad_sign("=A")},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    sfi_call c;
    c.origin = origin;
    write_file(path_, r.bytes);
    c.FILE = name();
    c.gages(1, r.gages);
    c.NAME(1) = "North Fork";
    // No step records are written in these files, and with no years the run would not ask for
    // those of an accounting year.
    c.NYEAR = 0;
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, with_file(r.console, name()));
    EXPECT_EQ(o.err, with_file(r.err, name()));
  }
}

TEST_F(readsfi, missing_file_or_directory_cannot_be_opened) {
  // A directory exists, yet it gets the same console line as a missing file.
  for (const std::string& p : {(dir_ / "none.hyd").string(), dir_.path().string()}) {
    sfi_call c;
    c.FILE = p;
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, " Cannot open file " + p + "\n");
  }
}

TEST_F(readsfi, count_of_256_is_accepted_257_refused) {
  hyd_description d;
  for (int k = 1; k <= MXHYD; ++k) d.labels.push_back(std::string("S").append(std::to_string(k)));
  std::vector<double> q(MXHYD, 0.0);
  // Only series 256 has a flow, so 24 x 2 = 48 can come from no other series.
  q.back() = 2.0;
  d.steps = constant_steps(1 + NSTEPYEAR, 0.0, AF, q);
  file(d);
  call_.gages(1, {"+S256"});
  call_.run();
  EXPECT_EQ(call_.VOLM(1, 1), 48.0);

  // A header alone is enough, because the count is refused before the directory is looked for.
  raw(header(MXHYD + 1));
  EXPECT_EQ(call_.run_captured().out, " Too many HYDMOD items  257\n");
}

TEST_F(readsfi, count_of_zero_reads_the_leading_field_alone) {
  {
    const std::int32_t n = 0;
    // With no series the directory still has its leading 4-byte field, and each step is a record
    // of its time alone.
    std::string bytes = header(n) + framed(le32(0));
    for (int i = 0; i <= NSTEPYEAR; ++i) bytes += step(AF * i, {});
    raw(bytes);
    sfi_call empty;
    empty.FILE = name();
    empty.NACCT = 2;
    // The -1 shows what is written: the points up to NACCT get 0, though they have no gages, and
    // point 3 keeps its -1.
    empty.VOLM.fill(-1.0);
    empty.run();
    EXPECT_EQ(empty.VOLM(1, 1), 0.0);
    EXPECT_EQ(empty.VOLM(2, 1), 0.0);
    EXPECT_EQ(empty.VOLM(3, 1), -1.0);

    sfi_call named;
    named.FILE = name();
    // The empty first slot is passed over, so "-A" in the second is the id that fails.
    named.gages(1, {"", "-A"});
    EXPECT_EQ(named.run_captured().out,
              " Error reading file " + name() + "\n No match to gage -A\n");
  }
}

TEST_F(readsfi, labels_compare_byte_for_byte_and_the_highest_equal_one_wins) {
  hyd_description d;
  d.labels = {"X", "X", "Y", "", " Z"};
  // The flows are powers of two, so each volume tells which series was used. "+X" gives 2 x 24
  // from the second X; the sum of both would be 3 x 24.
  d.steps = constant_steps(1 + NSTEPYEAR, 0.0, AF, {1.0, 2.0, 4.0, 8.0, 16.0});
  file(d);
  call_.NACCT = 3;
  call_.gages(1, {"+X"});
  call_.gages(2, {"+"});  // the sign and 20 blanks: the blank label
  call_.gages(3, {"+ Z"});
  call_.run();
  EXPECT_EQ(call_.VOLM(1, 1), 2.0 * 24);
  EXPECT_EQ(call_.VOLM(2, 1), 8.0 * 24);
  EXPECT_EQ(call_.VOLM(3, 1), 16.0 * 24);

  // Equal labels apart from each other, and labels in no order: still the
  // highest equal one.
  d.labels = {"X", "Y", "X", "A", "Y", "X", "B"};
  d.steps = constant_steps(1 + NSTEPYEAR, 0.0, AF, {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0});
  file(d);
  call_.gages(1, {"+X"});
  call_.gages(2, {"+Y"});
  call_.gages(3, {"+B"});
  call_.run();
  EXPECT_EQ(call_.VOLM(1, 1), 32.0 * 24);
  EXPECT_EQ(call_.VOLM(2, 1), 16.0 * 24);
  EXPECT_EQ(call_.VOLM(3, 1), 64.0 * 24);

  // Each id misses by letter case, by a leading blank, by a letter not in the file or by a tab.
  // The tab is not a blank, so it is part of the label and stays in the message.
  for (const std::string_view gage : {"+x", "+ X", "+Z", "+X\t", "+y"}) {
    SCOPED_TRACE(gage);
    sfi_call c;
    c.FILE = name();
    c.gages(1, {gage});
    const run_result o = c.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, " Error reading file " + name() + "\n No match to gage " +
                         std::string(gage.substr(0, gage.find_last_not_of(' ') + 1)) + "\n");
  }
}

TEST_F(readsfi, accounting_points_add_and_subtract_their_series) {
  // Two passed-over steps of large flows, then two years: A, B, C flow 2, 0.5
  // and -3 in year 1 and twice that in year 2.
  hyd_description d;
  d.labels = {"A", "B", "C"};
  // The two records stand at -AF and 0. The second gives year 1 its start time, and their flows of
  // 1000 must not reach a volume.
  d.steps = constant_steps(2, -2 * AF, AF, {1000.0, 1000.0, 1000.0});
  for (const step_row& r : constant_steps(NSTEPYEAR, 0.0, AF, {2.0, 0.5, -3.0}))
    d.steps.push_back(r);
  // The second year starts at 24 x AF, where the first one ended, so its first step also has the
  // length AF.
  for (const step_row& r : constant_steps(NSTEPYEAR, NSTEPYEAR * AF, AF, {4.0, 1.0, -6.0})) {
    d.steps.push_back(r);
  }
  file(d);
  call_.NSKIP = 2;
  call_.NYEAR = 2;
  call_.NACCT = 8;
  call_.gages(1, {"+A"});
  call_.gages(2, {"+A", "-A"});
  call_.gages(3, {"+A", "-B"});
  call_.gages(4, {"+C"});
  call_.gages(5, {"-C"});
  call_.gages(6, {});
  call_.gages(7, {"+A", "+A"});
  // Empty slots between ids are passed over and do not end the list: B gives 12 and C gives -72,
  // together -60.
  call_.gages(8, {"", "+B", "", "", "+C"});
  // Cells outside the years and points asked for must keep this value, which the loop and the last
  // check look at in year 3 and point 9.
  call_.VOLM.fill(-7.0);
  call_.run();
  const double year1[] = {48.0, 0.0, 36.0, -72.0, 72.0, 0.0, 96.0, -60.0};
  for (int I = 1; I <= 8; ++I) {
    EXPECT_EQ(call_.VOLM(I, 1), year1[I - 1]) << "point " << I;
    EXPECT_EQ(call_.VOLM(I, 2), 2 * year1[I - 1]) << "point " << I;
    EXPECT_EQ(call_.VOLM(I, 3), -7.0) << "point " << I;
  }
  EXPECT_EQ(call_.VOLM(9, 1), -7.0);
}

// Steps of 21780 and 87120 time units alternate: half and twice an acre-foot per unit flow.
TEST_F(readsfi, csv_described_file_with_labels_holding_blanks) {
  write_csv_hydrograph(path_,
                       "# itmuni 1\n"
                       "time,NORTH FORK,SOUTH FORK\n"
                       "0,999,999\n"
                       "21780,4,-1.5\n"
                       "108900,4,-1.5\n"
                       "130680,4,-1.5\n"
                       "217800,4,-1.5\n"
                       "239580,4,-1.5\n"
                       "326700,4,-1.5\n"
                       "348480,4,-1.5\n"
                       "435600,4,-1.5\n"
                       "457380,4,-1.5\n"
                       "544500,4,-1.5\n"
                       "566280,4,-1.5\n"
                       "653400,4,-1.5\n"
                       "675180,4,-1.5\n"
                       "762300,4,-1.5\n"
                       "784080,4,-1.5\n"
                       "871200,4,-1.5\n"
                       "892980,4,-1.5\n"
                       "980100,4,-1.5\n"
                       "1001880,4,-1.5\n"
                       "1089000,4,-1.5\n"
                       "1110780,4,-1.5\n"
                       "1197900,4,-1.5\n"
                       "1219680,4,-1.5\n"
                       "1306800,4,-1.5\n");
  call_.FILE = name();
  call_.gages(1, {"+NORTH FORK", "-SOUTH FORK"});
  call_.run();
  // Twelve steps give half an acre-foot per unit of flow and twelve give two: 12 x 10 = 120 for
  // the north fork. Subtracting the negative south fork adds 12 x 3.75 = 45, so the volume is 165.
  // The first row, with its flows of 999, is passed over.
  EXPECT_EQ(call_.VOLM(1, 1), 12 * (4.0 * 0.5 + 4.0 * 2.0) + 12 * (1.5 * 0.5 + 1.5 * 2.0));
}

TEST_F(readsfi, each_step_uses_its_own_elapsed_time) {
  hyd_description d;
  d.labels = {"Q"};
  double t = 1000.0;
  d.steps.push_back({t, {99.0}});
  for (int i = 1; i <= NSTEPYEAR; ++i) {
    // No two steps have the same length, so using one length for the whole file would give a wrong
    // volume.
    t += 37.5 * i * i;
    d.steps.push_back({t, {3.0}});
  }
  file(d);
  call_.gages(1, {"+Q"});
  call_.run();
  // At a constant flow the step lengths add up to the whole span, 37.5 x 4,900 = 183,750 time
  // units. The reader adds 24 rounded products and this line forms a single one, so the comparison
  // allows for the last digits.
  EXPECT_DOUBLE_EQ(call_.VOLM(1, 1), 3.0 * (t - 1000.0) / AF);
}

TEST_F(readsfi, times_that_do_not_increase_give_zero_or_negative_volumes) {
  hyd_description d;
  d.labels = {"Q"};
  d.steps = constant_steps(1 + NSTEPYEAR, 0.0, -AF, {2.0});
  // Step 5 now adds nothing and step 6 runs over two lengths, so the whole span stays at 24 x -AF
  // and the volume at -48.
  d.steps[5].time = d.steps[4].time;  // one step of no length
  file(d);
  call_.gages(1, {"+Q"});
  call_.run();
  // One step of no length; the step after it spans two.
  EXPECT_EQ(call_.VOLM(1, 1), -2.0 * 24);
}

TEST_F(readsfi, file_of_exact_length_is_read_one_record_fewer_is_not) {
  hyd_description d;
  d.labels = {"A"};
  // This is 3 records passed over and two years of 24, 51 in all, with nothing after the last one
  // needed.
  d.steps = constant_steps(3 + 2 * NSTEPYEAR, 0.0, AF, {1.0});
  file(d);
  call_.NSKIP = 3;
  call_.NYEAR = 2;
  call_.gages(1, {"+A"});
  EXPECT_EQ(call_.run_captured().status, 0);
  EXPECT_EQ(call_.VOLM(1, 2), 24.0);

  d.steps.pop_back();
  file(d);
  // The first run left 24 in the volumes. Clearing them shows that the 24 checked below was stored
  // by the failing run before it reached year 2.
  call_.VOLM.fill(0.0);
  const run_result o = call_.run_captured();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, " Error reading file " + name() + "\n");
  EXPECT_EQ(call_.VOLM(1, 1), 24.0);
}

TEST_F(readsfi, step_record_short_of_one_value_fails_in_the_year_loop) {
  // The lead ends with a good record at time 0, which is passed over, so the record added after it
  // is the first one the year loop reads.
  const std::string lead = header(2) + directory({"A", "B"}) + step(0.0, {1.0, 1.0});
  const std::string full = step(AF, {1.0, 1.0});
  // A step of two series needs 24 data bytes. The records here have one of the 4 bytes of their
  // trailing length, 23 data bytes, the time alone, or a length far beyond the file. No gage id is
  // set, so the values are required even when no point uses them.
  for (const std::string& bad :
       {full.substr(0, full.size() - 3),           // trailing length cut
        framed(le64(AF) + le64(1.0) + "1234567"),  // 8 + 8N - 1 bytes
        framed(le64(AF)), framed(le64(AF) + le64(1.0) + le64(1.0), 0xFFFFFFF0U, 0xFFFFFFF0U)}) {
    raw(lead + bad);
    const run_result o = call_.run_captured();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, " Error reading file " + name() + "\n");
  }
  // A longer record is accepted and its surplus passed over.
  std::string bytes = lead;
  // Each record holds 27 bytes, three more than needed. If the surplus were not passed over, the
  // next record would be read from the wrong place.
  for (int i = 1; i <= NSTEPYEAR; ++i)
    bytes += framed(le64(AF * i) + le64(1.0) + le64(2.0) + "xyz");
  raw(bytes);
  call_.gages(1, {"+B"});
  call_.run();
  EXPECT_EQ(call_.VOLM(1, 1), 48.0);
}

TEST_F(readsfi, no_years_reads_no_step_and_writes_no_volume) {
  hyd_description d;
  d.labels = {"A"};
  d.steps = constant_steps(2, 0.0, AF, {1.0});
  file(d);
  call_.gages(1, {"+A"});
  call_.VOLM.fill(5.0);
  call_.NYEAR = 0;
  // The file has two records, so passing over 2 uses it up and must still succeed. Counts of 0 and
  // -4 pass over none, and with no years the missing start time does not matter.
  for (const int nskip : {2, 0, -4}) {
    call_.NSKIP = nskip;
    EXPECT_EQ(call_.run_captured().status, 0);
  }
  EXPECT_EQ(call_.VOLM(1, 1), 5.0);
}

// The record layer's error report (status 2) for what READSFI does not test itself.
TEST_F(readsfi, unchecked_failures_end_with_the_error_report) {
  hyd_description d;
  d.labels = {"A"};
  d.steps = constant_steps(2, 0.0, AF, {1.0});
  file(d);
  struct row {
    const char* what;
    int nskip;
    int nyear;
    std::string report;
  };
  // T gets its value from the passed-over records, so with none of them the first step has no
  // start time; a negative count is the same case. In the third row the file has two records and
  // the third is asked for.
  const std::vector<row> rows = {
      {"no start time for the first step", 0, 1,
       "value check failed: variable T is used before it has been given a value (in READSFI"},
      {"negative count passed over", -2, 1, "variable T is used before"},
      {"file ends while passing over", 3, 0, "end of file, file \"" + name() + "\" (in READSFI"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    call_.NSKIP = r.nskip;
    call_.NYEAR = r.nyear;
    const run_result o = call_.run_captured();
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(r.report), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("READSFI at hydrograph/readsfi.cpp:"), std::string::npos) << o.err;
  }

  // A passed-over record too short for its time, or announcing more bytes than the file holds.
  for (const std::string& bad :
       {framed("1234567"), framed(le64(1.0) + le64(1.0), 0x7FFFFFFFU, 0x7FFFFFFFU)}) {
    raw(header(1) + directory({"A"}) + bad + step(1.0, {1.0}));
    call_.NSKIP = 1;
    call_.NYEAR = 0;
    const run_result o = call_.run_captured();
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("record too short for the fields read"), std::string::npos) << o.err;
  }
}

// A file cut shorter by another process while READSFI sums its steps (which
// it reads where they lie in the file's mapped window) ends the run with the
// error report, or with READSFI's own message where the cut came between
// windows, or not at all where it came after the reading; never in a fault.
TEST_F(readsfi, a_file_cut_while_its_steps_are_summed_ends_the_run_never_a_fault) {
  constexpr int ROUNDS = 24;
  // Both ways of summing: 200 series of which a term uses two (the used
  // series alone are summed), and 12 all used (all of them are summed).
  const auto described = [](int series) {
    hyd_description d;
    std::vector<double> flows;
    for (int k = 1; k <= series; ++k) {
      d.labels.push_back("S" + std::to_string(k));
      flows.push_back(k);
    }
    // The file has enough steps for the largest number of years, which keeps READSFI reading long
    // enough for a cut to meet it.
    d.steps = constant_steps(1 + MXYEAR * NSTEPYEAR, 0.0, AF, flows);
    return d;
  };
  const hyd_description sparse = described(200);
  const hyd_description dense = described(12);
  // The seed fixes where and when each cut is asked for, but not which record is being read at
  // that moment, so the outcome of a round may change from run to run.
  std::mt19937 random(20261221);
  int shrunk = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool all = round % 2 == 0;
    file(all ? dense : sparse);
    const auto size = std::filesystem::file_size(path_);
    // A new call brings a new run with it, so a round that ended in an error leaves nothing behind
    // for the next.
    call_ = sfi_call();
    call_.FILE = path_.string();
    call_.NSKIP = 1;
    call_.NYEAR = MXYEAR;
    call_.NACCT = 2;
    if (all) {
      call_.gages(1, {"+S1", "+S2", "+S3", "+S4", "+S5", "+S6"});
      call_.gages(2, {"+S7", "+S8", "+S9", "+S10", "+S11", "-S12"});
    } else {
      call_.gages(1, {"+S1", "-S7"});
    }
    // Even the smallest size leaves the header, the directory and the passed-over record whole.
    // With 12 series these take less than 400 bytes of a file of about 344,000, so the cut falls
    // in the summed steps.
    const auto cut_to = std::uniform_int_distribution<std::uintmax_t>(size / 8, size - 1)(random);
    const auto after =
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 800)(random));
    std::thread cutter([&] {
      std::this_thread::sleep_for(after);
      std::filesystem::resize_file(path_, cut_to);
    });
    const run_result o = call_.run_captured();
    // The join comes before the next round writes the file again, or a late cut could fall on the
    // new file. The thread also uses cut_to and after by reference, and both end with the round.
    cutter.join();
    // All three endings are right, depending on when the cut came. A fault would end the test
    // program here and not just fail this check.
    EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << o.status << o.err;
    // The text is checked for status 2 alone, since a cut between windows gives READSFI's own
    // message with status 1 and a cut after the reading gives none.
    if (o.status == 2) {
      EXPECT_NE(o.err.find("the file became shorter while it was read"), std::string::npos)
          << o.err;
      EXPECT_NE(o.err.find("READSFI at hydrograph/readsfi.cpp:"), std::string::npos) << o.err;
      ++shrunk;
    }
  }
  // Not asserted (it depends on the timing), but shown: how often a cut met
  // the reading.
  std::cerr << shrunk << " of " << ROUNDS << " rounds met a cut under the reading\n";
}

TEST_F(readsfi, year_beyond_the_volume_array_ends_with_the_subscript_check) {
  hyd_description d;
  d.labels = {"A"};
  // After the passed-over record there are 128 full years and one step more. Year 129 is thus far
  // from complete, so the subscript has to be tested before its second step is read; otherwise the
  // run would end with status 1 for a missing record.
  d.steps = constant_steps(1 + MXYEAR * NSTEPYEAR + 1, 0.0, AF, {1.0});
  file(d);
  call_.gages(1, {"+A"});
  call_.NYEAR = MXYEAR + 1;
  const run_result o = call_.run_captured();
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("subscript 2 of array VOLM is 129, above its upper bound 128"),
            std::string::npos)
      << o.err;
  // The years before the failing one have been stored and stay.
  EXPECT_EQ(call_.VOLM(1, MXYEAR), 24.0);
}

TEST_F(readsfi, a_51st_term_ends_the_run_with_the_subscript_check) {
  hyd_description d;
  d.labels = {"A"};
  d.steps = constant_steps(2, 0.0, AF, {1.0});
  file(d);
  call_.NACCT = 4;
  for (int I = 1; I <= 3; ++I) {
    // Three points with all their slots filled and two ids in point 4 make exactly 50 terms. The
    // limit is on the terms of all points together, not on those of one point.
    for (int J = 1; J <= MXGAGE; ++J) call_.GAGE(I, J) = "+A";
  }
  call_.GAGE(4, 1) = "-A";
  call_.GAGE(4, 2) = "-A";
  // With no years the run ends after the matching, so the 51st term is refused there, before a
  // step is summed.
  call_.NYEAR = 0;
  EXPECT_EQ(call_.run_captured().status, 0);  // 50 terms

  call_.GAGE(4, 3) = "-A";
  const run_result o = call_.run_captured();
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("subscript check failed: subscript 1 of array idacct is 51, above its "
                       "upper bound 50 (in READSFI at hydrograph/gage_matching.cpp:"),
            std::string::npos)
      << o.err;
}

// FACT * Q is rounded before it is added: a fused multiply-add would keep the
// product's low bits and give 2^-54 instead of 0 here.
TEST_F(readsfi, products_are_rounded_before_they_are_summed) {
  // The exact square is 1 + 2^-26 + 2^-54. The last part is less than half a unit in the last
  // place, so rounding drops it and leaves 1 + 2^-26, the negative of `back`.
  const double a = 1.0 + std::ldexp(1.0, -27);
  const double back = -(1.0 + std::ldexp(1.0, -26));  // a * a rounded, negated
  // The test tells the two ways of adding apart only if a fused operation gives something other
  // than 0 here, so that is asserted first.
  ASSERT_NE(std::fma(a, a, back), 0.0);
  // Storing the product in a volatile double forces it to be rounded by itself; without that the
  // compiler could fuse it with the addition below.
  volatile double product = a * a;
  ASSERT_EQ(back + product, 0.0);

  hyd_description d;
  d.labels = {"A"};
  d.steps.push_back({0.0, {0.0}});
  d.steps.push_back({AF, {back}});        // FACT 1: SUM = back
  d.steps.push_back({AF + AF * a, {a}});  // FACT a: SUM = back + a * a
  // The other 22 steps of the year have no flow, so they leave the sum as the second step made it.
  for (const step_row& r : constant_steps(NSTEPYEAR - 2, AF + AF * a, AF, {0.0}))
    d.steps.push_back(r);
  file(d);
  // FACT is formed from a difference of times, which could have lost low bits of a. This confirms
  // that the times chosen give exactly a.
  ASSERT_EQ((AF + AF * a - AF) / AF, a);
  call_.gages(1, {"+A"});
  call_.run();
  EXPECT_EQ(call_.VOLM(1, 1), 0.0);
}

// Random flows and times against the accounting written out step by step.
TEST_F(readsfi, volumes_match_the_accounting_step_by_step) {
  constexpr int n = 7;
  constexpr int nskip = 5;
  constexpr int nyear = 3;
  std::mt19937_64 gen(20261221);
  std::uniform_real_distribution<double> flow(-50.0, 400.0);
  std::uniform_real_distribution<double> dt(0.0, 2.0e5);
  hyd_description d;
  for (int k = 1; k <= n; ++k) d.labels.push_back("GAGE " + std::to_string(k));
  double t = 12.25;
  // Four records follow the last year and must stay unread; 5 + 3 x 24 = 77 are used of the 81.
  for (int i = 0; i < nskip + nyear * NSTEPYEAR + 4; ++i) {
    t += dt(gen);
    step_row r{t, {}};
    for (int k = 0; k < n; ++k) r.values.push_back(flow(gen));
    d.steps.push_back(r);
  }
  file(d);
  call_.NSKIP = nskip;
  call_.NYEAR = nyear;
  call_.NACCT = 3;
  call_.gages(1, {"+GAGE 3", "-GAGE 1", "+GAGE 7"});
  call_.gages(2, {"", "-GAGE 2"});
  call_.gages(3, {"+GAGE 5", "+GAGE 5", "-GAGE 6", "+GAGE 4"});
  call_.run();

  // Each number is a series counted from 1 and its sign tells whether it is added or subtracted.
  // The empty slot of point 2 has no entry here.
  const std::vector<std::vector<int>> points = {{3, -1, 7}, {-2}, {5, 5, -6, 4}};
  const auto at = [](int i) { return static_cast<std::size_t>(i); };
  for (int y = 0; y < nyear; ++y) {
    std::vector<double> sum(n, 0.0);
    for (int s = 0; s < NSTEPYEAR; ++s) {
      // For the first step of the first year this is index 5, so its start time comes from index
      // 4, the last record passed over.
      const std::size_t i = at(nskip + y * NSTEPYEAR + s);
      const double fact = (d.steps[i].time - d.steps[i - 1].time) / AF;
      // The sums are formed for each series first and combined for the points afterwards, in slot
      // order. Adding the terms in another order could round differently, and the check below asks
      // for exact equality.
      for (std::size_t k = 0; k < at(n); ++k) sum[k] = sum[k] + fact * d.steps[i].values[k];
    }
    for (int p = 1; p <= 3; ++p) {
      double v = 0.0;
      // The numbers count from 1 and the sums from 0: 3 reads sum[2], and -1 subtracts sum[0].
      for (const int k : points[at(p - 1)]) v = k > 0 ? v + sum[at(k - 1)] : v - sum[at(-k - 1)];
      EXPECT_EQ(call_.VOLM(p, y + 1), v) << "point " << p << " year " << y + 1;
    }
  }
}

TEST(hyd_fixture, writer_bytes_match_a_hand_written_file) {
  scratch_dir dir;
  hyd_description d;
  d.itmuni = 4;
  d.labels = {"A", "B"};
  d.steps = {{1.5, {2.0, -1.0}}};
  write_hydrograph(dir / "f.hyd", d);
  const std::string blanks19(19, ' ');
  // The other tests rely on this writer, so its bytes are checked against literals and not against
  // the builders. The record lengths are 8 for the header, 44 = 4 + 2 x 20 for the directory and
  // 24 = 8 x 3 for the step. Each literal is given its length because it holds zero bytes, and a
  // plain conversion to a string would stop at the first of them.
  const std::string expected = std::string("\x08\0\0\0\x02\0\0\0\x04\0\0\0\x08\0\0\0", 16) +
                               std::string("\x2c\0\0\0\0\0\0\0", 8) + "A" + blanks19 + "B" +
                               blanks19 + std::string("\x2c\0\0\0", 4) +
                               std::string(
                                   "\x18\0\0\0"
                                   "\0\0\0\0\0\0\xf8\x3f"
                                   "\0\0\0\0\0\0\0\x40"
                                   "\0\0\0\0\0\0\xf0\xbf"
                                   "\x18\0\0\0",
                                   32);
  EXPECT_EQ(slurp(dir / "f.hyd"), expected);
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
