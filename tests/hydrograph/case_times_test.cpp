//===- tests/hydrograph/case_times_test.cpp - Impact cases on the reference's steps ===//
//
// An impact case is a run of the same model over the same steps as the
// reference case: READSFI compares its times with the reference's at the end
// of the passing-over and at the end of every accounting year, and stops the
// run at the first difference, before any later record is read or any term
// line written.

#include "hydrograph/readsfi.h"
#include "records/out_buffer.h"
#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quelbrook::hydrograph::testing {
namespace {

constexpr double AF = CUFT_PER_ACFT;

class case_times_test : public ::testing::Test {
 protected:
  /// A file of one series "A" at flow 1: a record at time 0, then `steps`
  /// steps of AF, the times given by `time` where it says so.
  void write(const std::filesystem::path& p, int steps, double (*time)(int) = nullptr) {
    hyd_description d;
    d.itmuni = 0;  // steps of AF are no half-months: no year-span warnings
    d.labels = {"A"};
    d.steps.push_back({0.0, {0.0}});
    for (int k = 1; k <= steps; ++k) {
      d.steps.push_back({time != nullptr ? time(k) : AF * k, {1.0}});
    }
    write_hydrograph(p, d);
  }

  /// READSFI of case L on `file`, with the times of the calls before.
  run_result read(int L, const std::filesystem::path& file, int NYEAR) {
    call_.FILE = file.string();
    call_.L = L;
    call_.NYEAR = NYEAR;
    call_.gages(1, {"+A"});
    return call_.run_captured();
  }

  scratch_dir dir_;
  sfi_call call_;
};

TEST_F(case_times_test, an_impact_case_whose_times_differ_stops_at_the_first_difference) {
  const auto ref = dir_ / "ref.hyd";
  write(ref, 1 + 3 * NSTEPYEAR);
  struct row {
    const char* what;
    int steps;            ///< step records after the one at time 0
    double (*time)(int);  ///< the time of step record k + 1
    int NSKIP;
    std::string where;  ///< what standard error names
  };
  const std::vector<row> rows = {
      {"shifted from the start: found at the end of the passing-over", 1 + 3 * NSTEPYEAR,
       [](int k) { return AF * (k + 1); }, 2,
       "at the last of the 2 step records passed over before the first accounting year its time "
       "is 87120, the reference case's 43560"},
      {"one step longer in year 2", 1 + 3 * NSTEPYEAR,
       [](int k) { return AF * k + (k >= 1 + NSTEPYEAR + 5 ? AF : 0.0); }, 2,
       "at the end of accounting year 2 of the run (step record 50) its time is 2178000, the "
       "reference case's 2134440"},
      {"not a number at the end of year 1", 1 + 3 * NSTEPYEAR,
       [](int k) { return k == 1 + NSTEPYEAR ? std::numeric_limits<double>::quiet_NaN() : AF * k; },
       2, "at the end of accounting year 1 of the run (step record 26) its time is nan"},
      // The difference at the end of year 1 comes before the record missing
      // from year 3.
      {"differing and too short", 1 + 2 * NSTEPYEAR,
       [](int k) { return k == 1 ? AF : AF * k * 1.5; }, 2,
       "at the end of accounting year 1 of the run"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    call_ = sfi_call();
    call_.NSKIP = r.NSKIP;
    ASSERT_EQ(read(1, ref, 3).status, 0);
    const auto imp = dir_ / "imp.hyd";
    write(imp, r.steps, r.time);
    const run_result o = read(2, imp, 3);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, with_file(" Case times differ from the reference @\n", imp.string()));
    EXPECT_NE(o.err.find("the hydrograph file of case 2, " + imp.string() +
                         ", does not go with the reference case's: " + r.where),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("nss and bgnsim"), std::string::npos) << o.err;
  }
}

TEST_F(case_times_test, times_within_the_tolerance_and_the_reference_itself_agree) {
  const auto ref = dir_ / "ref.hyd";
  write(ref, 1 + 2 * NSTEPYEAR);
  struct row {
    const char* what;
    double (*time)(int);
  };
  const std::vector<row> rows = {
      {"the same times", nullptr},
      // 4-byte times of a run: within a relative 1e-6 of the 8-byte ones.
      {"times as 4-byte reals", [](int k) { return double(static_cast<float>(AF * k)); }},
      {"a relative 1e-6 off", [](int k) { return AF * k * (1 + 0.9e-6); }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    call_ = sfi_call();
    call_.NSKIP = 1;
    ASSERT_EQ(read(1, ref, 2).status, 0);
    const auto imp = dir_ / "imp.hyd";
    write(imp, 1 + 2 * NSTEPYEAR, r.time);
    const run_result o = read(2, imp, 2);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "");
  }
  // Just beyond the tolerance is a difference.
  call_ = sfi_call();
  ASSERT_EQ(read(1, ref, 2).status, 0);
  const auto imp = dir_ / "imp.hyd";
  write(imp, 1 + 2 * NSTEPYEAR, [](int k) { return AF * k * (1 + 1.1e-6); });
  EXPECT_EQ(read(2, imp, 2).status, 1);
}

TEST_F(case_times_test, a_single_precision_run_goes_with_the_double_precision_one) {
  const std::string mf2005 = std::string(QB_REALDATA) + "/mf2005/";
  for (const char* impact :
       {"ref-single-framed.hmod", "pump-single-stream.hmod", "pump-double-framed.hmod"}) {
    SCOPED_TRACE(impact);
    call_ = sfi_call();
    call_.NSKIP = 2;
    call_.gages(1, {"+SO008006OUTLET"});
    call_.FILE = mf2005 + "ref-double-stream.hmod";
    ASSERT_EQ(call_.run_captured().status, 0);
    call_.L = 2;
    call_.FILE = mf2005 + impact;
    const run_result o = call_.run_captured();
    EXPECT_EQ(o.status, 0) << o.out << o.err;
  }
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
