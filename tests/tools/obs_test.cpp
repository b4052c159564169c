//===- tests/tools/obs_test.cpp - Continuous observation output -----------===//

#include "tools/hydfile/obs.h"

#include "records/status.h"
#include "tests/support/bytes.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quelbrook::hydfile {
namespace {

using rename_list = std::vector<std::pair<std::string, std::string>>;

/// The 100-byte text header of a binary file: "cont", a blank, the precision
/// word, then `length_field` (the name length with its blanks), blank-padded.
std::string text_header(std::string_view precision, std::string_view length_field) {
  // "cont " fills characters 1 to 5, so the precision word begins at character 6 and a word of six
  // letters ends at 11. The length field then starts at 12, the positions the error messages name.
  // A shorter word such as "doubl" lets the first blank of the length field slip into the
  // precision.
  std::string h = "cont ";
  h += precision;
  h += length_field;
  // Pads the header to 100 bytes; a longer text would be cut to that size.
  h.resize(100, ' ');
  return h;
}

using testing::le32;
using testing::le32f;
using testing::le64;

/// A whole binary file: header, count, names blank-padded to `name_length`,
/// then each row (the time, then the values).
std::string binary_file(std::string_view precision, int name_length,
                        const std::vector<std::string>& names,
                        const std::vector<std::vector<double>>& rows) {
  // Decided by the first letter in either case, which is enough for the spellings used here. The
  // word must not be empty, since front() needs a character.
  const bool single = precision.front() == 's' || precision.front() == 'S';
  std::string out = text_header(precision, "  " + std::to_string(name_length));
  out += le32(static_cast<std::int32_t>(names.size()));
  // Taken by value because each name is resized to its field. A name longer than name_length would
  // be cut, so callers pick a length that fits their longest name.
  for (std::string name : names) {
    name.resize(static_cast<std::size_t>(name_length), ' ');
    out += name;
  }
  // Rows are written as given, without a check against the names. For a well-formed file each row
  // must hold one number more than there are names, the time coming first. In single precision the
  // time is narrowed too.
  for (const auto& row : rows) {
    for (const double v : row) out += single ? le32f(static_cast<float>(v)) : le64(v);
  }
  return out;
}

// Bit patterns, not ==, so that -0.0 and 0.0 differ and a NaN equals itself. The size check also
// keeps b[i] in bounds.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
  }
  return true;
}

/// An observations value that a failed parse must leave as it is.
observations sentinel() { return {{"KEEP"}, {9.0}, {9.0}}; }

// Called after each refused parse to show that the caller's object was not partly filled. Plain
// equality will do, as the sentinel holds neither NaN nor zero.
void expect_sentinel(const observations& o) {
  EXPECT_EQ(o.names, sentinel().names);
  EXPECT_EQ(o.times, sentinel().times);
  EXPECT_EQ(o.values, sentinel().values);
}

TEST(obs_csv, reads_names_times_and_values) {
  // Covers a byte order mark, an upper-case TIME, blanks around a name, a blank line between rows
  // and both kinds of line end. The second name has 34 characters and must come through whole:
  // cutting to 20 happens only when observations become a hydrograph.
  const std::string text =
      "\xEF\xBB\xBFTIME, UPPER_R02 ,A_NAME_OF_MORE_THAN_TWENTY_LETTERS\r\n"
      "15.00000000000,-190593.89419304900,1e-3\r\n"
      "\r\n"
      "31,+2.5E+2,-0\r\n"
      "46.5,inf,5e-324";  // last line without a line end
  observations o;
  std::string error;
  ASSERT_EQ(parse_observations(text, "a.csv", o, error), 0) << error;
  EXPECT_EQ(o.names, (std::vector<std::string>{"UPPER_R02", "A_NAME_OF_MORE_THAN_TWENTY_LETTERS"}));
  EXPECT_TRUE(same_bits(o.times, {15.0, 31.0, 46.5}));
  // Three times of two names each, stored row by row. -0 must keep its sign, and +2.5E+2 shows
  // that a leading plus and a capital E are accepted.
  EXPECT_TRUE(same_bits(o.values, {-190593.89419304900, 1e-3, 250.0, -0.0,
                                   std::numeric_limits<double>::infinity(), 5e-324}));

  // A header alone: observations and no times.
  ASSERT_EQ(parse_observations("time,A\n", "a.csv", o, error), 0) << error;
  EXPECT_EQ(o.names, std::vector<std::string>{"A"});
  // o still held three times from the parse above, so this also shows that a successful parse
  // replaces the old contents instead of adding to them.
  EXPECT_TRUE(o.times.empty());
}

