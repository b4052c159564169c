//===- tests/driver/realdata_run_test.cpp - Whole runs over observation output ===//
//
// The model's observation output of one real run (72 half-month steps, the
// ends of the periods of 2000 to 2002; the first period, 1 to 15 January
// 2000, a steady state) made into a hydrograph file as quelbrook-hyd from-obs
// makes it, and read by whole runs. The file starts with a record at time 0,
// as the model's own hydrograph output does, so with nss 0 the 1 of nskip
// passes over that record and every accounting year is a calendar year: its
// first step starts at the end of the year before (at time 0 for 2000).

#include "driver/driver.h"

#include "tests/driver/driver_fixture.h"
#include "tools/hydfile/hydfile.h"
#include "tools/hydfile/obs.h"
#include "util/capacities.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quelbrook::driver {
namespace {

using testing::run_result;
using testing::run_with;

const std::string REALDATA = QB_REALDATA;
constexpr int FIRST_YEAR = 2000;  ///< the simulation's first calendar year
constexpr std::size_t SERIES = 6;
constexpr auto STEPS = static_cast<std::size_t>(NSTEPYEAR);

std::string read_whole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << file;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The fields of one line of the run's CSV table (its texts hold no commas).
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> f(1);
  for (const char c : line) {
    if (c == ',') {
      f.emplace_back();
    } else {
      f.back() += c;
    }
  }
  return f;
}

class realdata_run : public quelbrook::testing::scratch_test {
 protected:
  /// The observation file `leaf` made into the hydrograph file valley.hyd.
  hydfile::observations convert(const std::string& leaf) {
    hydfile::observations obs;
    hydfile::hyd_data h;
    std::string error;
    EXPECT_EQ(hydfile::parse_observations(read_whole(REALDATA + "/mf6/" + leaf), leaf, obs, error),
              0)
        << error;
    const std::vector<std::pair<std::string, std::string>> renames = {
        {"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04", "MAIN_R04"},
        {"MAIN_STEM_DOWNSTREAM_FLOW_REACH_05", "MAIN_R05"},
        {"MAIN_STEM_DOWNSTREAM_FLOW_REACH_08", "MAIN_R08"}};
    EXPECT_EQ(hydfile::observations_to_hydrograph(obs, renames, 4, h, error), 0) << error;
    EXPECT_EQ(hydfile::write_hydrograph(path("valley.hyd"), h, error), 0) << error;
    return obs;
  }
};

TEST_F(realdata_run, converted_observations_give_calendar_years_with_nss_0) {
  // One point per observation, then the outlet less the stream above the tributary.
  const std::string points =
      "Upper +UPPER_R02\nR04 +MAIN_R04\nR05 +MAIN_R05\nTrib +TRIBUTARY_MOUTH_REAC\n"
      "R08 +MAIN_R08\nOutlet +OUTLET_EXT_OUTFLOW_R\nGain +MAIN_R08 -MAIN_R04\n";
  for (const std::string leaf : {"valley.sfr.obs.csv", "valley.sfr.obs.bsv"}) {
    SCOPED_TRACE(leaf);
    const hydfile::observations obs = convert(leaf);
    ASSERT_EQ(obs.times.size(), 3 * STEPS);
    put("accts.txt", points);

    for (const auto& [iyr0, iyr1] : {std::pair{2000, 2002}, {2001, 2002}, {2002, 2002}}) {
      SCOPED_TRACE(::testing::Message() << iyr0 << " to " << iyr1);
      put("run.par", "Valley\nv1\n" + path("accts.txt") + "\n0\n" + path("valley.hyd") + "\n" +
                         path("report.htm") + "\nn\n0 2000 " + std::to_string(iyr0) + " " +
                         std::to_string(iyr1) + " 0 0\n");
      const run_result o = run_with({"--table", path("t.csv"), path("run.par")});
      ASSERT_EQ(o.status, 0) << o.out << o.err;
      EXPECT_NE(o.out.find(" skip  " + std::to_string(1 + NSTEPYEAR * (iyr0 - FIRST_YEAR)) +
                           "  sfi file records"),
                std::string::npos)
          << o.out;

      // Each year from the observations themselves: its 24 steps, the first
      // from the end of the year before (time 0 for the first year).
      std::map<std::pair<int, int>, double> expected;  // (point, year) -> acre-feet
      for (int year = iyr0; year <= iyr1; ++year) {
        const std::size_t first = STEPS * static_cast<std::size_t>(year - FIRST_YEAR);
        double t0 = first == 0 ? 0.0 : obs.times[first - 1];
        EXPECT_EQ(obs.times[first + STEPS - 1] - t0, year == 2000 ? 366.0 : 365.0)
            << year << " is a calendar year";
        std::vector<double> sum(SERIES, 0.0);
        for (std::size_t s = first; s < first + STEPS; ++s) {
          const double fact = (obs.times[s] - t0) / CUFT_PER_ACFT;
          for (std::size_t k = 0; k < SERIES; ++k) sum[k] += fact * obs.values[s * SERIES + k];
          t0 = obs.times[s];
        }
        for (int k = 1; k <= static_cast<int>(SERIES); ++k) {
          expected[{k, year}] = sum[static_cast<std::size_t>(k - 1)];
        }
        expected[{7, year}] = 0.0 + sum[4] - sum[1];
      }

      const std::string table = read_whole(path("t.csv"));
      std::map<std::pair<int, int>, double> volume;
      for (std::size_t at = table.find("\r\n") + 2; at < table.size();
           at = table.find("\r\n", at) + 2) {
        const std::vector<std::string> f = fields(table.substr(at, table.find("\r\n", at) - at));
        ASSERT_EQ(f.size(), 9u);
        if (f[3].find("Total") != std::string::npos) continue;
        volume[{std::stoi(f[3]), std::stoi(f[6])}] = std::stod(f[7]);
      }
      EXPECT_EQ(volume, expected);
      // Stream flows in ft3/d of some cubic feet per second: thousands of
      // acre-feet a year, negative (leaving the reach) as the model writes them.
      EXPECT_LT((volume[{6, iyr1}]), -1000.0);
    }
  }
}

}  // namespace
}  // namespace quelbrook::driver
