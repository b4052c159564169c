//===- tests/driver/outputs_test.cpp - The CSV table and the chart of a run ===//
//
// Whole runs with --table and --chart: the report and the console stay what
// the run without them gives, the CSV table reads back to every cell of the
// report, and the outputs are put in place with the report or not at all.
//

#include "records/out_buffer.h"
#include "report/irep.h"
#include "tests/driver/driver_fixture.h"
#include "tests/support/posix_only.h"
#include "tools/hydfile/hydfile.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#if QB_TEST_POSIX
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::run_result;
using testing::run_with;

constexpr int POINTS = 25;  // two points in the trailing block
constexpr int YEARS = 3;
constexpr int FIRST_YEAR = 1950;

/// One record of an RFC 4180 text: its fields, quotes undone. `at` moves
/// past the record's CR LF.
std::vector<std::string> csv_record(const std::string& s, std::size_t& at) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  while (at < s.size()) {
    const char c = s[at++];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (at < s.size() && s[at] == '"') {
        fields.back() += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' && at < s.size() && s[at] == '\n') {
      ++at;
      return fields;
    } else {
      fields.back() += c;
    }
  }
  ADD_FAILURE() << "the last record has no CR LF";
  return fields;
}

/// The report field IREP gives `v`, blanks cut.
std::string shown(double v) {
  std::array<char, report::VOLUME_WIDTH> f{};
  report::volume_text(v, f);
  const std::string s(f.data(), f.size());
  return s.substr(s.find_first_not_of(' '));
}

class outputs : public quelbrook::testing::scratch_test {
 protected:
  void SetUp() override {
    // Cases 2 and 4 take part (the second impact direction is "-"); case 3 is null.
    put("run.par", "Outputs\nv2\n" + path("accts.txt") + "\n3\n" + path("ref.hyd") + "\n" +
                       path("c2.hyd") + "\nnull\n" + path("c4.hyd") + "\n" + path("report.htm") +
                       "\ny\nReference run\nPumping, \"north\"\nNot run\nRecharge & <mound>\n"
                       "+ + -\n0 1950 1950 1952 0 0\n");
    std::string accts;
    for (int k = 1; k <= POINTS; ++k) {
      const std::string name = k == 2   ? "-Dry, Old & <New>"
                               : k == 3 ? "*Kel'ler Reach"
                               : k % 3  ? "-Trib " + std::to_string(k)
                                        : "*Main " + std::to_string(k);
      accts += "\"" + name + "\" +G" + std::to_string(k) + "\n";
    }
    put("accts.txt", accts);
    hydrograph("ref.hyd", 1.0, 0.0);
    hydrograph("c2.hyd", 0.97, -3.0);
    hydrograph("c4.hyd", 1.02, 4.5);
  }

  /// A parameter file `leaf` as run.par, with term files: `terms` names the
  /// term files of cases 1, 2 and 4, and `report` the report.
  void par_with_terms(const char* leaf, const std::array<std::string, 3>& terms,
                      const std::string& report) {
    put(leaf, "Outputs\nv2\n" + path("accts.txt") + "\n3\n" + path("ref.hyd") + "\n" +
                  path("c2.hyd") + "\nnull\n" + path("c4.hyd") + "\n" + report +
                  "\ny\nReference run\nPumping, \"north\"\nNot run\nRecharge & <mound>\n"
                  "+ + -\n0 1950 1950 1952 1 0\n" +
                  terms[0] + "\n" + terms[1] + "\n" + terms[2] + "\n");
  }

  /// A hydrograph file of one series per point: the flow of point k in step
  /// s gives (k * k * 37.3 - 400 + s * 1.37) * scale + shift acre-feet, so
  /// that the volumes are fractional, of both signs and of every size, and
  /// their differences partly below 10 acre-feet.
  void hydrograph(const char* leaf, double scale, double shift) {
    hydfile::hyd_data h;
    for (int k = 1; k <= POINTS; ++k) {
      std::string label = "G";
      label += std::to_string(k);
      h.labels.push_back(hydfile::pad_label(label));
    }
    for (int s = 0; s <= YEARS * NSTEPYEAR; ++s) {
      h.times.push_back(s + 1);
      for (int k = 1; k <= POINTS; ++k) {
        h.values.push_back(((k * k * 37.3 - 400 + s * 1.37) * scale + shift) * CUFT_PER_ACFT);
      }
    }
    ASSERT_EQ(hydfile::write_hydrograph(path(leaf), h), 0);
  }
};