TEST(obs_csv, bad_tables_name_file_and_line) {
  struct bad_case {
    std::string text;
    std::string error;
  };
  // Line numbers count blank lines, and columns count from 1 with the time first. An empty name is
  // refused here, while the hydrograph CSV accepts a quoted empty label. "1.0-100", an exponent
  // without its letter, is refused as a whole and not read as 1.0. A number too large gets a
  // message of its own, apart from text that is no number.
  const std::vector<bad_case> cases = {
      {"", "a.csv:1: the file is empty; expected the header line \"time,NAME,...\""},
      {"\n  \r\n", "a.csv:2: no header line \"time,NAME,...\" before the end of the file"},
      // "cont" without the blank is no binary file.
      {"contour,A\n", "a.csv:1: expected the header line \"time,NAME,...\", found \"contour,A\""},
      {"time\n", "a.csv:1: no observations: the header line has no name after \"time\""},
      {"time,A,,B\n", "a.csv:1: column 3: the name is empty"},
      {"time,A,B\n0,1,2\n\n1,2\n",
       "a.csv:4: 2 fields, expected 3 (the time and 2 values, one per name)"},
      {"time,A\r\n0,1,2\r\n",
       "a.csv:2: 3 fields, expected 2 (the time and 1 values, one per name)"},
      {"time,A,B\n0,1,x2\n", "a.csv:2: column 3: \"x2\" is not a number"},
      {"time,A\n0,\n", "a.csv:2: column 2: \"\" is not a number"},
      {"time,A\n0,+-1\n", "a.csv:2: column 2: \"+-1\" is not a number"},
      {"time,A\n0,1.0-100\n", "a.csv:2: column 2: \"1.0-100\" is not a number"},
      {"time,A\n1e999,1\n", "a.csv:2: column 1: \"1e999\" is beyond the range of an 8-byte real"},
  };
  for (const bad_case& c : cases) {
    // A fresh sentinel for each case, so damage done by one failed parse cannot show up in the
    // next.
    observations o = sentinel();
    std::string error;
    EXPECT_EQ(parse_observations(c.text, "a.csv", o, error), records::IOSTAT_BAD_VALUE) << c.text;
    EXPECT_EQ(error, c.error);
    expect_sentinel(o);
  }
}

/// `v` as a 4-byte real holds it, widened back.
double as_float(double v) { return static_cast<double>(static_cast<float>(v)); }

// Checks the same names and rows through both precisions and several spellings of the word, which
// is accepted in any of these letter cases.
TEST(obs_binary, double_and_single_values) {
  // Name 2 fills its 8 characters and runs straight into name 3.
  const std::vector<std::string> names = {"A", "FULL_LEN", "C  X"};
  // Each row starts with its time. 15 and 31 are exact in 4 bytes, so the times must match in both
  // precisions, while 0.1, 1e30 and 1/3 are rounded differently.
  const std::vector<std::vector<double>> rows = {{15.0, 0.1, -2.5, 1e30},
                                                 {31.0, -0.0, 3.0, 1.0 / 3.0}};
  // The rows without their times, in the order the parser stores values.
  const std::vector<double> doubles = {0.1, -2.5, 1e30, -0.0, 3.0, 1.0 / 3.0};
  std::vector<double> singles;
  singles.reserve(doubles.size());
  // The expected values go through the same narrowing as the file's bytes, so they can be compared
  // bit for bit and not within a tolerance.
  for (const double v : doubles) singles.push_back(as_float(v));
  struct format_case {
    std::string precision;
    const std::vector<double>* values;
  };
  for (const format_case& c : {format_case{"double", &doubles}, format_case{"DOUBLE", &doubles},
                               format_case{"single", &singles}, format_case{"Single", &singles}}) {
    observations o;
    std::string error;
    ASSERT_EQ(parse_observations(binary_file(c.precision, 8, names, rows), "a.bsv", o, error), 0)
        << c.precision << ": " << error;
    // Blanks that pad a name are removed, but the two inside "C  X" belong to it. "FULL_LEN" has
    // no padding at all, so names must be split by the length from the header and not at blanks.
    EXPECT_EQ(o.names, (std::vector<std::string>{"A", "FULL_LEN", "C  X"})) << c.precision;
    EXPECT_TRUE(same_bits(o.times, {15.0, 31.0})) << c.precision;
    EXPECT_TRUE(same_bits(o.values, *c.values)) << c.precision;
  }
  ASSERT_NE(singles.front(), doubles.front());  // 0.1 tells the two apart

  // Names and no time records: the observations with no times.
  observations o;
  std::string error;
  // The file ends right after its one 3-character name, at 100 + 4 + 3 = 107 bytes. That is a
  // valid file, not a cut one.
  ASSERT_EQ(parse_observations(binary_file("double", 3, {"A"}, {}), "a.bsv", o, error), 0) << error;
  EXPECT_EQ(o.names, std::vector<std::string>{"A"});
  EXPECT_TRUE(o.times.empty());
}

