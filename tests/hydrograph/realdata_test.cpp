//===- tests/hydrograph/realdata_test.cpp - Files the model really wrote --===//
//
// One model run written in the four layouts of the model's builds: framed or
// unframed, 8-byte or 4-byte values (the 8-byte files with the count -13).
// READSFI reads each of them directly; the two 8-byte layouts give the same
// volumes bit for bit, and so do the two 4-byte layouts. The 4-byte program
// computed its own solution, so its volumes only come close to the others.

#include "hydrograph/readsfi.h"
#include "tests/hydrograph/hyd_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace quelbrook::hydrograph::testing {
namespace {

const std::string REALDATA = QB_REALDATA;

/// The run's volumes over six years (2000 to 2005) for 13 accounting points:
/// each of the 12 flow series alone, and the outlet less the tributary.
volume_plane volumes(const std::string& file) {
  sfi_call c;
  c.FILE = REALDATA + "/mf2005/" + file;
  const std::vector<std::string_view> flows = {
      "+SO001004UPPER",   "+SI003001DIVERT",  "+SO002005SEG2END", "+SO004003SEG4END",
      "+SO005004SEG5END", "+SO006005SEG6END", "+SO007003TRIB7",   "+SO008006OUTLET",
      "-SA001001LEAK",    "-SA001002LEAK",    "-SA001003LEAK",    "-SA001004LEAK"};
  for (std::size_t i = 0; i < flows.size(); ++i) c.gages(static_cast<int>(i) + 1, {flows[i]});
  c.gages(13, {"+SO008006OUTLET", "-SO007003TRIB7"});
  c.NACCT = 13;
  c.NYEAR = 6;
  c.NSKIP = 2;  // the record of initial values at time 0 and the steady-state day
  const run_result o = c.run_captured();
  EXPECT_EQ(o.status, 0) << file << ": " << o.out << o.err;
  return c.VOLM;
}

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(realdata, every_layout_of_one_run_gives_its_volumes) {
  for (const std::string run : {"ref", "pump"}) {
    SCOPED_TRACE(run);
    const volume_plane d_framed = volumes(run + "-double-framed.hmod");
    const volume_plane d_stream = volumes(run + "-double-stream.hmod");
    const volume_plane s_framed = volumes(run + "-single-framed.hmod");
    const volume_plane s_stream = volumes(run + "-single-stream.hmod");
    for (int y = 1; y <= 6; ++y) {
      for (int i = 1; i <= 13; ++i) {
        SCOPED_TRACE(::testing::Message() << "point " << i << ", year " << y);
        EXPECT_TRUE(same_bits(d_framed(i, y), d_stream(i, y)));
        EXPECT_TRUE(same_bits(s_framed(i, y), s_stream(i, y)));
        EXPECT_NEAR(s_framed(i, y), d_framed(i, y), 1e-3 * std::abs(d_framed(i, y)) + 1e-3);
      }
      // Volumes in acre-feet of a stream of a few cubic feet per second.
      EXPECT_GT(d_framed(8, y), 1000.0);
      EXPECT_EQ(d_framed(13, y), d_framed(8, y) - d_framed(7, y));
    }
  }
}

TEST(realdata, the_pumping_run_differs_from_2002_on) {
  const volume_plane ref = volumes("ref-double-stream.hmod");
  const volume_plane pump = volumes("pump-double-stream.hmod");
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(ref(i, 1), pump(i, 1));
    EXPECT_EQ(ref(i, 2), pump(i, 2));
  }
  // More pumping takes more water out of the stream below the wells.
  for (int y = 3; y <= 6; ++y) EXPECT_LT(pump(8, y), ref(8, y));
}

}  // namespace
}  // namespace quelbrook::hydrograph::testing
