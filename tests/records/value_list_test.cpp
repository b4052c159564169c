//===- tests/records/value_list_test.cpp - Free-format value lists --------===//

#include "records/value_list.h"

#include "records/checks.h"
#include "records/console.h"
#include "records/run_context.h"
#include "records/run_end.h"
#include "records/status.h"
#include "records/text_files.h"

#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {
namespace {

// Items hold these values before a read, so one that was passed over can be told from one that was
// set. Both are exact in binary, so == is enough to compare them.
constexpr std::int32_t UNSET_INTEGER = -7;
constexpr double UNSET_REAL = -7.5;
// Short enough that the cases below show both cutting and padding of texts.
constexpr int TEXT_WIDTH = 4;

/// What one read did: its status, each item ("-" when it got no value),
/// the file's detail, and the record the next plain read gets.
struct outcome {
  int status = 0;
  std::string values;
  std::string detail;
  std::string next;
};

/// Reads one value list from `bytes` into items of the kinds given as
/// letters: i a 32-bit integer, r a 64-bit real, t a text of width 4.
outcome read(std::string_view bytes, std::string_view kinds) {
  run_context ctx;
  text_in file(ctx);
  file.open_memory(bytes, "list.txt");
  // The three vectors have their full size from the start and do not grow, because the items refer
  // to their elements. Only one of the three is used for a given k; the other two must keep their
  // fill.
  std::vector<std::int32_t> integers(kinds.size(), UNSET_INTEGER);
  std::vector<double> reals(kinds.size(), UNSET_REAL);
  std::vector<std::array<char, TEXT_WIDTH>> texts(kinds.size());
  // The items need the address of a real bool, which vector<bool> with its packed bits cannot
  // give. make_unique sets the flags to false.
  const auto given = std::make_unique<bool[]>(kinds.size() + 1);
  std::vector<list_item> items;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    // A text that received blanks must differ from one that received nothing, so the fill is a
    // character other than a blank.
    texts[k].fill('#');
    list_item item = kinds[k] == 'i'   ? list_item::of(integers[k])
                     : kinds[k] == 'r' ? list_item::of(reals[k])
                                       : list_item::of(std::span<char>(texts[k]));
    // read_list sets this flag when the item gets a value. Without it a null value could not be
    // told from a value that happens to equal the fill.
    item.given = &given[k];
    items.push_back(item);
  }
  outcome o;
  o.status = read_list(file, items);
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k > 0) o.values += ' ';
    // The check covers all three vectors, so it also catches a write through an item of the wrong
    // kind.
    if (!given[k]) {
      // An item without a value must be untouched.
      EXPECT_EQ(integers[k], UNSET_INTEGER);
      EXPECT_EQ(reals[k], UNSET_REAL);
      EXPECT_EQ(std::string_view(texts[k].data(), TEXT_WIDTH), "####");
      o.values += '-';
    } else if (kinds[k] == 'i') {
      o.values += std::to_string(integers[k]);
    } else if (kinds[k] == 'r') {
      std::array<char, 64> b{};
      // Seventeen significant digits tell any two doubles apart, so comparing the text compares
      // the value exactly; 0.1 shows as 0.10000000000000001. Infinities and a negative zero show
      // as well.
      std::snprintf(b.data(), b.size(), "%.17g", reals[k]);
      o.values += b.data();
    } else {
      // The brackets make the padding visible: [ab  ] has the full width of 4.
      o.values += '[';
      o.values.append(texts[k].data(), TEXT_WIDTH);
      o.values += ']';
    }
  }
  // Taken before the plain read below, so that it is what read_list left behind.
  o.detail = file.detail();
  std::string_view record;
  // A "ZZ" here means that the rest of the last record used was dropped and no further record was
  // touched. Any status but 0 shows as "<eof>".
  o.next = file.read_record(record) == 0 ? std::string(record) : "<eof>";
  return o;
}

// One row of the tables: the input and item kinds, then what the outcome must be. The members are
// bare pointers, so the texts behind them must live as long as the case; bytes also ends at its
// first NUL.
struct list_case {
  const char* bytes;
  const char* kinds;
  int status;
  const char* values;
  const char* detail;
  const char* next;
};

// GoogleTest finds this by argument lookup and names the case with it in a failure. Without it the
// structure would be printed as raw bytes.
void PrintTo(const list_case& c, std::ostream* os) { *os << '"' << c.bytes << "\" as " << c.kinds; }

