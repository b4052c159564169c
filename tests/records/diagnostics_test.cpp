//===- tests/records/diagnostics_test.cpp - Texts of messages -------------===//
//
// The pieces messages are made of: a path in quotes as it stands, and a path
// as a word of a command to type, quoted as the system's shell needs it.
//
#include "records/diagnostics.h"

#include "tests/support/posix_only.h"

#include <gtest/gtest.h>

#include <string>

namespace quelbrook::records {
namespace {

TEST(diagnostics, a_quoted_path_stands_as_it_is_but_for_control_bytes) {
  EXPECT_EQ(quote_path("C:\\runs\\r\xC3\xA9"
                       "f.hyd"),
            "\"C:\\runs\\r\xC3\xA9"
            "f.hyd\"");
  EXPECT_EQ(quote_path("a\tb\nc\x7F"), "\"a\\x09b\\x0Ac\\x7F\"");
  EXPECT_EQ(quote_path(""), "\"\"");
}

TEST(diagnostics, a_path_in_a_command_is_quoted_only_where_the_shell_needs_it) {
  struct row {
    const char* path;
    const char* word;
  };
#if QB_TEST_POSIX
  const row rows[] = {
      {"runs/ref-1.hyd", "runs/ref-1.hyd"},
      {"my runs/ref.hyd", "'my runs/ref.hyd'"},
      {"case's.hyd", "'case'\\''s.hyd'"},
      {"a$b.hyd", "'a$b.hyd'"},
      {"", "''"},
  };
#else
  const row rows[] = {
      {"C:\\runs\\ref-1.hyd", "C:\\runs\\ref-1.hyd"},
      {"D:\\my runs\\ref.hyd", "\"D:\\my runs\\ref.hyd\""},
      {"case's.hyd", "\"case's.hyd\""},
      {"a&b.hyd", "\"a&b.hyd\""},
      {"", "\"\""},
  };
#endif
  for (const row& r : rows) EXPECT_EQ(command_word(r.path), r.word) << r.path;
}

}  // namespace
}  // namespace quelbrook::records