TEST(obs_binary, cut_and_malformed_files_are_described) {
  // Two names of 4 characters, 8-byte reals: time records of 24 bytes from byte 112.
  const std::string good = binary_file("double", 4, {"A", "B"}, {{1, 2, 3}, {4, 5, 6}});
  // Replaces only the 4 count bytes after the text header, so the claimed number of names can
  // disagree with what follows.
  const auto with_count = [&](std::int32_t count) {
    return good.substr(0, 100) + le32(count) + good.substr(104);
  };
  struct bad_case {
    std::string bytes;
    std::string error;
  };
  // The sizes follow from the 160 bytes. With the largest count, 2147483647 * 4 = 8589934588 bytes
  // are needed, a product beyond 32 bits, while 160 - 104 = 56 follow. Cut at 156, the second
  // record has 156 - 136 = 20 bytes. One byte added to the end is reported as the start of a third
  // record and not ignored. A name length of 99999999999 does not fit 32 bits and is refused like
  // a zero or negative one.
  const std::vector<bad_case> cases = {
      {"cont double 4", "the file ends inside the 100-byte text header (it holds 13 bytes)"},
      {text_header("triple", " 4") + good.substr(100),
       "text header: characters 6-11 are \"triple\", expected the precision single or double"},
      {text_header("doubl", " 4") + good.substr(100),
       "text header: characters 6-11 are \"doubl \", expected the precision single or double"},
      {text_header("double", "") + good.substr(100),
       "text header: characters 12-100 hold \"\", expected the name length, a whole number above "
       "0"},
      {text_header("double", "   0") + good.substr(100),
       "text header: characters 12-100 hold \"0\", expected the name length, a whole number above "
       "0"},
      {text_header("double", "  -4") + good.substr(100),
       "text header: characters 12-100 hold \"-4\", expected the name length, a whole number "
       "above 0"},
      {text_header("double", "   4 names") + good.substr(100),
       "text header: characters 12-100 hold \"4 names\", expected the name length, a whole "
       "number above 0"},
      {text_header("double", " 99999999999") + good.substr(100),
       "text header: characters 12-100 hold \"99999999999\", expected the name length, a whole "
       "number above 0"},
      {good.substr(0, 102),
       "the file ends inside the observation count (4 bytes at byte offset 100)"},
      {with_count(0), "no observations: the observation count is 0"},
      {with_count(-2), "the observation count is -2, expected 1 or more"},
      // A count far beyond the file is refused before anything is sized by it.
      {with_count(0x7fffffff),
       "the file ends inside the names: 2147483647 names of 4 characters need 8589934588 bytes, "
       "56 follow the count"},
      {good.substr(0, 110),
       "the file ends inside the names: 2 names of 4 characters need 8 bytes, 6 follow the "
       "count"},
      {good.substr(0, 112 + 24 + 20), "time record 2 is cut: it holds 20 of its 24 bytes"},
      {good.substr(0, 113), "time record 1 is cut: it holds 1 of its 24 bytes"},
      {good + "x", "time record 3 is cut: it holds 1 of its 24 bytes"},
      // With 4-byte reals a record is 12 bytes: 44 bytes are 3 records and 8 more.
      {text_header("single", "  4") + good.substr(100, 12 + 44),
       "time record 4 is cut: it holds 8 of its 12 bytes"},
  };
  for (const bad_case& c : cases) {
    observations o = sentinel();
    std::string error;
    EXPECT_EQ(parse_observations(c.bytes, "a.bsv", o, error), records::IOSTAT_BAD_VALUE) << c.error;
    // Unlike the CSV messages, these carry no line number after the file name, since a binary file
    // has no lines.
    EXPECT_EQ(error, "a.bsv: " + c.error);
    expect_sentinel(o);
  }
}