TEST_F(outputs, table_reads_back_to_every_cell_of_the_report) {
  const run_result plain = run_with({path("run.par")});
  ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
  const std::string report = slurp(path("report.htm"));

  const run_result o =
      run_with({"--table", path("t.csv"), path("run.par"), "--chart=" + path("c.html")});
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.out, plain.out) << "the console log is the run's without options";
  EXPECT_EQ(slurp(path("report.htm")), report) << "the report is the run's without options";
  EXPECT_NE(o.err.find(", table " + path("t.csv") + ", chart " + path("c.html") + "\n"),
            std::string::npos)
      << o.err;
  // The chart: a panel per point, a line per case taking part, a marker a year.
  const std::string check = "python3 " QB_SOURCE_ROOT "tests/report/check_chart.py '" +
                            path("c.html") + "' " + std::to_string(POINTS) + " 3 " +
                            std::to_string(YEARS);
  // (A Python script, which a Windows test program under wine cannot start:
  // check-demo.sh checks the demo's chart of that build.)
  if (QB_TEST_POSIX) {
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
  }

  const std::string csv = slurp(path("t.csv"));
  std::size_t at = 0;
  ASSERT_EQ(csv_record(csv, at),
            (std::vector<std::string>{"case", "case_title", "direction", "point", "point_name",
                                      "mainstem", "year", "volume_af", "impact_af"}));
  // value[case][point][year]: what the case's report table shows, unrounded.
  std::map<int, std::map<std::string, std::map<int, double>>> value;
  std::map<std::tuple<int, std::string, int>, double> volume;
  std::size_t rows = 0;
  while (at < csv.size()) {
    const std::vector<std::string> f = csv_record(csv, at);
    ASSERT_EQ(f.size(), 9u) << csv.substr(0, at);
    const int L = std::stoi(f[0]);
    const int year = std::stoi(f[6]);
    const double vol = std::stod(f[7]);
    volume[{L, f[3], year}] = vol;
    EXPECT_EQ(f[8].empty(), L == 1) << "impact_af is empty for the reference case only";
    value[L][f[3]][year] = L == 1 ? vol : std::stod(f[8]);
    // The fields the report shows in its title and heads.
    const std::map<int, std::pair<std::string, std::string>> titles = {
        {1, {"Reference run", "1"}},
        {2, {"Pumping, \"north\"", "1"}},
        {4, {"Recharge & <mound>", "-1"}}};
    ASSERT_EQ(titles.count(L), 1u) << L;
    EXPECT_EQ(f[1], titles.at(L).first);
    EXPECT_EQ(f[2], titles.at(L).second);
    if (f[3] == "2") {
      EXPECT_EQ(f[4], "Dry, Old & <New>");
    }
    if (f[3] == "3") {
      EXPECT_EQ(f[4], "Kel'ler Reach");
    }
    if (f[3].back() == 'l') {
      EXPECT_EQ(f[4], f[3]);
      EXPECT_EQ(f[5], "");
    } else {
      const int k = std::stoi(f[3]);
      EXPECT_EQ(f[5], k % 3 == 0 ? "1" : "0") << k;
    }
    ++rows;
  }
  EXPECT_EQ(rows, 3u * (POINTS + 2) * YEARS);
  // Every impact is DIR * (case - reference) of the volumes as they read
  // back: the shortest forms lose no bit.
  for (const auto& [key, vol] : volume) {
    const auto& [L, point, year] = key;
    if (L == 1 || point.back() == 'l') continue;
    const double dir = L == 4 ? -1.0 : 1.0;
    EXPECT_EQ(value[L][point][year], dir * (vol - volume[{1, point, year}])) << L << " " << point;
  }

  // The report's rows, table by table: the year (or Average) cell, then the
  // cells of points 1 to 23, Mainstem Total, Total, points 24 and 25.
  std::vector<std::string> columns;
  for (int k = 1; k <= NSUMACCT; ++k) columns.push_back(std::to_string(k));
  columns.insert(columns.end(), {"Mainstem Total", "Total", "24", "25"});
  const std::regex td("<td>([^<]*)</td>");
  std::size_t table = 0;
  int cells_checked = 0;
  for (const int L : {1, 2, 4}) {
    table = report.find("<table border>", table + 1);
    ASSERT_NE(table, std::string::npos);
    const std::string body = report.substr(table, report.find("</table>", table) - table);
    std::size_t row = body.find("<tr align=\"right\">");
    for (int y = 0; y <= YEARS; ++y) {
      ASSERT_NE(row, std::string::npos);
      const std::size_t next = body.find("<tr align=\"right\">", row + 1);
      const std::string line = body.substr(row, next - row);
      row = next;
      std::vector<std::string> cells;
      for (auto m = std::sregex_iterator(line.begin(), line.end(), td); m != std::sregex_iterator();
           ++m) {
        const std::string c = (*m)[1];
        cells.push_back(c.substr(std::min(c.find_first_not_of(' '), c.size())));
      }
      ASSERT_EQ(cells.size(), columns.size() + 1);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::map<int, double>& by_year = value[L][columns[c]];
        double expected = 0.0;
        if (y < YEARS) {
          EXPECT_EQ(cells[0], std::to_string(FIRST_YEAR + y));
          expected = by_year.at(FIRST_YEAR + y);
        } else if (c == NSUMACCT || c == NSUMACCT + 1) {
          // The Average row's totals are the sums of the points' averages.
          for (int k = 1; k <= NSUMACCT; ++k) {
            if (c == NSUMACCT + 1 || k % 3 == 0) {
              double sum = 0.0;
              for (const auto& [year, v] : value[L][std::to_string(k)]) sum += v;
              expected += sum / YEARS;
            }
          }
        } else {
          for (const auto& [year, v] : by_year) expected += v;
          expected /= YEARS;
        }
        EXPECT_EQ(cells[c + 1], shown(expected))
            << "case " << L << ", " << columns[c] << ", row " << y;
        ++cells_checked;
      }
    }
  }
  EXPECT_EQ(cells_checked, 3 * (YEARS + 1) * (POINTS + 2));
}

