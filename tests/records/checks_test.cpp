//===- tests/records/checks_test.cpp - Run-time checks, messages, tracebacks ===//

#include "records/checks.h"

#include "records/console.h"
#include "records/diagnostics.h"
#include "records/run_context.h"
#include "records/run_end.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quelbrook::records {
namespace {

using testing::run_result;

/// A call that must end the run.
run_result run_until_end(run_context& ctx, const std::function<void()>& call) {
  run_result r = testing::run_captured(ctx, call);
  // EXPECT_TRUE and not ASSERT_TRUE: an ASSERT macro cannot be used in a function that returns a
  // value. A call that comes back normally is therefore reported here, and the caller still gets
  // the captured result to check.
  EXPECT_TRUE(r.ended) << "the run did not end";
  return r;
}

void inner_routine(run_context& ctx, array1<int, 3>& a, int i,
                   quelbrook::source_site caller = quelbrook::source_site::current()) {
  trace_scope scope(ctx, "INNER", caller);
  a(i) = 1;
}

TEST(checks, subscripts_within_bounds_pass) {
  run_context ctx;
  array1<int, 3> a(ctx, "A");
  a(1) = 1;
  a(3) = 3;
  array2<double, 2, 3> b(ctx, "B");
  b(2, 3) = 6.0;
  b(1, 1) = 1.0;
  EXPECT_EQ(a(1) + a(3), 4);
  EXPECT_EQ(b(2, 3), 6.0);
  array3<double, 2, 2, 2> c(ctx, "C");
  c(2, 1, 2) = 5.0;
  // The plane number is the third subscript, and the other two keep their order: c(2, 1, 2) is
  // read back as element (2, 1) of plane 2.
  EXPECT_EQ(c.plane(2)(2, 1), 5.0);
  EXPECT_STREQ(c.plane(1).name(), "C");
}

TEST(checks, a_subscript_out_of_bounds_ends_the_run_naming_array_and_bound) {
  run_context ctx;
  struct row {
    std::function<void()> call;
    std::string needle;
  };
  array1<int, 3> a(ctx, "INDEX");
  array2<int, 32, 16> g(ctx, "GAGE");
  array3<double, 2, 3, 4> v(ctx, "VOLM");
  // Whichever subscript varies fastest in storage, one of the two GAGE rows would still fall
  // inside the 512 elements: (33, 1) at offset 32 or (1, 17) at offset 16. Only a check of each
  // subscript against its own bound rejects both. The plane row must report the name of the whole
  // array.
  const row rows[] = {
      {[&] { (void)a(4); }, "subscript 1 of array INDEX is 4, above its upper bound 3"},
      {[&] { (void)a(0); }, "subscript 1 of array INDEX is 0, below its lower bound 1"},
      {[&] { (void)g(33, 1); }, "subscript 1 of array GAGE is 33, above its upper bound 32"},
      {[&] { (void)g(1, 17); }, "subscript 2 of array GAGE is 17, above its upper bound 16"},
      {[&] { (void)v(1, 1, 5); }, "subscript 3 of array VOLM is 5, above its upper bound 4"},
      {[&] { (void)v.plane(1)(1, 4); }, "subscript 2 of array VOLM is 4, above its upper bound 3"},
  };
  for (const row& r : rows) {
    const run_result e = run_until_end(ctx, r.call);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    EXPECT_NE(e.err.find(r.needle), std::string::npos) << e.err;
    // The line number after the colon is left out, so edits to this file do not break the match.
    EXPECT_NE(e.err.find("tests/records/checks_test.cpp:"), std::string::npos) << e.err;
  }
}

TEST(checks, the_report_names_the_routine_and_the_traceback_lists_callers) {
  run_context ctx;
  array1<int, 3> a(ctx, "A");
  const run_result e = run_until_end(ctx, [&] {
    trace_scope outer(ctx, "OUTER", quelbrook::source_site::current());
    inner_routine(ctx, a, 7);
  });
  EXPECT_EQ(e.status, 2);
  EXPECT_NE(e.err.find("(in INNER at tests/records/checks_test.cpp:"), std::string::npos) << e.err;
  // The two leading blanks pick out the traceback line: the report's "(in INNER at" has only one
  // blank before the name.
  const auto inner = e.err.find("  INNER at tests/records/checks_test.cpp:");
  const auto outer = e.err.find("  OUTER at tests/records/checks_test.cpp:");
  // Both must be found before they are compared: npos is the largest value, so a missing OUTER
  // would still satisfy the "less than" below.
  ASSERT_NE(inner, std::string::npos) << e.err;
  ASSERT_NE(outer, std::string::npos) << e.err;
  EXPECT_LT(inner, outer);
}

TEST(checks, reading_an_unvalued_scalar_ends_the_run) {
  run_context ctx;
  valued<double> t(ctx, "T");
  const run_result e = run_until_end(ctx, [&] { (void)t(); });
  EXPECT_EQ(e.status, 2);
  EXPECT_NE(e.err.find("variable T is used before it has been given a value"), std::string::npos)
      << e.err;

  // The ended run leaves t usable, and an assignment is enough to make it readable.
  t = 2.5;
  EXPECT_EQ(t(), 2.5);
  valued<int> n(ctx, "n", 3);
  EXPECT_EQ(n(), 3);
}

TEST(checks, message_service_writes_text_as_it_stands_and_goes_on) {
  run_context ctx;
  console_capture cap(ctx);
  const std::string path(256, ' ');
  message(ctx, "Cannot open file " + path);
  EXPECT_EQ(cap.out(), "Cannot open file " + path + "\n");
  // 17 characters of text, 256 blanks and the line end: trailing blanks are not trimmed.
  EXPECT_EQ(cap.out().size(), 274u);
  EXPECT_NE(cap.err().find("Traceback"), std::string::npos);
}

TEST(checks, plain_stop_writes_nothing_and_gives_status_0) {
  run_context ctx;
  // The status and both outputs match those of a call that did nothing, so it is the check in
  // run_until_end that tells a stop from a plain return.
  const run_result e = run_until_end(ctx, [&] { plain_stop(ctx); });
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "");
}

}  // namespace
}  // namespace quelbrook::records