/// Observations of the given names, one time, value k + 1 for observation k.
observations named(std::vector<std::string> names) {
  observations o;
  o.times = {15.0};
  // Runs before the names are moved from, because the loop takes its count from them. After the
  // move, names.size() could no longer be relied on.
  for (std::size_t k = 0; k < names.size(); ++k) o.values.push_back(static_cast<double>(k + 1));
  o.names = std::move(names);
  return o;
}

TEST(obs_labels, names_are_cut_or_renamed_and_padded) {
  observations o = named({"UPPER_R02", "TRIBUTARY_MOUTH_REACH_11_DOWNSTREAM_FLOW",
                          "MAIN_STEM_DOWNSTREAM_FLOW_REACH_04", "EXACTLY_TWENTY_CHARS"});
  // Replaces the single step that named() gave with two, so there are 4 * 2 = 8 values, numbered
  // to make any reordering visible.
  o.times = {15.0, 31.0};
  o.values = {1, 2, 3, 4, 5, 6, 7, 8};
  // Renames match whole names without regard to letter case, and their order need not follow that
  // of the observations. The second label has exactly 20 characters, the longest allowed.
  const rename_list renames = {{"main_stem_downstream_flow_reach_04", "MAIN 04"},
                               {"Upper_R02", "12345678901234567890"}};
  hyd_data h;
  std::string error;
  ASSERT_EQ(observations_to_hydrograph(o, renames, 1, h, error), 0) << error;
  // The four ways to a label, in the order of the observations: renamed to a full 20 characters,
  // cut after 20, renamed and padded, and kept because the name is exactly 20 long.
  EXPECT_EQ(h.labels, (std::vector<std::string>{"12345678901234567890", "TRIBUTARY_MOUTH_REAC",
                                                pad_label("MAIN 04"), "EXACTLY_TWENTY_CHARS"}));
  EXPECT_EQ(h.itmuni, 1);
  EXPECT_EQ(h.layout, hydlayout::DEFAULT_LAYOUT);
  // The record at time 0 of the model's own output, its values 0, then the observations.
  EXPECT_EQ(h.times, (std::vector<double>{0.0, 15.0, 31.0}));
  // One zero for each of the four series at time 0, then the values unchanged and in their old
  // order.
  EXPECT_EQ(h.values, (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));

  // A rename may take the label another name would have been cut to, once
  // that name has a label of its own.
  const rename_list swap = {{"TRIBUTARY_MOUTH_REACH_11_DOWNSTREAM_FLOW", "UPPER_R02"},
                            {"UPPER_R02", "TRIBUTARY_MOUTH_REAC"}};
  // Collisions are judged on the final labels, not on what the names would have been cut to, so
  // this exchange is accepted.
  ASSERT_EQ(observations_to_hydrograph(o, swap, 4, h, error), 0) << error;
  EXPECT_EQ(h.labels[0], "TRIBUTARY_MOUTH_REAC");
  EXPECT_EQ(h.labels[1], pad_label("UPPER_R02"));

  // MXHYD observations are taken.
  std::vector<std::string> many;
  // The limit itself, 256 names from OBS0 to OBS255, none alike. One more is refused in a later
  // test.
  many.reserve(MXHYD);
  for (int k = 0; k < MXHYD; ++k) many.push_back("OBS" + std::to_string(k));
  ASSERT_EQ(observations_to_hydrograph(named(many), {}, 4, h, error), 0) << error;
  EXPECT_EQ(h.series(), static_cast<std::size_t>(MXHYD));
}

