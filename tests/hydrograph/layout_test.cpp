//===- tests/hydrograph/layout_test.cpp - The layouts of a hydrograph file ===//
//
// Small files built byte by byte in each of the layouts the model writes, and
// at each border of the detection: which layout the reader sees, what it
// reads, and what READSFI makes of them.

#include "hydlayout/layout.h"
#include "hydrograph/readsfi.h"
#include "records/run_context.h"
#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quelbrook::hydrograph::testing {
namespace {

using hydlayout::framing;
using hydlayout::layout;

// Checks how the layout of a hydrograph file is told from its bytes: framed or unframed records,
// 8-byte or 4-byte values, a count written positive or negative. file_of builds a whole file from
// a layout, a count, labels and steps, and its bytes serve three ways: as input to the reader, as
// the expected output of the writer, and as files for READSFI. A change to file_of therefore moves
// all three tests at once. Steps of length AF turn one unit of flow into one acre-foot, so volumes
// can be read off the flows.
constexpr double AF = CUFT_PER_ACFT;

std::string labels_of(const std::vector<std::string>& labels) {
  std::string d;
  for (const std::string& l : labels) d += text<LENLABEL>(l).view();
  return d;
}

/// The fields of one step: the time and the values, 8 or 4 bytes each.
std::string fields(int bytes, double t, const std::vector<double>& q) {
  std::string d = bytes == 8 ? le64(t) : le32f(static_cast<float>(t));
  for (const double v : q) d += bytes == 8 ? le64(v) : le32f(static_cast<float>(v));
  return d;
}

/// A file in the given layout; `count` as written.
std::string file_of(const layout& l, std::int32_t count, const std::vector<std::string>& labels,
                    const std::vector<std::pair<double, std::vector<double>>>& steps,
                    std::string_view lead = "TIME", std::int32_t itmuni = 4) {
  const bool f = l.frame == framing::framed;
  // The two framings differ in this wrapper alone. The fields are built once and either get their
  // record lengths or go in bare, so nothing in an unframed file marks where a record ends.
  const auto wrap = [f](std::string_view d) { return f ? framed(d) : std::string(d); };
  // The count is written as given, not taken from the labels, so a row can announce 257 series and
  // supply none.
  std::string s = wrap(le32(count) + le32(itmuni)) + wrap(std::string(lead) + labels_of(labels));
  for (const auto& [t, q] : steps) s += wrap(fields(l.value_bytes, t, q));
  return s;
}

// The third field says whether the count is written negative. file_of does not look at it, so a
// caller has to pass a count of the matching sign, such as -2 with FRAMED8N.
constexpr layout FRAMED8{framing::framed, 8, false};
constexpr layout FRAMED8N{framing::framed, 8, true};
constexpr layout FRAMED4{framing::framed, 4, false};
constexpr layout UNFRAMED4{framing::unframed, 4, false};
constexpr layout UNFRAMED8N{framing::unframed, 8, true};

TEST(hyd_layout, each_layout_and_each_border_of_the_detection) {
  records::run_context ctx;
  const std::vector<std::string> ab = {"A", "B"};
  const std::vector<std::pair<double, std::vector<double>>> two = {{1.0, {2.5, 0.1}},
                                                                   {2.0, {-3.0, 1e30}}};
  struct row {
    const char* what;
    std::string bytes;
    layout expected;
    std::int64_t series;
    double value;  ///< value of series 1 (or the time, with no series) in step 1
  };
  // With N = 2 the first step holds 4 x 3 = 12 or 8 x 3 = 24 bytes, and with N = 0 it holds 4 or
  // 8, so in a framed file its length tells the value size. An unframed file has no such length:
  // here a positive count goes with 4-byte values and a negative one with 8-byte values.
  const std::vector<row> rows = {
      {"framed, 8-byte values", file_of(FRAMED8, 2, ab, two), FRAMED8, 2, 2.5},
      {"framed, count -2", file_of(FRAMED8N, -2, ab, two), FRAMED8N, 2, 2.5},
      {"framed, first step of 4 x (1 + N) bytes", file_of(FRAMED4, 2, ab, two), FRAMED4, 2, 2.5},
      {"framed, N 0, first step of 8 bytes", file_of(FRAMED8, 0, {}, {{3.0, {}}}), FRAMED8, 0, 3.0},
      {"framed, N 0, first step of 4 bytes", file_of(FRAMED4, 0, {}, {{3.0, {}}}), FRAMED4, 0, 3.0},
      {"unframed, 4-byte values", file_of(UNFRAMED4, 2, ab, two), UNFRAMED4, 2, 2.5},
      {"unframed, count -2", file_of(UNFRAMED8N, -2, ab, two), UNFRAMED8N, 2, 2.5},
      {"unframed, N 0", file_of(UNFRAMED4, 0, {}, {{3.0, {}}}), UNFRAMED4, 0, 3.0},
      {"unframed, N -1", file_of(UNFRAMED8N, -1, {"A"}, {{1.0, {2.5}}}), UNFRAMED8N, 1, 2.5},
      // "TIME" where the time-unit code stands, but a valid first record: framed.
      {"TIME with a valid framing", file_of(FRAMED8, 2, ab, two, "TIME", 0x454D4954), FRAMED8, 2,
       2.5},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    hydlayout::reader in(ctx);
    ASSERT_EQ(in.open_memory(r.bytes, "x.hyd"), 0);
    // The reads follow the order of the file: header, directory, steps. They are asserted because
    // the later checks mean nothing once one of them has failed.
    ASSERT_EQ(in.read_header(), 0) << in.error();
    EXPECT_EQ(in.file_layout(), r.expected);
    EXPECT_EQ(in.series(), r.series);
    std::string labels;
    ASSERT_EQ(in.read_directory(labels), 0) << in.error();
    EXPECT_EQ(labels.size(), static_cast<std::size_t>(r.series) * LENLABEL);
    double t = 0;
    std::vector<double> q;
    ASSERT_EQ(in.next_step(t, q), 0) << in.error();
    EXPECT_EQ(r.series > 0 ? q[0] : t, r.value);
    // The rows with two series are the ones with a second step; the others must reach the end
    // after their first.
    if (r.series == 2) {
      // 4-byte values come widened exactly: 0.1 as the 4-byte real nearest it.
      EXPECT_EQ(q[1], r.expected.value_bytes == 4 ? double{0.1F} : 0.1);
      ASSERT_EQ(in.next_step(t, q), 0) << in.error();
      EXPECT_EQ(q[1], r.expected.value_bytes == 4 ? double{1e30F} : 1e30);
    }
    EXPECT_EQ(in.next_step(t, q), -1) << "ends cleanly";
  }
}

TEST(hyd_layout, writer_writes_every_layout_as_the_model_does) {
  records::run_context ctx;
  scratch_dir dir;
  for (const layout& l : {FRAMED8, FRAMED4, UNFRAMED4, UNFRAMED8N}) {
    SCOPED_TRACE(hydlayout::describe(l, 1));
    hydlayout::writer out(ctx);
    const std::string path = (dir / "w.hyd").string();
    ASSERT_EQ(out.open(path, l), 0);
    const std::vector<std::string> labels = {std::string(text<LENLABEL>("A").view())};
    ASSERT_EQ(out.header(4, labels, 0x454D4954), 0);  // "TIME", as the model writes it
    const std::vector<double> q = {2.5};
    ASSERT_EQ(out.step(1.0, q), 0);
    ASSERT_EQ(out.commit(), 0);
    // The writer is given a layout and labels but no signed count, so for UNFRAMED8N it has to
    // form the -1 itself.
    EXPECT_EQ(slurp(path), file_of(l, l.count_negative ? -1 : 1, {"A"}, {{1.0, {2.5}}}));
  }
}

// READSFI on the layouts: the count's limit in 64 bits, passing over an
// unframed file by position, and a cut file in each phase.
TEST(hyd_layout, readsfi_reads_every_layout_and_keeps_the_failures) {
  scratch_dir dir;
  const std::string path = (dir / "case.hyd").string();
  std::vector<std::pair<double, std::vector<double>>> steps;
  // These are 25 records: the one at time 0 is passed over and gives the start time, and the other
  // 24 make the year. Each adds 1 - 2 + 2 = 1 for the ids "+A", "-B", "+B", hence the volume of
  // 24.
  for (int i = 0; i <= NSTEPYEAR; ++i) steps.push_back({AF * i, {1.0, 2.0}});
  for (const layout& l : {FRAMED8, FRAMED8N, FRAMED4, UNFRAMED4, UNFRAMED8N}) {
    SCOPED_TRACE(hydlayout::describe(l, 2));
    write_file(path, file_of(l, l.count_negative ? -2 : 2, {"A", "B"}, steps));
    sfi_call c;
    c.FILE = path;
    c.gages(1, {"+A", "-B", "+B"});
    c.run();
    EXPECT_EQ(c.VOLM(1, 1), 24.0);
  }

  struct row {
    const char* what;
    std::string bytes;
    int status;
    std::string out;
  };
  // Only the last of these equal series has a flow, so a match to another one would give a volume
  // of 0, not 24.
  std::vector<std::string> many(MXHYD, "A");
  std::vector<double> zeros(MXHYD, 0.0);
  zeros.back() = 1.0;  // the highest equal label is the one matched
  std::vector<std::pair<double, std::vector<double>>> wide;
  for (int i = 0; i <= NSTEPYEAR; ++i) wide.push_back({AF * i, zeros});
  const std::string unframed = file_of(UNFRAMED4, 2, {"A", "B"}, steps);
  // A step is 4 x (1 + 2) bytes. The steps begin at byte 52, after 8 bytes of header and 4 + 2 x
  // 20 of directory, so a cut at 30 falls in the directory and one at 52 + 12 - 2 leaves 10 bytes
  // of the passed-over step.
  const std::size_t step_bytes = 12;
  // A cut in a summed step ends with status 1 and READSFI's console line, but a cut in the
  // passed-over step ends with status 2 and an empty console. The size of INT32_MIN, 2147483648,
  // is one more than a 32-bit count can hold.
  const std::vector<row> rows = {
      {"N -256 is accepted", file_of(UNFRAMED8N, -MXHYD, many, wide), 0, ""},
      {"N -257", file_of(UNFRAMED8N, -(MXHYD + 1), {}, {}), 1, " Too many HYDMOD items  257\n"},
      {"N -257 framed", file_of(FRAMED8N, -(MXHYD + 1), {}, {}), 1,
       " Too many HYDMOD items  257\n"},
      {"N -2147483648", file_of(UNFRAMED8N, INT32_MIN, {}, {}), 1,
       " Too many HYDMOD items  2147483648\n"},
      {"unframed directory cut", unframed.substr(0, 30), 1, " Cannot read directory @\n"},
      {"unframed, cut in the last step", unframed.substr(0, unframed.size() - 1), 1,
       " Error reading file @\n"},
      {"unframed, cut in the passed-over step", unframed.substr(0, 52 + step_bytes - 2), 2, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    write_file(path, r.bytes);
    sfi_call c;
    c.FILE = path;
    c.gages(1, {"+A"});
    const run_result o = c.run_captured();
    std::string expected = r.out;
    if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, path);
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.out, expected);
    if (r.status == 0) {
      EXPECT_EQ(c.VOLM(1, 1), 24.0);
    }
    if (r.status == 2) {
      EXPECT_NE(o.err.find("READSFI"), std::string::npos) << o.err;
    }
  }
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