TEST_F(outputs, put_in_place_with_the_report_or_not_at_all) {
  const std::string earlier[] = {"an earlier report\r\n", "an earlier table\r\n",
                                 "an earlier chart\r\n"};
  struct row {
    std::vector<std::string> args;
    int status;
    std::string out_end;  // how the console log ends
    std::string err;      // a text standard error holds
  };
  const std::string twice = " Output file named twice ";
  const row rows[] = {
      {{"--table", path("t.csv"), "--chart", path("no-dir/c.html")}, 2, "", "cannot be created"},
      {{"--table", path("report.htm")},
       1,
       twice + path("report.htm") + "\n",
       "--table names \"" + path("report.htm") + "\", which the report file path (line 9"},
      {{"--table", path("t.csv"), "--chart", dir_.path().string() + "/./t.csv"},
       1,
       twice + dir_.path().string() + "/./t.csv\n",
       "which --table names too; every output needs a file of its own"},
      {{"--chart", path("run.par")},
       1,
       " Output file is an input " + path("run.par") + "\n",
       "which is one of the run's inputs"},
      {{"--table=" + path("c2.hyd")}, 1, " Output file is an input " + path("c2.hyd") + "\n", ""},
  };
  for (const row& r : rows) {
    put("report.htm", earlier[0]);
    put("t.csv", earlier[1]);
    put("c.html", earlier[2]);
    const std::vector<std::string> before = entries();
    std::vector<std::string> args = r.args;
    args.push_back(path("run.par"));
    const run_result o = run_with(args);
    EXPECT_EQ(o.status, r.status) << r.err << "\n" << o.err;
    EXPECT_TRUE(o.out.ends_with(r.out_end)) << r.out_end << "\n" << o.out;
    EXPECT_NE(o.err.find(r.err), std::string::npos) << o.err;
    EXPECT_EQ(slurp(path("report.htm")), earlier[0]) << r.err;
    EXPECT_EQ(slurp(path("t.csv")), earlier[1]) << r.err;
    EXPECT_EQ(slurp(path("c.html")), earlier[2]) << r.err;
    EXPECT_EQ(entries(), before) << r.err << ": no temporary is left";
  }
}