TEST(obs_initial_record, added_before_a_first_time_above_0_only) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct time_case {
    std::vector<double> times;
    bool added;
  };
  // A record is added unless the first time is at or below 0. A NaN is neither above nor below 0
  // and still gets one, as does an empty list. -0.0 compares equal to 0.0 and counts as a record
  // at time 0. However small, a positive first time such as 1e-300 is not taken for 0.
  const std::vector<time_case> cases = {
      {{15.0, 31.0}, true},
      {{1e-300, 1.0}, true},
      {{}, true},  // a run of no steps still has its record at time 0
      {{nan, 1.0}, true},
      {{0.0, 15.0}, false},  // the file's own record at time 0 is the one
      {{-0.0, 15.0}, false},
      {{-15.0, 0.0, 15.0}, false},  // no record at 0 before -15: it would run backwards
      {{-1e-300}, false},
  };
  for (const time_case& c : cases) {
    observations o;
    o.names = {"A", "B"};
    o.times = c.times;
    // Gives 0.5 and -0.25 at the first step, 1.5 and -1.25 at the second. None is zero, so the
    // zeros of an added record cannot be confused with data.
    for (std::size_t t = 0; t < c.times.size(); ++t) {
      o.values.push_back(static_cast<double>(t) + 0.5);
      o.values.push_back(-static_cast<double>(t) - 0.25);
    }
    // The predicate and the conversion have to agree: the first is asked here, and the second is
    // held to the same answer through the times and values below.
    EXPECT_EQ(gets_initial_record(o), c.added) << ::testing::PrintToString(c.times);
    hyd_data h;
    std::string error;
    ASSERT_EQ(observations_to_hydrograph(o, {}, 4, h, error), 0) << error;
    std::vector<double> times = c.times;
    std::vector<double> values = o.values;
    // Builds the expected result by hand: one time of 0 in front and one zero for each of the two
    // series.
    if (c.added) {
      times.insert(times.begin(), 0.0);
      values.insert(values.begin(), {0.0, 0.0});
    }
    // The bit comparison is needed for the NaN case, which == would fail, and for -0.0, which must
    // not be turned into 0.0.
    EXPECT_TRUE(same_bits(h.times, times)) << ::testing::PrintToString(c.times);
    EXPECT_TRUE(same_bits(h.values, values)) << ::testing::PrintToString(c.times);
  }
}