// Shared by the tables and by the test of long records, which builds its cases at run time.
void expect_case(const list_case& c) {
  const outcome o = read(c.bytes, c.kinds);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.values, c.values);
  EXPECT_EQ(o.detail, c.detail);
  EXPECT_EQ(o.next, c.next);
}

// Short names keep the tables narrow; success is written as a plain 0 in them.
constexpr int BAD = IOSTAT_BAD_VALUE;
constexpr int END = IOSTAT_END;

class value_list : public ::testing::TestWithParam<list_case> {};

TEST_P(value_list, reads_as_documented) { expect_case(GetParam()); }

// One case for each main rule. In "2*5\n7 8" the count fills two items with 5, the third takes 7
// from the next record, and the 8 is dropped, so a plain read then gets ZZ. A bad value leaves its
// item alone, and the detail quotes it.
INSTANTIATE_TEST_SUITE_P(examples, value_list,
                         ::testing::Values(list_case{"1,,3\nZZ\n", "iii", 0, "1 - 3", "", "ZZ"},
                                           list_case{"1 2\n3 4\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                                           list_case{"1/\nZZ\n", "iii", 0, "1 - -", "", "ZZ"},
                                           list_case{"+\nZZ\n", "t", 0, "[+   ]", "", "ZZ"},
                                           list_case{"'abcdef'\nZZ\n", "t", 0, "[abcd]", "", "ZZ"},
                                           list_case{"2*5\n7 8\nZZ\n", "iii", 0, "5 5 7", "", "ZZ"},
                                           list_case{"x1\nZZ\n", "i", BAD, "-", "x1", "ZZ"}));

// Two commas with only blanks or record ends between them make a null value, so "1,\n,3" gives 1,
// nothing, 3. In "1\n,3,4" the comma merely separates 1 from 3, as the line end before it counts
// as a blank. At the very start of a list there is no value to separate, so there a comma stands
// for a null: "\n,3,4,5" skips the first item.
INSTANTIATE_TEST_SUITE_P(
    separators_and_nulls, value_list,
    ::testing::Values(list_case{",2,3\nZZ\n", "iii", 0, "- 2 3", "", "ZZ"},
                      list_case{" \t ,2,3\nZZ\n", "iii", 0, "- 2 3", "", "ZZ"},
                      list_case{",,3\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{"1 , , 3\nZZ\n", "iii", 0, "1 - 3", "", "ZZ"},
                      list_case{"1,\t,3\nZZ\n", "iii", 0, "1 - 3", "", "ZZ"},
                      list_case{"\t 1\t2   3 \t\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                      list_case{"1 ,2, 3\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                      // The end of a record counts as a blank between values.
                      list_case{"1,\n,3\nZZ\n", "iii", 0, "1 - 3", "", "ZZ"},
                      list_case{"1,\n\n,3\nZZ\n", "iii", 0, "1 - 3", "", "ZZ"},
                      list_case{"1\n,3,4\nZZ\n", "iii", 0, "1 3 4", "", "ZZ"},
                      list_case{"1,\n2,3\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                      // Blank records before the first value leave the list at its start.
                      list_case{"\n,3,4,5\nZZ\n", "iii", 0, "- 3 4", "", "ZZ"},
                      list_case{"\n,2\nZZ\n", "ii", 0, "- 2", "", "ZZ"},
                      list_case{" \t\n,,3,4\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{",\n,3\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{"2*\n,3\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{"1 2\n\n  \n3\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                      list_case{"1 2 3,\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"},
                      // A semicolon is no separator.
                      list_case{"1;2;3\nZZ\n", "iii", BAD, "- - -", "1;2;3", "ZZ"},
                      // Content ends at the first CR.
                      list_case{"1\r9 9\n2 3\nZZ\n", "iii", 0, "1 2 3", "", "ZZ"}));

// A slash ends the read with status 0, and the items still waiting stay as they were. It needs no
// blank before it, so "1 2/3" and "ab/cd" end at the slash too. Between quotes it is an ordinary
// character.
INSTANTIATE_TEST_SUITE_P(
    slash, value_list,
    ::testing::Values(list_case{"1 2,/ 9\nZZ\n", "iii", 0, "1 2 -", "", "ZZ"},
                      list_case{"/ 1 2 3\nZZ\n", "iii", 0, "- - -", "", "ZZ"},
                      list_case{"1\n/\nZZ\n", "iii", 0, "1 - -", "", "ZZ"},
                      list_case{"1 2/3\nZZ\n", "iii", 0, "1 2 -", "", "ZZ"},
                      list_case{"ab/cd x\nZZ\n", "tt", 0, "[ab  ] -", "", "ZZ"},
                      list_case{"'a/b' 'c,d'\nZZ\n", "tt", 0, "[a/b ] [c,d ]", "", "ZZ"}));

// A count that exceeds the items left is cut short: 5*9 fills three items and the rest is
// forgotten. The repeated value is converted anew for each item, so 3*5 gives an integer, a real
// and the text "5". A count with nothing after it makes nulls. 2147483647 is the largest count;
// one more and the whole word is taken as a value. A failure quotes the word with its count.
INSTANTIATE_TEST_SUITE_P(
    repeats, value_list,
    ::testing::Values(list_case{"2*,3\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{"2* 3\nZZ\n", "iii", 0, "- - 3", "", "ZZ"},
                      list_case{"1 2*\nZZ\n", "iii", 0, "1 - -", "", "ZZ"},
                      list_case{"3*/\nZZ\n", "iii", 0, "- - -", "", "ZZ"},
                      list_case{"2*1/ 3\nZZ\n", "iii", 0, "1 1 -", "", "ZZ"},
                      list_case{"5*9\nZZ\n", "iii", 0, "9 9 9", "", "ZZ"},
                      list_case{"01*5 2 3\nZZ\n", "iii", 0, "5 2 3", "", "ZZ"},
                      list_case{"1*4\n2*6\nZZ\n", "iii", 0, "4 6 6", "", "ZZ"},
                      list_case{"3*5\nZZ\n", "irt", 0, "5 5 [5   ]", "", "ZZ"},
                      list_case{"2*'a b' 1\nZZ\n", "tti", 0, "[a b ] [a b ] 1", "", "ZZ"},
                      list_case{"a*b c\nZZ\n", "tt", 0, "[a*b ] [c   ]", "", "ZZ"},
                      list_case{"2147483647*1\nZZ\n", "ii", 0, "1 1", "", "ZZ"},
                      // A count of 0 is no repeat count: the value is read whole.
                      list_case{"0*5 1 2\nZZ\n", "iii", BAD, "- - -", "0*5", "ZZ"},
                      list_case{"0*abc 00*\nZZ\n", "tt", 0, "[0*ab] [00* ]", "", "ZZ"},
                      list_case{"0* 1\nZZ\n", "ti", 0, "[0*  ] 1", "", "ZZ"},
                      list_case{"2147483648*1\nZZ\n", "ii", BAD, "- -", "2147483648*1", "ZZ"},
                      list_case{"+2*5\nZZ\n", "ii", BAD, "- -", "+2*5", "ZZ"},
                      list_case{"*5\nZZ\n", "i", BAD, "-", "*5", "ZZ"},
                      list_case{"2*x 1\nZZ\n", "iii", BAD, "- - -", "2*x", "ZZ"},
                      list_case{"1 2*'3'\nZZ\n", "iii", BAD, "1 - -", "2*'3'", "ZZ"}));

// An integer must use up its whole word and fit in 32 bits, or the read fails with the item unset.
// 4294967297 is 2^32 + 1 and would wrap round to 1 if overflow went unnoticed. Leading zeros do
// not count towards the range. Items before the bad one keep their values.
INSTANTIATE_TEST_SUITE_P(
    integers, value_list,
    ::testing::Values(
        list_case{"2147483647 -2147483648 +0\nZZ\n", "iii", 0, "2147483647 -2147483648 0", "",
                  "ZZ"},
        list_case{"00000000000000000000001 -0 +5\nZZ\n", "iii", 0, "1 0 5", "", "ZZ"},
        list_case{"2147483648\nZZ\n", "i", BAD, "-", "2147483648", "ZZ"},
        list_case{"-2147483648 -2147483649\nZZ\n", "ii", BAD, "-2147483648 -", "-2147483649", "ZZ"},
        list_case{"4294967297\nZZ\n", "i", BAD, "-", "4294967297", "ZZ"},
        list_case{"99999999999999999999\nZZ\n", "i", BAD, "-", "99999999999999999999", "ZZ"},
        list_case{"1 2 x\nZZ\n", "iii", BAD, "1 2 -", "x", "ZZ"},
        list_case{"+\nZZ\n", "i", BAD, "-", "+", "ZZ"},
        list_case{"-\nZZ\n", "i", BAD, "-", "-", "ZZ"},
        list_case{"1.0\nZZ\n", "i", BAD, "-", "1.0", "ZZ"},
        list_case{"1e3\nZZ\n", "i", BAD, "-", "1e3", "ZZ"},
        list_case{"12x\nZZ\n", "i", BAD, "-", "12x", "ZZ"},
        list_case{"1 +-2\nZZ\n", "ii", BAD, "1 -", "+-2", "ZZ"},
        list_case{"'1'\nZZ\n", "i", BAD, "-", "'1'", "ZZ"},
        list_case{"\"12\"\nZZ\n", "i", BAD, "-", "\"12\"", "ZZ"}));

// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one, ...992. The
// two values near 2.47e-324 lie just above and just below half the smallest double, so one rounds
// up to it and the other down to 0. Range is judged on digits and exponent together: 0.0001e-319
// is 1e-323, which is still above zero. Out of range is no failure, but a word that is not wholly
// a number is.
INSTANTIATE_TEST_SUITE_P(
    reals, value_list,
    ::testing::Values(
        list_case{"1 -1. +.5\nZZ\n", "rrr", 0, "1 -1 0.5", "", "ZZ"},
        list_case{"-.5e1 1e3 1E3\nZZ\n", "rrr", 0, "-5 1000 1000", "", "ZZ"},
        list_case{"1d3 1D-3 1e+3\nZZ\n", "rrr", 0, "1000 0.001 1000", "", "ZZ"},
        list_case{"00001.5 1.5e0003 2.5d+2\nZZ\n", "rrr", 0, "1.5 1500 250", "", "ZZ"},
        // Correctly rounded, ties to even.
        list_case{"0.1 9007199254740993 2.2250738585072011e-308\nZZ\n", "rrr", 0,
                  "0.10000000000000001 9007199254740992 2.2250738585072009e-308", "", "ZZ"},
        list_case{"12345678901234567890123456789e-20 4.9e-324\nZZ\n", "rr", 0,
                  "123456789.01234567 4.9406564584124654e-324", "", "ZZ"},
        list_case{"2.4703282292062328e-324 2.4703282292062327e-324\nZZ\n", "rr", 0,
                  "4.9406564584124654e-324 0", "", "ZZ"},
        list_case{"1.7976931348623157e308 1.7976931348623159e308\nZZ\n", "rr", 0,
                  "1.7976931348623157e+308 inf", "", "ZZ"},
        // Beyond the range: an infinity above, a zero below.
        list_case{"1e400 -1e400 1e-400 -1e-400\nZZ\n", "rrrr", 0, "inf -inf 0 -0", "", "ZZ"},
        list_case{"1e99999999999 0e99999999999 -0.000d-99999999999\nZZ\n", "rrr", 0, "inf 0 -0", "",
                  "ZZ"},
        list_case{"0.0001e-319 12345e305\nZZ\n", "rr", 0, "9.8813129168249309e-324 inf", "", "ZZ"},
        list_case{".\nZZ\n", "r", BAD, "-", ".", "ZZ"},
        list_case{"1e\nZZ\n", "r", BAD, "-", "1e", "ZZ"},
        list_case{"1e+\nZZ\n", "r", BAD, "-", "1e+", "ZZ"},
        list_case{"e5\nZZ\n", "r", BAD, "-", "e5", "ZZ"},
        list_case{"1.5+3\nZZ\n", "r", BAD, "-", "1.5+3", "ZZ"},
        list_case{"1.5-3\nZZ\n", "r", BAD, "-", "1.5-3", "ZZ"},
        list_case{"NaN\nZZ\n", "r", BAD, "-", "NaN", "ZZ"},
        list_case{"Inf\nZZ\n", "r", BAD, "-", "Inf", "ZZ"},
        list_case{"1q3\nZZ\n", "r", BAD, "-", "1q3", "ZZ"},
        list_case{"0x10\nZZ\n", "r", BAD, "-", "0x10", "ZZ"},
        list_case{"1.2.3\nZZ\n", "r", BAD, "-", "1.2.3", "ZZ"},
        list_case{"1e3.5\nZZ\n", "r", BAD, "-", "1e3.5", "ZZ"},
        list_case{"+\nZZ\n", "r", BAD, "-", "+", "ZZ"},
        list_case{"2 'x'\nZZ\n", "rr", BAD, "2 -", "'x'", "ZZ"}));

// A doubled delimiter stands for one of itself, while the other kind of quote is ordinary. An
// empty pair of quotes is a value, not a null, so its item is filled with blanks. Quotes inside an
// undelimited word are ordinary as well, which is why the second record of "'ab\ncd'" gives cd
// with its apostrophe. A quoted text cannot become a number, even when an integer is wanted.
INSTANTIATE_TEST_SUITE_P(
    texts, value_list,
    ::testing::Values(list_case{"'a''b' \"c\"\"d\"\nZZ\n", "tt", 0, "[a'b ] [c\"d ]", "", "ZZ"},
                      list_case{"\"it's\" 'say \"x\"'\nZZ\n", "tt", 0, "[it's] [say ]", "", "ZZ"},
                      list_case{"'a b,c/'\nZZ\n", "t", 0, "[a b,]", "", "ZZ"},
                      list_case{"'' x\nZZ\n", "tt", 0, "[    ] [x   ]", "", "ZZ"},
                      list_case{"ab'c ab\"c\nZZ\n", "tt", 0, "[ab'c] [ab\"c]", "", "ZZ"},
                      list_case{"abcdefgh,xy\nZZ\n", "tt", 0, "[abcd] [xy  ]", "", "ZZ"},
                      list_case{"ab\tcd\nZZ\n", "tt", 0, "[ab  ] [cd  ]", "", "ZZ"},
                      list_case{"'ab'  ,x\nZZ\n", "tt", 0, "[ab  ] [x   ]", "", "ZZ"},
                      list_case{"1 2.5\nZZ\n", "tt", 0, "[1   ] [2.5 ]", "", "ZZ"},
                      // An unclosed delimited text ends with its record.
                      list_case{"'ab\ncd'\nZZ\n", "tt", 0, "[ab  ] [cd' ]", "", "ZZ"},
                      list_case{"'ab \nZZ\n", "t", 0, "[ab  ]", "", "ZZ"},
                      // A delimited text must be followed by a separator.
                      list_case{"'ab'cd x\nZZ\n", "tt", BAD, "- -", "'ab'cd", "ZZ"},
                      list_case{"x y 'z'\nZZ\n", "tti", BAD, "[x   ] [y   ] -", "'z'", "ZZ"}));

// The end of file is reported only when items are still waiting for values, and those read before
// it are kept. A comma at the very end, as in "1 2,\n", gives the third item nothing and does not
// complete the list. A value that ends with the file, without a line end, still counts.
INSTANTIATE_TEST_SUITE_P(end_of_file, value_list,
                         ::testing::Values(list_case{"1 2", "iii", END, "1 2 -", "", "<eof>"},
                                           list_case{"1 2,\n", "iii", END, "1 2 -", "", "<eof>"},
                                           list_case{"", "iii", END, "- - -", "", "<eof>"},
                                           list_case{"\n \n", "i", END, "-", "", "<eof>"},
                                           list_case{"'abc", "ti", END, "[abc ] -", "", "<eof>"},
                                           // A read with no items passes over one record.
                                           list_case{"1 2\nZZ\n", "", 0, "", "", "ZZ"},
                                           list_case{"", "", END, "", "", "<eof>"}));

TEST(value_list_reads, every_read_starts_a_fresh_record) {
  run_context ctx;
  text_in file(ctx);
  // Three records for three reads of two items: the 3 is left over, the second record fits
  // exactly, and the last holds one comma.
  file.open_memory("1 2 3\n4,5\n,\n", "list.txt");
  std::int32_t a = 0;
  std::int32_t b = 0;
  // The array is constant, but its items refer to a and b, so the same list serves for several
  // reads.
  const std::array two{list_item::of(a), list_item::of(b)};
  ASSERT_EQ(read_list(file, two), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  ASSERT_EQ(read_list(file, two), 0);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  // A comma at the start of a read is a null value even after earlier reads.
  EXPECT_EQ(read_list(file, two), END);
  // The comma leaves a alone, and the search for the second value runs into the end, so both
  // variables still hold what the second read gave them.
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
}

TEST(value_list_reads, valued_items_get_a_value_only_when_given_one) {
  run_context ctx;
  text_in file(ctx);
  file.open_memory(",2.5\n", "list.txt");
  valued<std::int32_t> n(ctx, "n");
  valued<double> x(ctx, "x");
  // These items carry no flag of their own: the valued objects record whether a value arrived. The
  // comma at the start skips n, and 2.5 goes to x.
  const std::array items{list_item::of(n), list_item::of(x)};
  ASSERT_EQ(read_list(file, items), 0);
  EXPECT_FALSE(n.has_value());
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x(), 2.5);
}

TEST(value_list_reads, detail_of_a_failure_does_not_outlive_the_next_read) {
  run_context ctx;
  text_in file(ctx);
  file.open_memory("x1\n", "list.txt");
  std::int32_t a = 0;
  const std::array one{list_item::of(a)};
  ASSERT_EQ(read_list(file, one), BAD);
  EXPECT_EQ(file.detail(), "x1");
  // The second read fails too, by reaching the end, but it has no value to quote. A detail left
  // from before would blame x1 for it.
  ASSERT_EQ(read_list(file, one), END);
  EXPECT_EQ(file.detail(), "");
}

TEST(value_list_reads, bad_value_without_status_ends_the_run_naming_it) {
  run_context ctx;
  text_in file(ctx);
  file.open_memory("7 x1\n", "params.txt");
  std::int32_t a = 0;
  std::int32_t b = 0;
  const std::array two{list_item::of(a), list_item::of(b)};
  // require ends the run on a status other than success. run_captured returns even so, with the
  // exit status and both output streams to look at.
  const testing::run_result r =
      testing::run_captured(ctx, [&] { require(read_list(file, two), file); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.status, static_cast<int>(exit_status::error));
  // The value before the bad one was stored before the run ended.
  EXPECT_EQ(a, 7);
  EXPECT_NE(r.err.find("x1"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("params.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(value_list_reads, a_long_record_is_read_whole) {
  // Values, a slash and the rest of the record far beyond a few thousand
  // characters, in one record and across a continuation.
  const std::string blanks(3000, ' ');
  // Follows the last value wanted, so the 9 must be dropped with the rest of its record, however
  // far off it is.
  const std::string tail = std::string(5000, ' ') + "9";
  const std::string cases[][5] = {
      // bytes, kinds, values, detail, next
      {"1" + blanks + "2\nZZ\n", "ii", "1 2", "", "ZZ"},
      {blanks + "\n" + blanks + "7\nZZ\n", "i", "7", "", "ZZ"},
      {"1 2" + tail + "\nZZ\n", "ii", "1 2", "", "ZZ"},
      {"1" + blanks + "/ 5\nZZ\n", "ii", "1 -", "", "ZZ"},
      {"1" + blanks + ",," + blanks + "3\nZZ\n", "iii", "1 - 3", "", "ZZ"},
      {"'ab" + blanks + "' 5\nZZ\n", "ti", "[ab  ] 5", "", "ZZ"},
      {"1" + blanks + "x1\nZZ\n", "ii", "1 -", "x1", "ZZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[2]);
    // A case with a detail is one that fails on a bad value; the others must succeed. A case that
    // reaches the end of file could not be written in this table.
    const int status = c[3].empty() ? 0 : BAD;
    // The pointers stay good for the call, since the strings belong to the table and expect_case
    // keeps nothing.
    expect_case({c[0].c_str(), c[1].c_str(), status, c[2].c_str(), c[3].c_str(), c[4].c_str()});
  }
}

TEST(value_list_reads, long_records_and_many_items) {
  run_context ctx;
  std::string bytes;
  // With 200 values to a record this makes 25 records. Within a record a comma and a blank
  // separate the values; between 200 and 201 there is only the line end, which has to do the same.
  constexpr int count = 5000;
  // Records of 200 values.
  for (int k = 1; k <= count; ++k) bytes += std::to_string(k) + (k % 200 == 0 ? "\n" : ", ");
  text_in file(ctx);
  file.open_memory(bytes, "list.txt");
  std::vector<std::int32_t> values(count, 0);
  std::vector<list_item> items;
  items.reserve(values.size());
  // values has its final size by now; growing it would leave the items referring to freed
  // elements.
  for (auto& v : values) items.push_back(list_item::of(v));
  ASSERT_EQ(read_list(file, items), 0);
  // ASSERT stops at the first wrong value, where one lost value would otherwise bring a failure
  // for each one after it.
  for (int k = 1; k <= count; ++k) ASSERT_EQ(values[static_cast<std::size_t>(k - 1)], k);
}

}  // namespace
}  // namespace quelbrook::records