TEST_F(outputs, outputs_named_twice_however_spelled_stop_the_run_before_anything_is_written) {
  // None of the outputs exists yet: only the folders and the names tell.
  std::filesystem::create_directory(path("sub"));
  par_with_terms("terms.par", {path("c1.trm"), path("c2.trm"), path("c4.trm")}, path("report.htm"));
  const std::string dir = dir_.path().string();
  struct row {
    std::vector<std::string> args;
    std::string named;  // the path the stop names
  };
  std::vector<row> rows = {
      {{"--table", path("o.csv"), "--chart", dir + "/./o.csv", path("run.par")}, dir + "/./o.csv"},
      {{"--chart", dir + "/sub/../o.csv", "--table", path("o.csv"), path("run.par")},
       dir + "/sub/../o.csv"},
      {{"--table", dir + "/sub/../report.htm", path("run.par")}, dir + "/sub/../report.htm"},
      {{"--chart", dir + "//c2.trm", path("terms.par")}, dir + "//c2.trm"},
  };
#if QB_TEST_POSIX
  std::filesystem::create_directory_symlink(".", path("here"));
  rows.push_back({{"--table", path("here/report.htm"), path("run.par")}, path("here/report.htm")});
#endif
  const std::vector<std::string> before = entries();
  for (const row& r : rows) {
    const run_result o = run_with(r.args);
    EXPECT_EQ(o.status, 1) << r.named << "\n" << o.err;
    EXPECT_TRUE(o.out.ends_with(" Output file named twice " + r.named + "\n")) << o.out;
    EXPECT_NE(o.err.find("every output needs a file of its own"), std::string::npos) << o.err;
    EXPECT_EQ(entries(), before) << r.named << ": nothing written, no temporary left";
  }
}

