//===- tests/driver/output_options_test.cpp - The output options and their documents ===//
//
// The table of output options is the one source of their names, file words
// and the CSV table's columns: the help, the README, docs/file-formats.md and
// the manual page must say what it says.

#include "driver/output_options.h"
#include "report/csv_table.h"
#include "tests/driver/driver_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::run_result;
using testing::run_with;

std::string source_file(const char* path) {
  return quelbrook::testing::slurp(std::filesystem::path(QB_SOURCE_DIR) / path);
}

/// The lines of `text`, without their line feeds.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/// The CSV table's columns, as its header names them.
std::vector<std::string> columns() {
  std::vector<std::string> c;
  std::istringstream in{std::string(report::CSV_HEADER)};
  for (std::string name; std::getline(in, name, ',');) c.push_back(name);
  return c;
}

/// A name as the manual page writes it: each "-" as "\-".
std::string man_escaped(std::string_view s) {
  std::string e;
  for (const char c : s) e += c == '-' ? std::string("\\-") : std::string(1, c);
  return e;
}

/// The texts one after the other.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (const std::string_view p : parts) s += p;
  return s;
}

std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

TEST(output_options, the_help_shows_every_option_and_the_columns) {
  const run_result help = run_with({"--help"});
  ASSERT_EQ(help.status, 0);
  for (const output_option& o : OUTPUT_OPTIONS) {
    const std::string_view n = o.name;
    const std::string_view f = o.file;
    EXPECT_NE(help.out.find(joined({"[", n, " ", f, "]"})), std::string::npos) << n;
    std::string lines = joined({"\n  ", n, " ", f, ", ", n, "=", f, "\n"});
    for (const std::string_view line : o.help) lines += joined({"      ", line, "\n"});
    EXPECT_NE(help.out.find(lines), std::string::npos) << n << "\n" << help.out;
  }
  EXPECT_NE(help.out.find("\n      " + std::string(report::CSV_HEADER) + "\n"), std::string::npos);
}

TEST(output_options, the_readme_shows_every_option_and_the_columns) {
  const std::vector<std::string> readme = lines_of(source_file("README.md"));
  for (const output_option& o : OUTPUT_OPTIONS) {
    const std::string_view n = o.name;
    const std::string_view f = o.file;
    const std::string row = joined({"| `", n, " ", f, "`, `", n, "=", f, "` | "});
    EXPECT_TRUE(std::any_of(readme.begin(), readme.end(),
                            [&](const std::string& l) { return l.starts_with(row); }))
        << "the README's table of options has no row " << row;
    const std::string heading = joined({"(`", n, "`)"});
    EXPECT_TRUE(std::any_of(
        readme.begin(), readme.end(),
        [&](const std::string& l) { return l.starts_with("### ") && l.ends_with(heading); }))
        << "the README has no section on " << n;
  }
  // The example's header line, and one row per column in the table of
  // columns, in the header's order.
  EXPECT_TRUE(has_line(readme, report::CSV_HEADER));
  auto at = readme.begin();
  for (const std::string& c : columns()) {
    at = std::find_if(at, readme.end(), [&](const std::string& l) {
      return l.starts_with(joined({"| `", c, "` | "}));
    });
    ASSERT_NE(at, readme.end()) << "the README's table of columns has no row " << c
                                << " after the row of the column before it";
  }
}

TEST(output_options, the_file_formats_show_every_option_and_the_header) {
  const std::string formats = source_file("docs/file-formats.md");
  const std::vector<std::string> lines = lines_of(formats);
  for (const output_option& o : OUTPUT_OPTIONS) {
    const std::string heading = joined({"(`", o.name, "`)"});
    EXPECT_TRUE(std::any_of(
        lines.begin(), lines.end(),
        [&](const std::string& l) { return l.starts_with("## ") && l.ends_with(heading); }))
        << "docs/file-formats.md has no section on " << o.name;
  }
  EXPECT_NE(formats.find("`" + std::string(report::CSV_HEADER) + "`"), std::string::npos);
}

TEST(output_options, the_manual_page_shows_every_option_and_the_columns) {
  const std::string man = source_file("docs/man/quelbrook.1");
  for (const output_option& o : OUTPUT_OPTIONS) {
    const std::string n = man_escaped(o.name);
    const std::string f = lower(o.file);
    const std::string synopsis = joined({".RB [ ", n, "\n.IR ", f, " ]\n"});
    EXPECT_NE(man.find(synopsis), std::string::npos) << synopsis;
    const std::string item = joined({".TP\n.BI ", n, " \" ", f, "\\fR, \" ", n, "= ", f, "\n"});
    EXPECT_NE(man.find(item), std::string::npos) << item;
  }
  // The columns, as bold words between "with the columns" and the rows of
  // the totals.
  const std::string from = "with the columns\n";
  const std::size_t begin = man.find(from);
  const std::size_t end = man.find("\nand rows for the points", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> named;
  std::istringstream words(man.substr(begin + from.size(), end - begin - from.size()));
  bool quoted = false;
  for (std::string w; words >> w;) {
    // Between quotes stand the separators (", " and " and ").
    if (std::count(w.begin(), w.end(), '"') % 2 == 1) quoted = !quoted;
    if (quoted || w.find('"') != std::string::npos || w == ".BR") continue;
    if (w.ends_with(",")) w.pop_back();
    if (!w.empty()) named.push_back(w);
  }
  EXPECT_EQ(named, columns());
}

}  // namespace
}  // namespace quelbrook::driver
