//===- tests/util/strings_test.cpp - LENGTH, UPPERCASE, CHARIN, EOL, nearness ===//

#include "util/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace quelbrook::util {
namespace {

using namespace std::string_literals;

// Tables of inputs and expected results pin down the edge cases of the string routines: blank,
// empty and unterminated input, control characters and bytes above 127. Positions are counted from
// 1, and the position after the last character is the length plus 1. LENGTH gives 1 for a blank or
// empty text where LENGTH0 gives 0; otherwise the two agree.
TEST(strings, significant_length) {
  struct row {
    std::string text;
    int length;
    int length0;
  };
  const row rows[] = {
      {"", 1, 0},     {"   ", 1, 0},   {" ", 1, 0}, {"ab  ", 2, 2},     {" a", 2, 2},
      {"ab\t", 3, 3}, {"ab\0"s, 3, 3}, {"x", 1, 1}, {"a b c   ", 5, 5},
  };
  for (const row& r : rows) {
    EXPECT_EQ(LENGTH(r.text), r.length) << '\'' << r.text << '\'';
    EXPECT_EQ(LENGTH0(r.text), r.length0) << '\'' << r.text << '\'';
  }
}

// '`' and '{' stand directly before 'a' and after 'z' in ASCII, so a letter range that is off by
// one would show.
TEST(strings, uppercase_folds_only_ascii_letters) {
  std::string t = "abc-Xyz_9\xe9\xff{`";
  UPPERCASE(t);
  EXPECT_EQ(t, "ABC-XYZ_9\xe9\xff{`");
  std::string empty;
  UPPERCASE(empty);
  EXPECT_EQ(empty, "");
}

TEST(strings, charin_tokens) {
  struct row {
    std::string line;
    int start;
    std::string token;  // without the blank fill
    int pos;
    int ios;
  };
  // pos comes out just past the token or its closing quote: "ab" fills places 3 and 4, so pos is
  // 5. A missing closing quote gives a blank token and ios -1, a start beyond the line stays as it
  // was, and a start of 0 acts as 1.
  const row rows[] = {
      {"  ab cd", 1, "ab", 5, 0},    {"  ab cd", 5, "cd", 8, 0},
      {"  ab cd", 8, "", 8, -1},     {"  ab cd", 20, "", 20, -1},
      {"\"a b\" c", 1, "a b", 6, 0}, {"\"a b\" c", 6, "c", 8, 0},
      {"\"\"", 1, "", 3, 0},         {"\"abc", 1, "", 5, -1},
      {"a,b c", 1, "a,b", 4, 0},     {"x\"y", 1, "x\"y", 4, 0},
      {"\"ab\"cd", 1, "ab", 5, 0},   {"\"ab\"cd", 5, "cd", 7, 0},
      {"a\tb c", 1, "a\tb", 4, 0},   {"", 1, "", 1, -1},
      {"   ", 1, "", 4, -1},         {"ab", 0, "ab", 3, 0},
  };
  for (const row& r : rows) {
    // -99 is expected in no row, so an output that CHARIN failed to set is noticed.
    int pos = -99;
    int ios = -99;
    const text<LENTOKEN> tok = CHARIN(r.line, r.start, pos, ios);
    EXPECT_EQ(tok, text<LENTOKEN>(r.token)) << r.line << " from " << r.start;
    EXPECT_EQ(pos, r.pos) << r.line << " from " << r.start;
    EXPECT_EQ(ios, r.ios) << r.line << " from " << r.start;
  }
}

TEST(strings, charin_walks_a_line_with_one_position_variable) {
  const std::string line = "name \"\" +g1 -g2";
  int pos = 1;
  int ios = 0;
  std::string got;
  for (int i = 0; i < 5; ++i) {
    // pos is both the start and the result. The quoted empty token is blank with ios 0, so ios
    // alone tells it from the end of the line.
    const text<LENTOKEN> t = CHARIN(line, pos, pos, ios);
    got += std::to_string(ios) + "[" + std::string(t.view().substr(0, 3)) + "]";
  }
  EXPECT_EQ(got, "0[nam]0[   ]0[+g1]0[-g2]-1[   ]");
}

TEST(strings, charin_cuts_long_tokens_to_256) {
  const std::string line = std::string(300, 'q') + " z";
  int pos = 0;
  int ios = 0;
  const text<LENTOKEN> t = CHARIN(line, 1, pos, ios);
  EXPECT_EQ(t.view(), std::string(256, 'q'));
  // The whole token of 300 is passed over although 256 characters are kept; otherwise its rest
  // would be read as the next token.
  EXPECT_EQ(pos, 301);
  EXPECT_EQ(ios, 0);
}

TEST(strings, eol) {
  int pos = 3;
  // pos moves to the next nonblank character, or past the end when there is none.
  EXPECT_TRUE(EOL("ab   ", pos));
  EXPECT_EQ(pos, 6);
  pos = 1;
  EXPECT_FALSE(EOL("ab   ", pos));
  EXPECT_EQ(pos, 1);
  pos = 2;
  EXPECT_FALSE(EOL("a  b", pos));
  EXPECT_EQ(pos, 4);
}

TEST(strings, folded_drops_blanks_and_folds_ascii_letters) {
  struct row {
    std::string text;
    std::string folded;
  };
  const row rows[] = {
      {"North Fork  ", "NORTHFORK"},
      {" g 3", "G3"},
      {"", ""},
      {"   ", ""},
      {"a\tb", "A\tB"},
      {"x\0y"s, "X\0Y"s},
      {"\xe9t\xe9 z", "\xe9T\xe9Z"},
      {"[`{~]", "[`{~]"},
  };
  for (const row& r : rows) EXPECT_EQ(folded(r.text), r.folded) << '\'' << r.text << '\'';
}

TEST(strings, edit_distance_counts_single_byte_edits) {
  struct row {
    std::string a;
    std::string b;
    std::size_t distance;
  };
  const row rows[] = {
      {"", "", 0},
      {"", "abc", 3},
      {"GAGE_01", "GAGE_01", 0},
      {"kitten", "sitting", 3},
      {"flaw", "lawn", 2},
      {"ab", "ba", 2},  // a swap is two edits
      {"a", "A", 1},    // letter case counts
      {"G 1", "G\t1", 1},
      {"North Fork", "Nroth Fork", 2},
      {"abc", "xyz", 3},
      {"GAGE_0101", "GAGE_0110", 2},
      {"\xc3\xa9", "e", 2},  // bytes, not characters
  };
  for (const row& r : rows) {
    EXPECT_EQ(edit_distance(r.a, r.b), r.distance) << r.a << " / " << r.b;
    // The distance must not depend on the order of the arguments.
    EXPECT_EQ(edit_distance(r.b, r.a), r.distance) << r.b << " / " << r.a;
  }
}

}  // namespace
}  // namespace quelbrook::util
