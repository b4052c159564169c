//===- tests/driver/run_context_test.cpp - Runs one after another and side by side ===//
//
// A run keeps what it gathers (warnings, the check explanation, the inputs,
// the deferred outputs, the console) in a context of its own: two runs in
// one process, one after the other or at once in two threads, give the
// bytes a run alone gives. Every run here is a whole run of the program in
// a folder of its own: one that writes a report, term files, the CSV table
// and the chart with warnings on the way, and others that stop after their
// term file is finished but before it is put in place, with a fatal message
// or with the value check and its explanation.
//

#include "driver/driver.h"
#include "records/out_buffer.h"
#include "tests/driver/driver_fixture.h"
#include "tests/support/posix_only.h"
#include "tools/hydfile/hydfile.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quelbrook::driver {
namespace {

namespace fs = std::filesystem;
using quelbrook::testing::scratch_dir;
using quelbrook::testing::slurp;
using quelbrook::testing::write_file;
using testing::run_result;
using testing::run_with;

constexpr int YEARS = 2;

/// How the run of a folder ends.
enum class kind {
  good,     ///< every output written, with warnings
  stopped,  ///< case 2's hydrograph file is missing: status 1, after case 1's term file
  checked,  ///< the period starts before the first step: the value check, status 2
};

/// What a run left: its status, its console with the folder's path as "@",
/// and every file of the folder that is not one of its inputs.
struct outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

/// A hydrograph file of the series G1 and G2, their flows scaled by
/// `scale`, with two steps of no length in its first accounting year: a
/// warning, then one more of its kind.
void hydrograph(const fs::path& file, double scale) {
  hydfile::hyd_data h;
  h.labels = {hydfile::pad_label("G1"), hydfile::pad_label("G2")};
  double t = 0.0;
  for (int s = 0; s <= YEARS * NSTEPYEAR + 1; ++s) {
    // Steps 5 and 9 have the time of the step before them.
    if (s != 5 && s != 9) t += 15.0;
    h.times.push_back(t);
    h.values.push_back((100.0 + s) * scale * CUFT_PER_ACFT);
    h.values.push_back((7.5 - s) * scale * CUFT_PER_ACFT);
  }
  ASSERT_EQ(hydfile::write_hydrograph(file.string(), h), 0);
}

/// Lays out a run of `how` in `dir`: the parameter file, the accounting
/// points (a tab in two of their lines) and the hydrograph files.
void lay_out(const scratch_dir& dir, kind how) {
  const auto at = [&](const char* leaf) { return (dir / leaf).string(); };
  const std::string period = how == kind::checked ? "0 1950 1949 1951 1 0" : "1 1950 1950 1951 1 0";
  write_file(dir / "run.par", "Side by side\nv1\n" + at("accts.txt") + "\n2\n" + at("ref.hyd") +
                                  "\n" + at("c2.hyd") + "\n" + at("ref.hyd") + "\n" +
                                  at("report.htm") + "\nn\n" + period + "\n" + at("ref.trm") +
                                  "\n" + at("c2.trm") + "\n" + at("c3.trm") + "\n");
  write_file(dir / "accts.txt", "*Main\t+G1 +G2\n-Side\t-G2\nLast +G1\n");
  hydrograph(dir / "ref.hyd", 1.0);
  if (how != kind::stopped) hydrograph(dir / "c2.hyd", 0.97);
}

/// A whole run of the folder, with --table and --chart.
outcome run_in(const scratch_dir& dir) {
  const std::string root = dir.path().string();
  const run_result r = run_with({"--table", (dir / "table.csv").string(), "--chart",
                                 (dir / "chart.html").string(), (dir / "run.par").string()});
  outcome o{r.status, r.out, r.err, {}};
  replace_all(o.out, root, "@");
  replace_all(o.err, root, "@");
  for (const std::string& leaf : dir.entries()) {
    if (leaf == "run.par" || leaf == "accts.txt" || leaf.ends_with(".hyd")) continue;
    std::string bytes = slurp(dir / leaf);
    replace_all(bytes, root, "@");
    o.files[leaf] = bytes;
  }
  return o;
}

void expect_same(const outcome& got, const outcome& want, const std::string& what) {
  EXPECT_EQ(got.status, want.status) << what;
  EXPECT_EQ(got.out, want.out) << what;
  EXPECT_EQ(got.err, want.err) << what;
  EXPECT_EQ(got.files, want.files) << what;
}

/// A run of each kind alone: the bytes the others are held to. Each is
/// checked for what makes it a witness.
std::map<kind, outcome> runs_alone() {
  std::map<kind, outcome> alone;
  for (const kind how : {kind::good, kind::stopped, kind::checked}) {
    const scratch_dir dir;
    lay_out(dir, how);
    alone[how] = run_in(dir);
  }
  const outcome& good = alone[kind::good];
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  for (const char* leaf :
       {"report.htm", "table.csv", "chart.html", "ref.trm", "c2.trm", "c3.trm"}) {
    EXPECT_EQ(good.files.count(leaf), 1u) << leaf;
  }
  // Each warning once, and its repeats counted, in this run alone.
  const std::string accts = (fs::path("@") / "accts.txt").string();
  const std::string ref = (fs::path("@") / "ref.hyd").string();
  EXPECT_EQ(testing::occurrences(
                good.err, "quelbrook: warning: 1 more of the kind \"a tab in " + accts + "\"\n"),
            1u)
      << good.err;
  EXPECT_EQ(
      testing::occurrences(good.err, "more of the kind \"steps of no length in " + ref + "\""), 1u)
      << good.err;
  EXPECT_EQ(testing::occurrences(good.err, "is the reference case's own"), 1u) << good.err;

  const outcome& stopped = alone[kind::stopped];
  EXPECT_EQ(stopped.status, 1) << stopped.out << stopped.err;
  EXPECT_TRUE(stopped.files.empty()) << "a run that stops puts none of its outputs in place";

  const outcome& checked = alone[kind::checked];
  EXPECT_EQ(checked.status, 2) << checked.out << checked.err;
  EXPECT_NE(checked.err.find("value check failed: the accounting period starts before the first "
                             "step the hydrograph files hold"),
            std::string::npos)
      << checked.err;
  EXPECT_TRUE(checked.files.empty());
  return alone;
}

TEST(run_context, two_runs_one_after_the_other_give_the_bytes_of_a_run_alone) {
  const std::map<kind, outcome> alone = runs_alone();
  // The same folder twice, and each kind after each other kind: nothing a
  // run gathered reaches the next.
  for (const kind first : {kind::good, kind::stopped, kind::checked}) {
    for (const kind second : {kind::good, kind::stopped, kind::checked}) {
      const scratch_dir a;
      const scratch_dir b;
      lay_out(a, first);
      lay_out(b, second);
      expect_same(run_in(a), alone.at(first), "first run");
      expect_same(run_in(b), alone.at(second), "second run");
      if (first == kind::good) {
        // The same folder again: its outputs are replaced by the same bytes.
        expect_same(run_in(a), alone.at(first), "the first folder again");
      }
    }
  }
}

/// Two threads of each kind, each making its run a few times, so that the
/// runs overlap in every phase: a good run's commit must not put a stopped
/// run's term file in place, nor a check give another run's explanation.
void expect_side_by_side_as_alone(const std::map<kind, outcome>& alone) {
  constexpr int ROUNDS = 4;
  const std::vector<kind> kinds = {kind::good, kind::stopped, kind::checked,
                                   kind::good, kind::stopped, kind::checked};
  std::vector<std::unique_ptr<scratch_dir>> dirs;
  for (const kind how : kinds) {
    dirs.push_back(std::make_unique<scratch_dir>());
    lay_out(*dirs.back(), how);
  }
  std::vector<std::vector<outcome>> got(kinds.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      threads.emplace_back([&, k] {
        for (int round = 0; round < ROUNDS; ++round) got[k].push_back(run_in(*dirs[k]));
      });
    }
    for (std::thread& t : threads) t.join();
  }
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    ASSERT_EQ(got[k].size(), static_cast<std::size_t>(ROUNDS));
    for (int round = 0; round < ROUNDS; ++round) {
      expect_same(got[k][static_cast<std::size_t>(round)], alone.at(kinds[k]),
                  "thread " + std::to_string(k) + ", round " + std::to_string(round));
    }
  }
}

TEST(run_context, runs_side_by_side_in_threads_give_the_bytes_of_a_run_alone) {
  expect_side_by_side_as_alone(runs_alone());
}

TEST(run_context, runs_side_by_side_share_the_table_of_named_temporaries) {
  QB_SKIP_WITHOUT_POSIX("unnamed temporaries");
#if QB_TEST_POSIX
  // Where unnamed temporaries cannot be given a name, every output has a
  // named temporary from its open: the threads' runs note and forget theirs
  // in the one table the signal handler reads.
  const std::map<kind, outcome> alone = runs_alone();
  const scratch_dir missing;
  records::detail::set_descriptor_links((missing / "no-proc").string());
  expect_side_by_side_as_alone(alone);
  records::detail::set_descriptor_links("/proc/self/fd");
#endif
}

}  // namespace
}  // namespace quelbrook::driver
