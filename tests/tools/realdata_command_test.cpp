//===- tests/tools/realdata_command_test.cpp - quelbrook-hyd on real files ===//
//
// The commands run on files the groundwater model really wrote: one run pair
// (ref and pump) in the four layouts of the model's builds, and one set of
// observation output as CSV and as the binary form.

#include "tools/hyd_command.h"

#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/hyd_run.h"
#include "tools/hydfile/hydfile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace quelbrook::tools {
namespace {

using quelbrook::testing::le32;
using quelbrook::testing::scratch_test;
using quelbrook::testing::unhex;
using testing::outcome;
using testing::run;

// Runs info, to-csv, from-csv, convert and from-obs in process through run and checks status, both
// output streams and the bytes written. Input names are built from a run and a layout by
// model_file, or taken from obs_file; those files are read and never written, while results go to
// the scratch directory through path. Some tests compare whole files, which also fixes framing and
// count sign. Others read the result back with hydfile::read_hydrograph and compare doubles bit by
// bit. For observation output, parse_bsv decodes the binary input on its own, so the command's
// reader is not the judge of itself.
const std::string REALDATA = QB_REALDATA;

std::string model_file(const std::string& leaf) { return REALDATA + "/mf2005/" + leaf; }
std::string obs_file(const std::string& leaf) { return REALDATA + "/mf6/" + leaf; }

const std::vector<std::string> RUNS = {"ref", "pump"};
const std::vector<std::string> LAYOUTS = {"double-framed", "double-stream", "single-framed",
                                          "single-stream"};

// Gives leaf names, not paths, the four layouts of ref first and then those of pump, beginning
// with "ref-double-framed.hmod". A caller passes a leaf to model_file for the input and can use it
// again in the name of a scratch file.
std::vector<std::string> all_model_files() {
  std::vector<std::string> files;
  for (const std::string& r : RUNS) {
    for (const std::string& l : LAYOUTS) {
      std::string name = r;
      name += "-";
      name += l;
      name += ".hmod";
      files.push_back(std::move(name));
    }
  }
  return files;
}

// Compares bit patterns instead of using ==, so 0.0 and -0.0 count as different and a NaN equals
// itself when its payload is the same. That is the strictness needed to show that a value was
// carried over unchanged.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

class realdata_command : public scratch_test {};

TEST_F(realdata_command, to_csv_then_from_csv_gives_back_every_real_file) {
  // The CSV head carries the layout, so from-csv needs no options.
  struct head_case {
    std::string layout;
    // The expected start of the CSV, up to the comma after the first label; the other labels are
    // covered by the byte comparison of the round trip.
    std::string head;
  };
  const std::vector<head_case> heads = {
      {"double-framed", "# itmuni 4\n# count negative\n# lead \"TIME\"\ntime,SO001004UPPER,"},
      {"double-stream",
       "# itmuni 4\n# layout unframed\n# count negative\n# lead \"TIME\"\ntime,SO001004UPPER,"},
      {"single-framed", "# itmuni 4\n# values 4\n# lead \"TIME\"\ntime,SO001004UPPER,"},
      {"single-stream",
       "# itmuni 4\n# layout unframed\n# values 4\n# lead \"TIME\"\ntime,SO001004UPPER,"},
  };
  for (const std::string& r : RUNS) {
    for (const head_case& c : heads) {
      const std::string file = r + "-" + c.layout + ".hmod";
      SCOPED_TRACE(file);
      const outcome csv = run({"to-csv", model_file(file)});
      ASSERT_EQ(csv.status, hyd_status::ok) << csv.err;
      // rfind with position 0 can match only at the very start, so this is a prefix test.
      EXPECT_EQ(csv.out.rfind(c.head, 0), 0u) << csv.out.substr(0, 200);
      std::size_t lines = 0;
      for (const char ch : csv.out) lines += ch == '\n' ? 1 : 0;
      // 146 step records, the header line and the comment lines: a framed file has three of those,
      // and a stream file has the additional "# layout unframed". That makes 150 or 151 lines.
      EXPECT_EQ(lines, 146u + 1u + (c.layout.ends_with("stream") ? 4u : 3u));

      put("t.csv", csv.out);
      const outcome back = run({"from-csv", path("t.csv"), path(file)});
      ASSERT_EQ(back.status, hyd_status::ok) << back.err;
      const std::string original = slurp(model_file(file));
      // Keeps the comparison below from passing on two empty strings.
      ASSERT_FALSE(original.empty());
      // The == inside EXPECT_TRUE keeps a mismatch from printing two binary files into the test
      // log.
      EXPECT_TRUE(slurp(path(file)) == original);
    }
  }
}

TEST_F(realdata_command, info_names_each_real_layout_and_its_years) {
  struct info_case {
    std::string layout;
    // What info prints after "layout:". The count is shown as it is written in the file, so the
    // 8-byte files say -13 although the series figure is 13 for all of them.
    std::string description;
  };
  const std::vector<info_case> cases = {
      {"double-framed", "framed, 8-byte values, count written as -13"},
      {"double-stream", "unframed, 8-byte values, count written as -13"},
      {"single-framed", "framed, 4-byte values, count 13"},
      {"single-stream", "unframed, 4-byte values, count 13"},
  };
  for (const std::string& r : RUNS) {
    for (const info_case& c : cases) {
      const std::string file = model_file(r + "-" + c.layout + ".hmod");
      const outcome info = run({"info", file});
      EXPECT_EQ(info.status, hyd_status::ok) << file;
      // The whole output is compared, so a new, dropped or reordered line fails here. For the
      // years line, the record at time 0 is taken off first: 146 - 1 = 145 = 6 x 24 + 1.
      EXPECT_EQ(info.out, "file:           " + file + "\nlayout:         " + c.description +
                              "\n"
                              "series:         13\n"
                              "time-unit code: 4\n"
                              "step records:   146\n"
                              "first time:     0\n"
                              "last time:      2193\n"
                              "smallest step:  1\n"
                              "largest step:   15.5\n"
                              "years:          a first record at time 0 (initial values), then "
                              "145 = 6 years of 24 and 1 more\n"
                              "ends cleanly:   yes\n");
      EXPECT_EQ(info.err, "") << file;
    }
  }
}

TEST_F(realdata_command, convert_between_real_layouts_gives_the_models_own_files) {
  // The model's double files are framed with -13 or unframed with -13, its
  // single files framed or unframed with 13: between twins, convert writes
  // exactly the model's other file.
  struct convert_case {
    std::string from;
    std::vector<std::string_view> options;
    std::string to;
  };
  // Both spellings of an option are used, "--layout framed" and "--layout=framed", and the last
  // case leaves --values at its default of 8. Going from double-stream to double-framed is not in
  // the table, because convert writes a framed count as 13 while the model's file has -13; the
  // block after the loop handles that pair.
  const std::vector<convert_case> cases = {
      {"single-framed", {"--layout", "unframed", "--values", "4"}, "single-stream"},
      {"single-stream", {"--layout=framed", "--values=4"}, "single-framed"},
      {"double-framed", {"--layout", "unframed"}, "double-stream"},
  };
  for (const std::string& r : RUNS) {
    for (const convert_case& c : cases) {
      const std::string in = model_file(r + "-" + c.from + ".hmod");
      SCOPED_TRACE(in);
      const std::string out = path("out.hmod");
      // The arguments are views into in, out and c.options, all of which outlive the call to run.
      // Here the options follow the two paths, which the command accepts as it does any other
      // order.
      std::vector<std::string_view> args = {"convert", in, out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const outcome converted = run(args);
      ASSERT_EQ(converted.status, hyd_status::ok) << converted.err;
      EXPECT_EQ(converted.out, "");
      EXPECT_TRUE(slurp(out) == slurp(model_file(r + "-" + c.to + ".hmod")));
    }

    // Framed and back: the framed file has the count 13, its twin's -13 is
    // given back when it is unframed again.
    const std::string stream = model_file(r + "-double-stream.hmod");
    ASSERT_EQ(run({"convert", stream, path("framed.hmod"), "--layout", "framed"}).status,
              hyd_status::ok);
    std::string framed = slurp(model_file(r + "-double-framed.hmod"));
    // Bytes 0 to 3 are the leading length of the header record and bytes 4 to 7 the count.
    // Replacing those four turns the model's framed file into what convert has to write, with
    // nothing else different.
    framed.replace(4, 4, le32(13));
    EXPECT_TRUE(slurp(path("framed.hmod")) == framed);
    ASSERT_EQ(
        run({"convert", path("framed.hmod"), path("back.hmod"), "--layout", "unframed"}).status,
        hyd_status::ok);
    // The sign returns because convert derives it from the target layout and not from its input:
    // framed.hmod has the count 13, yet unframed 8-byte output gets -13.
    EXPECT_TRUE(slurp(path("back.hmod")) == slurp(stream));
  }
}

TEST_F(realdata_command, convert_without_options_writes_the_default_layout) {
  // Header record (8, count 13, itmuni 4, 8), then the directory record of
  // 264 bytes led by "TIME".
  const std::string head =
      unhex("08000000 0d000000 04000000 08000000  08010000") + "TIMESO001004UPPER";
  for (const std::string& file : all_model_files()) {
    SCOPED_TRACE(file);
    const std::string out = path("default-" + file);
    ASSERT_EQ(run({"convert", model_file(file), out}).status, hyd_status::ok);
    const std::string bytes = slurp(out);
    // The header record is 4 + 8 + 4 = 16 bytes. The directory is 4 + 264 + 4 = 272, where 264 is
    // the leading field of 4 and 13 labels of 20. A step is 4 + 14 x 8 + 4 = 120, the time and 13
    // values between two lengths. In all that is 17808 bytes for each input, whatever its own
    // layout.
    EXPECT_EQ(bytes.size(), 16u + 272u + 146u * 120u);
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    const outcome info = run({"info", out});
    EXPECT_NE(info.out.find("layout:         framed, 8-byte values, count 13\n"), std::string::npos)
        << info.out;

    // The same times and values, 4-byte ones widened exactly.
    hydfile::hyd_data in;
    hydfile::hyd_data back;
    std::string error;
    ASSERT_EQ(hydfile::read_hydrograph(model_file(file), in, error), 0) << error;
    ASSERT_EQ(hydfile::read_hydrograph(out, back, error), 0) << error;
    EXPECT_EQ(back.layout, hydlayout::DEFAULT_LAYOUT);
    EXPECT_EQ(back.labels, in.labels);
    // The sizes are asserted, not merely expected, because the loops below index both vectors by
    // the size of one.
    ASSERT_EQ(back.times.size(), in.times.size());
    ASSERT_EQ(back.values.size(), in.values.size());
    for (std::size_t k = 0; k < in.times.size(); ++k) {
      EXPECT_TRUE(same_bits(back.times[k], in.times[k])) << "step " << k + 1;
    }
    // The values lie step after step, so value k belongs to step k / 13 and series k % 13, both
    // counted from 0.
    for (std::size_t k = 0; k < in.values.size(); ++k) {
      EXPECT_TRUE(same_bits(back.values[k], in.values[k])) << "value " << k;
    }
  }
  // Twins hold the same records, so they come out the same.
  for (const std::string& r : RUNS) {
    // Reads again the files that the loop above left in the scratch directory, so this has to come
    // after all eight conversions. Double and single files are not compared with each other, only
    // the framed and unframed twin of the same precision.
    EXPECT_TRUE(slurp(path("default-" + r + "-double-framed.hmod")) ==
                slurp(path("default-" + r + "-double-stream.hmod")))
        << r;
    EXPECT_TRUE(slurp(path("default-" + r + "-single-framed.hmod")) ==
                slurp(path("default-" + r + "-single-stream.hmod")))
        << r;
  }
}

TEST_F(realdata_command, convert_refuses_bad_options_with_usage_status) {
  const std::string in = model_file("ref-single-stream.hmod");
  const std::string out = path("out.hmod");
  struct usage_case {
    std::vector<std::string_view> args;
    // The first line of the message; the second, which points to the help of convert, is the same
    // for all cases and is added in the check.
    std::string err;
  };
  // An option with nothing after it is reported like a wrong value, with empty quotes, since
  // convert sees an empty value there. "Framed" shows that values are matched with their letter
  // case.
  const std::vector<usage_case> cases = {
      {{"convert", in, out, "--layout", "stream"},
       "quelbrook-hyd: --layout is framed or unframed, not \"stream\"\n"},
      {{"convert", in, out, "--layout=Framed"},
       "quelbrook-hyd: --layout is framed or unframed, not \"Framed\"\n"},
      {{"convert", in, out, "--layout"},
       "quelbrook-hyd: --layout is framed or unframed, not \"\"\n"},
      {{"convert", in, out, "--values", "2"}, "quelbrook-hyd: --values is 8 or 4, not \"2\"\n"},
      {{"convert", in, out, "--values=double"},
       "quelbrook-hyd: --values is 8 or 4, not \"double\"\n"},
      {{"convert", in, out, "--precision", "4"}, "quelbrook-hyd: unknown option \"--precision\"\n"},
      {{"convert", in}, "quelbrook-hyd: convert needs the input and the output file\n"},
  };
  for (const usage_case& c : cases) {
    const outcome r = run(c.args);
    EXPECT_EQ(r.status, hyd_status::usage) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err + "Run \"quelbrook-hyd convert --help\" for the usage.\n");
  }
  // Options and the number of paths are checked before a file is opened, so a refused command
  // leaves neither an output nor a temporary file.
  EXPECT_TRUE(entries().empty());
}

/// The binary observation file read field by field: the 100-byte header, the
/// count, 6 names of 40 bytes, then 72 rows of the time and 6 values.
struct bsv_rows {
  std::vector<double> times;
  // Row after row without the times: observation k of row t is at t * 6 + k, both counted from 0.
  std::vector<double> values;
};

// Copies each field with memcpy because a position in a string's bytes need not be aligned for its
// type. The copies take the bytes in the machine's own order, so the file's order has to be the
// same.
bsv_rows parse_bsv(const std::string& bytes) {
  bsv_rows rows;
  std::int32_t count = 0;
  std::memcpy(&count, bytes.data() + 100, sizeof count);
  // An ASSERT would not compile here, since it returns without a value and this function returns
  // rows.
  EXPECT_EQ(count, 6);
  constexpr std::size_t first_row = 100 + 4 + std::size_t{6} * 40;
  constexpr std::size_t row_bytes = std::size_t{7} * 8;
  // The rows start at 100 + 4 + 240 = 344 and take 7 x 8 = 56 bytes each, so 72 of them end the
  // file at byte 4376.
  EXPECT_EQ(bytes.size(), first_row + 72 * row_bytes);
  for (std::size_t at = first_row; at + row_bytes <= bytes.size(); at += row_bytes) {
    double v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    rows.times.push_back(v);
    for (std::size_t k = 1; k <= 6; ++k) {
      // Slot 0 of a row is the time, so observation k, counted from 1, lies k x 8 bytes into it.
      std::memcpy(&v, bytes.data() + at + k * 8, sizeof v);
      rows.values.push_back(v);
    }
  }
  return rows;
}

TEST_F(realdata_command, from_obs_of_csv_and_binary_output_gives_one_hydrograph_file) {
  // These three names have the same first 20 characters, "MAIN_STEM_DOWNSTREAM", and would collide
  // when cut, so each needs a label of its own. The second is given in lower case, which shows
  // that a name is found whatever its letter case.
  const std::vector<std::string_view> labels = {
      "--label", "MAIN_STEM_DOWNSTREAM_FLOW_REACH_04=MAIN_R04",
      "--label=main_stem_downstream_flow_reach_05=MAIN_R05", "--label",
      "MAIN_STEM_DOWNSTREAM_FLOW_REACH_08=MAIN_R08"};
  for (const std::string leaf : {"valley.sfr.obs.csv", "valley.sfr.obs.bsv"}) {
    const std::string in = obs_file(leaf);
    const std::string out = path(leaf + ".hyd");
    std::vector<std::string_view> args = {"from-obs", in, out};
    args.insert(args.end(), labels.begin(), labels.end());
    const outcome r = run(args);
    ASSERT_EQ(r.status, hyd_status::ok) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const std::string bytes = slurp(path("valley.sfr.obs.bsv.hyd"));
  // Equal bytes mean that the decimal text of the CSV and the binary doubles came out as the same
  // values, so the checks below need only one of the two files.
  EXPECT_TRUE(slurp(path("valley.sfr.obs.csv.hyd")) == bytes);
  // Framed, count 6, itmuni 4; 6 x 20 label bytes after the leading field.
  EXPECT_EQ(bytes.substr(0, 24), unhex("08000000 06000000 04000000 08000000  7c000000 00000000"));
  // The record at time 0 and the file's 72, each of 8 + 7 x 8 bytes.
  EXPECT_EQ(bytes.size(), 16u + 132u + 73u * (8u + 7u * 8u));

  // Described as the model's own files are: a first record at time 0, then
  // 24 records a year.
  const outcome info = run({"info", path("valley.sfr.obs.bsv.hyd")});
  EXPECT_EQ(info.status, hyd_status::ok);
  // 73 records less the one at time 0 leave 72 = 3 x 24, so the years line ends without an "and N
  // more" part.
  EXPECT_EQ(info.out, "file:           " + path("valley.sfr.obs.bsv.hyd") +
                          "\n"
                          "layout:         framed, 8-byte values, count 6\n"
                          "series:         6\n"
                          "time-unit code: 4\n"
                          "step records:   73\n"
                          "first time:     0\n"
                          "last time:      1096\n"
                          "smallest step:  13\n"
                          "largest step:   16\n"
                          "years:          a first record at time 0 (initial values), then 72 = "
                          "3 years of 24\n"
                          "ends cleanly:   yes\n");
  EXPECT_EQ(info.err, "");

  hydfile::hyd_data h;
  std::string error;
  ASSERT_EQ(hydfile::read_hydrograph(path("valley.sfr.obs.bsv.hyd"), h, error), 0) << error;
  EXPECT_EQ(h.layout, hydlayout::DEFAULT_LAYOUT);
  EXPECT_EQ(h.itmuni, 4);
  // The order is that of the observations in the input. The two labels written without pad_label
  // are names cut at 20 characters and so already fill the field.
  EXPECT_EQ(h.labels, (std::vector<std::string>{
                          hydfile::pad_label("UPPER_R02"), hydfile::pad_label("MAIN_R04"),
                          hydfile::pad_label("MAIN_R05"), "TRIBUTARY_MOUTH_REAC",
                          hydfile::pad_label("MAIN_R08"), "OUTLET_EXT_OUTFLOW_R"}));
  const bsv_rows rows = parse_bsv(slurp(obs_file("valley.sfr.obs.bsv")));
  ASSERT_EQ(h.times.size(), 73u);
  ASSERT_EQ(rows.times.size(), 72u);
  // One row of 6 zeros for the added record and 72 x 6 = 432 values from the input, 438 in all.
  ASSERT_EQ(h.values.size(), 6u + rows.values.size());
  EXPECT_TRUE(same_bits(h.times[0], 0.0));
  for (std::size_t k = 0; k < 6; ++k) EXPECT_TRUE(same_bits(h.values[k], 0.0)) << k + 1;
  // The added record shifts the steps by one: row t of the input is step t + 1 of the output, so
  // its values start at (t + 1) * 6.
  for (std::size_t t = 0; t < 72; ++t) {
    EXPECT_TRUE(same_bits(h.times[t + 1], rows.times[t])) << "row " << t + 1;
    for (std::size_t k = 0; k < 6; ++k) {
      EXPECT_TRUE(same_bits(h.values[(t + 1) * 6 + k], rows.values[t * 6 + k]))
          << "row " << t + 1 << ", observation " << k + 1;
    }
  }
  // Ties parse_bsv to a number written out here; without it, the same misreading on both sides of
  // the comparisons above would go unnoticed.
  EXPECT_EQ(rows.values.front(), -190593.89419304900);
}

TEST_F(realdata_command, from_obs_names_every_label_collision_in_one_message) {
  // Both messages below contain this sentence, followed by one --label line for each observation
  // still in conflict.
  const std::string give =
      "give these observations labels of their own (at most 20 characters; of the observations "
      "that share a label, one may keep it):\n";
  for (const std::string leaf : {"valley.sfr.obs.csv", "valley.sfr.obs.bsv"}) {
    SCOPED_TRACE(leaf);
    const outcome r = run({"from-obs", obs_file(leaf), path("out.hyd")});
    EXPECT_EQ(r.status, hyd_status::bad_file);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "quelbrook-hyd: 1 label is taken by more than one observation (names longer than 20 "
              "characters are cut to 20):\n"
              "  \"MAIN_STEM_DOWNSTREAM\": observations 2 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04\", "
              "3 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05\" and 5 "
              "\"MAIN_STEM_DOWNSTREAM_FLOW_REACH_08\"\n" +
                  give +
                  "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_04=LABEL\n"
                  "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_05=LABEL\n"
                  "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_08=LABEL\n");

    // Renaming observation 2 alone leaves 3 and 5 sharing the label.
    const outcome one = run({"from-obs", obs_file(leaf), path("out.hyd"), "--label",
                             "MAIN_STEM_DOWNSTREAM_FLOW_REACH_04=MAIN_R04"});
    EXPECT_EQ(one.status, hyd_status::bad_file);
    EXPECT_NE(one.err.find("observations 3 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05\" and 5 "
                           "\"MAIN_STEM_DOWNSTREAM_FLOW_REACH_08\"\n" +
                           give +
                           "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_05=LABEL\n"
                           "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_08=LABEL\n"),
              std::string::npos)
        << one.err;
    // Both refused runs must leave nothing behind. In the second round this also relies on the
    // remove at the end of the first.
    EXPECT_TRUE(entries().empty());

    // The lines of the first message, each LABEL filled in, make the file in one run.
    std::vector<std::string> options;
    // Collects the suggested options from the message itself. The searched text is 10 characters
    // long, so the line proper starts at at + 10 and ends before the newline; taking off the 6
    // characters of "=LABEL" leaves the observation's name.
    for (std::size_t at = r.err.find("  --label "); at != std::string::npos;
         at = r.err.find("  --label ", at + 1)) {
      const std::string line = r.err.substr(at + 10, r.err.find('\n', at) - at - 10);
      ASSERT_TRUE(line.ends_with("=LABEL")) << line;
      const std::string name = line.substr(0, line.size() - 6);
      options.push_back(name + "=R" + name.substr(name.size() - 2));  // R04, R05, R08
    }
    ASSERT_EQ(options.size(), 3u);
    const std::string in = obs_file(leaf);
    const std::string out = path("out.hyd");
    std::vector<std::string_view> args = {"from-obs", in, out};
    // o has to be a reference: args keeps views into the strings of options, and a copy made for
    // each turn of the loop would be gone before run reads them.
    for (const std::string& o : options) {
      args.emplace_back("--label");
      args.emplace_back(o);
    }
    const outcome made = run(args);
    EXPECT_EQ(made.status, hyd_status::ok) << made.err;
    hydfile::hyd_data h;
    std::string error;
    ASSERT_EQ(hydfile::read_hydrograph(out, h, error), 0) << error;
    // The message counts observations from 1 and the vector from 0, so observations 2, 3 and 5 are
    // labels 1, 2 and 4.
    EXPECT_EQ(h.labels[1], hydfile::pad_label("R04"));
    EXPECT_EQ(h.labels[2], hydfile::pad_label("R05"));
    EXPECT_EQ(h.labels[4], hydfile::pad_label("R08"));
    std::filesystem::remove(out);
  }
}

}  // namespace
}  // namespace quelbrook::tools