TEST(obs_labels, refused_conversions_say_why) {
  // Names 1 and 3 differ only in their last character and share their first 20,
  // "MAIN_STEM_DOWNSTREAM". "B" lies between them, so the message must give positions in the file
  // and not positions in the group.
  const observations cut_alike =
      named({"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04", "B", "MAIN_STEM_DOWNSTREAM_FLOW_REACH_05"});
  std::vector<std::string> too_many;
  // Note the <=: it makes 257 names, one above the limit.
  for (int k = 0; k <= MXHYD; ++k) too_many.push_back("OBS" + std::to_string(k));
  const observations many = named(too_many);
  // Two labels shared at once: one by names cut alike, one by two observations
  // of one name and a --label.
  const observations two_groups =
      named({"FLOW_AT_UPPER_GAGE_01", "Q 1", "FLOW_AT_UPPER_GAGE_02", "q 1", "Q 1", "c d"});
  // The advice that closes most of the collision messages; a line for each observation that could
  // be given a label follows it.
  const std::string give =
      "\ngive these observations labels of their own (at most 20 characters; of the observations "
      "that share a label, one may keep it):";
  struct bad_case {
    const observations* obs;
    rename_list renames;
    std::string error;
  };
  // The remark on cutting appears only when a cut name takes part in a collision. Observations of
  // one same name get no advice line, since one rename reaches them all. A suggested argument with
  // a blank in it is quoted for the shell. A rename must match a full name:
  // "MAIN_STEM_DOWNSTREAM_FLOW_REACH" is the beginning of two names and matches neither. Naming
  // one observation twice, even in another letter case, is refused.
  const std::vector<bad_case> cases = {
      {&cut_alike,
       {},
       "1 label is taken by more than one observation (names longer than 20 characters are cut to "
       "20):\n"
       "  \"MAIN_STEM_DOWNSTREAM\": observations 1 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04\" and 3 "
       "\"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05\"" +
           give +
           "\n  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_04=LABEL"
           "\n  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_05=LABEL"},
      {&cut_alike,
       {{"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04", "M4"}, {"main_stem_downstream_flow_reach_05", "B"}},
       "1 label is taken by more than one observation:\n"
       "  \"B\": observations 2 \"B\" and 3 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05\" (labelled by "
       "--label main_stem_downstream_flow_reach_05=B)" +
           give +
           "\n  --label B=LABEL"
           "\n  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_05=LABEL  (in place of --label "
           "main_stem_downstream_flow_reach_05=B)"},
      {&two_groups,
       {{"C D", "Q 1"}},
       "2 labels are taken by more than one observation (names longer than 20 characters are cut "
       "to 20):\n"
       "  \"FLOW_AT_UPPER_GAGE_0\": observations 1 \"FLOW_AT_UPPER_GAGE_01\" and 3 "
       "\"FLOW_AT_UPPER_GAGE_02\"\n"
       "  \"Q 1\": observations 2 \"Q 1\", 5 \"Q 1\" and 6 \"c d\" (labelled by --label C D=Q 1); "
       "observations whose names are equal but for letter case get one label, from a --label too" +
           give +
           "\n  --label FLOW_AT_UPPER_GAGE_01=LABEL"
           "\n  --label FLOW_AT_UPPER_GAGE_02=LABEL"
           "\n  --label \"c d=LABEL\"  (in place of --label C D=Q 1)"},
      // Two observations of one name and nothing else: no --label can part them.
      {&two_groups,
       {{"FLOW_AT_UPPER_GAGE_01", "F1"}, {"FLOW_AT_UPPER_GAGE_02", "F2"}},
       "1 label is taken by more than one observation:\n"
       "  \"Q 1\": observations 2 \"Q 1\" and 5 \"Q 1\"; observations whose names are equal but "
       "for letter case get one label, from a --label too"},
      {&cut_alike,
       {{"MAIN_STEM_DOWNSTREAM_FLOW_REACH", "M"}},
       "--label MAIN_STEM_DOWNSTREAM_FLOW_REACH=M: no observation is named "
       "\"MAIN_STEM_DOWNSTREAM_FLOW_REACH\""},
      {&cut_alike,
       {{"B", "123456789012345678901"}},
       "--label B=123456789012345678901: the label is 21 characters long; a label has at most "
       "20"},
      {&cut_alike, {{"B", ""}}, "--label B=: the label is empty"},
      {&cut_alike,
       {{"B", "X"}, {"b", "Y"}},
       "--label b=Y: observation 2 \"B\" already has a label from --label B=X"},
      {&many,
       {},
       "257 observations; a hydrograph file for quelbrook holds at most 256 series (MXHYD)"},
  };
  for (const bad_case& c : cases) {
    hyd_data h;
    // Not the 4 passed to the conversion, so a refused call that had already stored its unit would
    // be noticed.
    h.itmuni = 7;
    std::string error;
    EXPECT_EQ(observations_to_hydrograph(*c.obs, c.renames, 4, h, error), records::IOSTAT_BAD_VALUE)
        << c.error;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(h.itmuni, 7);  // untouched
    EXPECT_TRUE(h.labels.empty());
  }
}