TEST_F(outputs, term_files_and_the_report_named_twice_however_spelled_are_one_file) {
  // Cases given one term file write it one after the other, and a report of
  // a term file's name comes last: the same whatever the spellings.
  std::filesystem::create_directory(path("sub"));
  const std::string dir = dir_.path().string();
  par_with_terms("same.par", {path("t.trm"), path("t.trm"), path("u.trm")}, path("u.trm"));
  par_with_terms("spelled.par", {path("t.trm"), dir + "/./t.trm", path("u.trm")},
                 dir + "/sub/../u.trm");
  const std::vector<std::string> inputs = entries();
  std::map<std::string, std::string> files[2];
  for (const int i : {0, 1}) {
    const run_result o = run_with({path(i == 0 ? "same.par" : "spelled.par")});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> expected = inputs;
    expected.insert(expected.end(), {"t.trm", "u.trm"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected) << "no temporary left";
    for (const char* leaf : {"t.trm", "u.trm"}) {
      files[i][leaf] = slurp(path(leaf));
      std::filesystem::remove(path(leaf));
    }
  }
  EXPECT_EQ(files[1], files[0]);
  EXPECT_EQ(files[0]["u.trm"].rfind("<html>", 0), 0U) << "the report, last";
}

TEST_F(outputs, an_interrupted_run_leaves_every_earlier_output_or_every_new_one) {
  QB_SKIP_WITHOUT_POSIX("signals and child processes");
#if QB_TEST_POSIX
  // Six outputs in two folders, four of which exist before the run.
  std::filesystem::create_directory(path("out"));
  par_with_terms("terms.par", {path("c1.trm"), path("out/c2.trm"), path("c4.trm")},
                 path("out/report.htm"));
  const std::vector<std::string> args = {"quelbrook", "--table",          path("t.csv"),
                                         "--chart",   path("out/c.html"), path("terms.par")};
  const std::vector<std::string> leaves = {"c1.trm",         "out/c2.trm", "c4.trm",
                                           "out/report.htm", "t.csv",      "out/c.html"};
  const std::map<std::string, std::string> earlier = {{"c1.trm", "earlier c1\r\n"},
                                                      {"out/c2.trm", "earlier c2\r\n"},
                                                      {"out/report.htm", "earlier report\r\n"},
                                                      {"t.csv", "earlier table\r\n"}};
  const auto outputs_now = [&] {
    std::map<std::string, std::string> now;
    for (const std::string& leaf : leaves) {
      if (std::filesystem::exists(path(leaf))) now[leaf] = slurp(path(leaf));
    }
    return now;
  };
  const auto put_earlier = [&] {
    for (const std::string& leaf : leaves) std::filesystem::remove(path(leaf));
    for (const auto& [leaf, bytes] : earlier) put(leaf, bytes);
  };
  const auto folders_now = [&] {
    std::vector<std::string> names = entries();
    for (const auto& e : std::filesystem::directory_iterator(path("out"))) {
      names.push_back("out/" + e.path().filename().string());
    }
    return names;
  };
  std::vector<const char*> argv(args.size());
  std::transform(args.begin(), args.end(), argv.begin(),
                 [](const std::string& a) { return a.c_str(); });

  // What the run writes when it is left alone, and how long it takes.
  put_earlier();
  const std::vector<std::string> before = folders_now();
  const auto start = std::chrono::steady_clock::now();
  const run_result plain = run_with(std::vector<std::string>(args.begin() + 1, args.end()));
  const auto run_time = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::map<std::string, std::string> fresh = outputs_now();
  ASSERT_EQ(fresh.size(), leaves.size());
  const std::vector<std::string> after = folders_now();

  std::mt19937 gen(20231);
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(run_time).count();
  std::uniform_int_distribution<long> from_start(0, std::max<long>(run_us, 1));
  std::uniform_int_distribution<long> in_commit(0, 400);
  int old_seen = 0;
  int new_after_signal = 0;
  constexpr int RUNS = 200;
  for (int i = 0; i < RUNS; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    put_earlier();
    std::array<int, 2> commit_started{};
    ASSERT_EQ(::pipe(commit_started.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(commit_started[0]);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const int tell = commit_started[1];
      records::detail::set_commit_hook([tell](int step) {
        if (step == 1) (void)!::write(tell, "c", 1);
        return false;
      });
      ::_exit(run(static_cast<int>(argv.size()), argv.data()));
    }
    ::close(commit_started[1]);
    // Half the signals come at any moment of the run, half once the commit
    // has begun.
    long delay = from_start(gen);
    if (i % 2 == 1) {
      char c = 0;
      (void)!::read(commit_started[0], &c, 1);
      delay = in_commit(gen);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    const int sig = i % 4 < 2 ? SIGINT : SIGTERM;
    ::kill(child, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(commit_started[0]);
    const std::map<std::string, std::string> now = outputs_now();
    const bool all_old = now == earlier;
    const bool all_new = now == fresh;
    ASSERT_TRUE(all_old || all_new) << "a mix of earlier and new outputs, delay " << delay;
    ASSERT_EQ(folders_now(), all_old ? before : after) << "no temporary left";
    if (all_old) {
      ++old_seen;
      EXPECT_TRUE(WIFSIGNALED(status)) << "only a signal leaves the earlier outputs";
    } else if (WIFSIGNALED(status)) {
      ++new_after_signal;
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // Both ends were seen: signals before the commit and during or after it.
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_after_signal, 0);
#endif
}

}  // namespace
}  // namespace quelbrook::driver
