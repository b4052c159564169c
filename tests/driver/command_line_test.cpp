//===- tests/driver/command_line_test.cpp - Help, version and the path argument ===//

#include "report/csv_table.h"
#include "tests/driver/driver_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::pad;
using testing::run_result;
using testing::run_with;

// Runs the program with different argument lists and checks its exit status, standard output and
// standard error. Help and version are accepted only alone and end with 0. A single argument that
// is not an option is taken as the parameter file, and one that cannot be opened ends with 2.
// Wrong uses end with 1 and the usage text, which the later tests take from a plain wrong call and
// compare with the others.
TEST(command_line, help_and_version_alone_print_and_end_normally) {
  const run_result version = run_with({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quelbrook " QB_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const run_result help = run_with({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("quelbrook: ", 0), 0u) << help.out;
  EXPECT_EQ(help.out.back(), '\n');
  // These parts are looked for one at a time so that a failure names the missing piece, which the
  // comparison of the whole text below does not do. The column heading comes from the report code,
  // so the help has to follow when that changes, and the file with the expected text along with
  // it.
  for (const std::string_view part :
       {std::string_view("\nUsage: quelbrook <parameter file pathname>\n"),
        {"parameter file"},
        {"--table FILE.csv"},
        {"--chart FILE.html"},
        report::CSV_HEADER,
        {"README.md"},
        {"docs/file-formats.md"},
        {"examples/demo"},
        {"/usr/share/doc/quelbrook"},
        {"\n  0  "},
        {"\n  1  "},
        {"\n  2  "}}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
  // The help is put together from its texts and the table of output
  // options: it stays byte for byte the text it is.
  EXPECT_EQ(help.out, quelbrook::testing::slurp(std::filesystem::path(QB_SOURCE_DIR) /
                                                "tests/driver/expected_help.txt"));
}

// Status 2 and the open error show that the argument got as far as being opened; a refused option
// would give 1. A single dash, or a blank before the two dashes, is enough to make it a path. The
// name is padded to 256 in the message.
TEST(command_line, any_other_single_argument_is_the_parameter_file) {
  // Near misses of the options that do not begin with "--" are paths like
  // any other: the run tries to open them.
  for (const std::string arg : {"-h", "-help", " --version", "-V", "-", "help", "version"}) {
    const run_result o = run_with({arg});
    EXPECT_EQ(o.status, 2) << arg;
    EXPECT_EQ(o.out, "Cannot open file " + pad(arg, 256) + "\n") << arg;
  }
  // After "--" an argument that begins with "--" is a path too.
  const run_result o = run_with({"--", "--table"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "Cannot open file " + pad("--table", 256) + "\n");
}

TEST(command_line, options_among_other_arguments_give_the_usage_text) {
  // Two paths are a plain wrong call, and their output is the reference for the rows below, so the
  // usage text is not repeated here.
  const run_result usage = run_with({"a.par", "b.par"});
  ASSERT_EQ(usage.status, 1);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help", "--version"},
                                               {"--version", "run.par"},
                                               {"run.par", "--help"},
                                               {"--help", "--help"}}) {
    const run_result o = run_with(args);
    EXPECT_EQ(o.status, 1) << args.front() << " " << args.back();
    EXPECT_EQ(o.out, usage.out) << args.front() << " " << args.back();
  }
}

// Standard output carries the same usage text for every mistake, and standard error says which one
// it was.
TEST(command_line, a_wrong_option_gives_the_usage_text_and_names_it) {
  const run_result usage = run_with({});
  struct row {
    std::vector<std::string> args;
    std::string err;  // what standard error says is wrong
  };
  // An option's value may follow as the next argument or after an equals sign, and a blank value
  // is refused in the same way as an empty one. With one dash "-table" is a path, so "t.csv" and
  // "run.par" count beside it and make three, and the message adds a hint about the two dashes.
  const row rows[] = {
      {{"--Help"}, "unknown option \"--Help\""},
      {{"--help=1"}, "unknown option \"--help=1\""},
      {{"--versions", "run.par"}, "unknown option \"--versions\""},
      {{"run.par", "--tables=t.csv"}, "unknown option \"--tables=t.csv\""},
      {{"run.par", "--table"}, "--table needs a file name after it"},
      {{"--chart=", "run.par"}, "--chart needs a file name, not an empty or blank one"},
      {{"--table", "  ", "run.par"}, "--table needs a file name, not an empty or blank one"},
      {{"--table=a.csv", "--table", "b.csv", "run.par"}, "--table is given twice"},
      {{"--chart", "c.html"}, "no parameter file is given"},
      {{"--chart", "c.html", "a.par", "b.par"},
       "2 parameter files are given (\"a.par\", \"b.par\"); quelbrook takes exactly one"},
      {{"--help", "--table", "t.csv"}, "--help goes alone"},
      {{}, "no parameter file is given"},
      {{"-table", "t.csv", "run.par"},
       "3 parameter files are given (\"-table\", \"t.csv\", \"run.par\"); quelbrook takes "
       "exactly one (an option begins with two dashes, as in --table)"},
  };
  for (const row& r : rows) {
    const run_result o = run_with(r.args);
    EXPECT_EQ(o.status, 1) << r.err;
    EXPECT_EQ(o.out, usage.out) << r.err;
    EXPECT_NE(o.err.find("quelbrook: " + r.err), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("usage: quelbrook [--table FILE.csv] [--chart FILE.html] PARAMETER-FILE"),
              std::string::npos)
        << o.err;
    // What is wrong comes first, before the traceback of the usage message.
    EXPECT_EQ(o.err.find("quelbrook: "), 0u) << o.err;
    // Comparing the two positions checks the order: the reason has to be read before the
    // traceback.
    EXPECT_LT(o.err.find("quelbrook: " + r.err), o.err.find("Traceback")) << o.err;
  }
}

}  // namespace
}  // namespace quelbrook::driver
