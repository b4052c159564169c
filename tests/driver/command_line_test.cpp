//===- tests/driver/command_line_test.cpp - Help, version and the path argument ===//

#include "tests/driver/driver_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::pad;
using testing::run_result;
using testing::run_with;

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
  for (const char* part : {"\nUsage: quelbrook <parameter file pathname>\n", "parameter file",
                           "README.md", "docs/file-formats.md", "\n  0  ", "\n  1  ", "\n  2  "}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part << "\n" << help.out;
  }
}

TEST(command_line, any_other_single_argument_is_the_parameter_file) {
  // Near misses of the options are paths like any other: the run tries to open them.
  for (const std::string arg : {"-h", "-help", "--Help", "--help=1", "--help ", " --version",
                                "--versions", "-V", "help", "version"}) {
    const run_result o = run_with({arg});
    EXPECT_EQ(o.status, 2) << arg;
    EXPECT_EQ(o.out, "Cannot open file " + pad(arg, 256) + "\n") << arg;
  }
}

TEST(command_line, options_among_other_arguments_give_the_usage_text) {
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

}  // namespace
}  // namespace quelbrook::driver