std::string realdata(const std::string& leaf) {
  // QB_REALDATA is a macro that has to expand to a string literal or another string the directory
  // can be built from. The stream is opened in binary mode so that no line end or byte of the
  // binary file is translated.
  const std::string path = std::string(QB_REALDATA) + "/mf6/" + leaf;
  std::ifstream in(path, std::ios::binary);
  // Non-fatal, because the fatal ASSERT macros cannot be used in a function that returns a value.
  // If the file is not there the text comes back empty, and the caller's own ASSERT on the parse
  // stops the test.
  EXPECT_TRUE(in.is_open()) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// In file order, which the tests below rely on when they index values by column. Names 2, 3 and 5
// begin with the same 20 characters.
const std::vector<std::string> REAL_NAMES = {
    "UPPER_R02",
    "MAIN_STEM_DOWNSTREAM_FLOW_REACH_04",
    "MAIN_STEM_DOWNSTREAM_FLOW_REACH_05",
    "TRIBUTARY_MOUTH_REACH_11_DOWNSTREAM_FLOW",
    "MAIN_STEM_DOWNSTREAM_FLOW_REACH_08",
    "OUTLET_EXT_OUTFLOW_R08",
};

TEST(obs_realdata, csv_and_binary_files_hold_the_same_bits) {
  observations csv;
  observations bsv;
  std::string error;
  ASSERT_EQ(parse_observations(realdata("valley.sfr.obs.csv"), "valley.sfr.obs.csv", csv, error), 0)
      << error;
  ASSERT_EQ(parse_observations(realdata("valley.sfr.obs.bsv"), "valley.sfr.obs.bsv", bsv, error), 0)
      << error;
  // Both files are held to fixed figures before they are compared with each other, so two parses
  // that went wrong in the same way would not pass.
  for (const observations* o : {&csv, &bsv}) {
    EXPECT_EQ(o->names, REAL_NAMES);
    // Fatal, since times[3] below needs the elements to be there.
    ASSERT_EQ(o->times.size(), 72u);
    EXPECT_EQ(o->times.front(), 15.0);
    EXPECT_EQ(o->times[3], 60.0);  // February 2000 has 29 days
    // 1096 is 366 + 365 + 365, three years counted from the start of the leap year 2000.
    EXPECT_EQ(o->times.back(), 1096.0);
    ASSERT_EQ(o->values.size(), 72u * 6u);
    EXPECT_EQ(o->values.front(), -190593.89419304900);
  }
  EXPECT_TRUE(same_bits(csv.times, bsv.times));
  EXPECT_TRUE(same_bits(csv.values, bsv.values));
  // Values lie six to a time, so offsets 4 and 5 are the fifth and sixth names. The loop would
  // catch a column shifted by one, which the comparison of the two files alone could miss.
  for (std::size_t t = 0; t < 72; ++t) {
    EXPECT_EQ(bsv.values[t * 6 + 4], bsv.values[t * 6 + 5]) << "both reach 8, time " << t + 1;
  }
}

TEST(obs_realdata, default_labels_collide_until_renamed) {
  observations o;
  std::string error;
  ASSERT_EQ(parse_observations(realdata("valley.sfr.obs.bsv"), "valley.sfr.obs.bsv", o, error), 0)
      << error;
  hyd_data h;
  // Without renames the conversion has to stop, because three of the six names are cut to the same
  // label. The same h is used again for the successful call below.
  EXPECT_EQ(observations_to_hydrograph(o, {}, 4, h, error), records::IOSTAT_BAD_VALUE);
  EXPECT_EQ(error,
            "1 label is taken by more than one observation (names longer than 20 characters are "
            "cut to 20):\n"
            "  \"MAIN_STEM_DOWNSTREAM\": observations 2 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04\", 3 "
            "\"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05\" and 5 \"MAIN_STEM_DOWNSTREAM_FLOW_REACH_08\"\n"
            "give these observations labels of their own (at most 20 characters; of the "
            "observations that share a label, one may keep it):\n"
            "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_04=LABEL\n"
            "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_05=LABEL\n"
            "  --label MAIN_STEM_DOWNSTREAM_FLOW_REACH_08=LABEL");

  // Renaming two of the three is enough; names as given in the model input.
  const rename_list renames = {{"main_stem_downstream_flow_reach_04", "MAIN_R04"},
                               {"main_stem_downstream_flow_reach_05", "MAIN_R05"}};
  // The observation of reach 8 keeps the cut label "MAIN_STEM_DOWNSTREAM", which is free once the
  // other two have labels of their own.
  ASSERT_EQ(observations_to_hydrograph(o, renames, 4, h, error), 0) << error;
  EXPECT_EQ(h.labels, (std::vector<std::string>{pad_label("UPPER_R02"), pad_label("MAIN_R04"),
                                                pad_label("MAIN_R05"), "TRIBUTARY_MOUTH_REAC",
                                                "MAIN_STEM_DOWNSTREAM", "OUTLET_EXT_OUTFLOW_R"}));
  // The record at time 0, then the 72 of the file.
  ASSERT_EQ(h.steps(), 73u);
  EXPECT_TRUE(same_bits({h.times.begin(), h.times.begin() + 1}, {0.0}));
  // The added record takes the first six values, one per series, so the file's own values start at
  // offset 6.
  EXPECT_TRUE(same_bits({h.values.begin(), h.values.begin() + 6}, std::vector<double>(6, 0.0)));
  EXPECT_TRUE(same_bits({h.times.begin() + 1, h.times.end()}, o.times));
  // Past the added record nothing may change: the conversion copies the observed values bit for
  // bit, whatever happened to the labels.
  EXPECT_TRUE(same_bits({h.values.begin() + 6, h.values.end()}, o.values));
}

}  // namespace
}  // namespace quelbrook::hydfile
