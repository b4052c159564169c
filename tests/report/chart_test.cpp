//===- tests/report/chart_test.cpp - The chart page -----------------------===//
//
// The page's structure is checked by tests/report/check_chart.py, which
// parses it as XML: a real parser says whether it is well-formed, and it
// counts the panels and each line's markers. The helpers are checked on
// their own edges.
//

#include "report/chart.h"

#include "records/run_context.h"
#include "records/text_files.h"
#include "report/cells.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"
#include "util/capacities.h"
#include "util/run_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace quelbrook::report {
namespace {

// The run data the chart reads, as the driver holds it.
struct run_data {
  explicit run_data(records::run_context& ctx)
      : VOLM(ctx, "VOLM"), casename(ctx, "casename"), casedir(ctx, "casedir"), NAME(ctx, "NAME") {}
  volume_array VOLM;
  records::array1<text<LENCASE>, MXCASE> casename;
  records::array1<double, MXCASE> casedir;
  name_table NAME;
};

class chart : public testing::scratch_test {
 protected:
  records::run_context ctx;  ///< the run each test makes, afresh
  /// Writes the chart of `cases` (1 first) over NACCT points and NYEAR
  /// years of d_ and checks its structure; `names` are the panel titles'
  /// names as the page must show them.
  void check(const std::vector<int>& cases, int NACCT, int NYEAR,
             const std::vector<std::string>& names, int finite_years = -1) {
    const std::string file = path("chart.html");
    records::text_out out(ctx);
    ASSERT_EQ(out.open(file), 0);
    const run_view run{d_->VOLM, d_->casename, d_->casedir, cases, d_->NAME, 1949, NACCT, NYEAR};
    write_chart(out, run, text<LENVERSION>("v<1>"));
    ASSERT_EQ(out.close(), 0);
    std::string command = "python3 " QB_SOURCE_ROOT "tests/report/check_chart.py '" + file + "' " +
                          std::to_string(NACCT) + " " + std::to_string(cases.size()) + " " +
                          std::to_string(finite_years < 0 ? NYEAR : finite_years);
    if (!names.empty()) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : "\n") + n;
      command += " '" + put("names.txt", list) + "'";
    }
    // The structure check is a Python script: a test program of the
    // Windows build, run under wine, cannot start it (check-demo.sh checks
    // the demo's chart of that build).
    if (!QB_TEST_POSIX) GTEST_SKIP() << "python3 cannot be started from a Windows test program";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::unique_ptr<run_data> d_ = std::make_unique<run_data>(ctx);
};

TEST_F(chart, one_panel_per_point_and_one_marker_per_year_on_every_line) {
  // The largest run: 32 points, the reference and 5 impact cases, 128 years,
  // volumes of every size and sign, impacts that grow, names to escape.
  std::vector<std::string> names;
  for (int k = 1; k <= MXACCT; ++k) {
    d_->NAME(k) = (k % 2 ? "*Main " : "-Trib ") + std::to_string(k);
    names.push_back((k % 2 ? "Main " : "Trib ") + std::to_string(k));
    for (int y = 1; y <= MXYEAR; ++y) {
      const double ref = std::pow(10.0, k % 9) * (1.5 + std::sin(y)) * (k % 5 ? 1 : -1);
      d_->VOLM(k, y, 1) = ref;
      for (int L = 2; L <= MXCASE; ++L) d_->VOLM(k, y, L) = ref - L * y * std::pow(3.0, k % 7);
    }
  }
  d_->NAME(2) = "-A&B <\"C\"> 'D'";
  names.at(1) = "A&B <\"C\"> 'D'";
  std::vector<int> all(MXCASE);
  std::iota(all.begin(), all.end(), 1);
  for (int L = 1; L <= MXCASE; ++L) {
    d_->casename(L) = "Case <" + std::to_string(L) + "> & co";
    d_->casedir(L) = L % 2 ? 1.0 : -1.0;
  }
  check(all, MXACCT, MXYEAR, names);
  // Cases left out, one year, and the reference alone.
  check({1, 3, 6}, 5, 1, {});
  check({1}, 1, 30, {});
}

TEST_F(chart, values_without_display_have_no_marker_and_bad_bytes_are_replaced) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  d_->NAME(1) =
      std::string("-Bad \x01\xff\xc3 \xe2\x82\xac");  // a control, stray bytes, a euro sign
  for (int y = 1; y <= 4; ++y) {
    d_->VOLM(1, y, 1) = 100.0 * y;
    d_->VOLM(1, y, 2) = 100.0 * y;  // no impact at all: a flat line on 0
  }
  d_->VOLM(1, 2, 1) = nan;
  d_->VOLM(1, 3, 1) = -inf;
  d_->VOLM(1, 2, 2) = nan;
  d_->VOLM(1, 3, 2) = 1.0e300;
  // Years 2 and 3 of the reference, and so of the impact, have no value.
  check({1, 2}, 1, 4, {"Bad \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xe2\x82\xac"}, 2);
}

TEST(chart_helpers, escaping_ticks_and_labels) {
  std::string s;
  append_escaped(s, "a&b<c>\"d\"'e'\t\xc3\xa9\xed\xa0\x80\xef\xbf\xbf");
  EXPECT_EQ(s,
            "a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;\t\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd"
            "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");

  struct step_case {
    double span;
    double step;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const step_case c : {step_case{100, 50},
                            {1.0, 0.5},
                            {29, 10},
                            {127, 50},
                            {7, 2},
                            {1.2e6, 5e5},
                            {0.003, 0.001},
                            {10, 5},
                            {4, 1},
                            {0, 1},
                            {-5, 1},
                            {inf, 1},
                            {std::nan(""), 1}}) {
    EXPECT_DOUBLE_EQ(nice_step(c.span, 4), c.step) << c.span;
  }

  struct label_case {
    double v;
    double step;
    const char* label;
  };
  for (const label_case c : {label_case{0, 1, "0"},
                             {-0.0, 1, "0"},
                             {999, 1, "999"},
                             {1000, 1, "1,000"},
                             {-1234567, 1, "\u22121,234,567"},
                             {2500.7, 1, "2,501"},
                             {0.30000000000000004, 0.1, "0.3"},
                             {-0.25, 0.05, "\u22120.25"},
                             {-1e-12, 0.5, "0.0"},
                             {12345.5, 0.5, "12,345.5"}}) {
    EXPECT_EQ(tick_label(c.v, c.step), c.label) << c.v;
  }
}

}  // namespace
}  // namespace quelbrook::report
