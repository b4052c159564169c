//===- driver/run_data.cpp - Built-in case and reservoir tables -----------===//
//
// The defaults are the initial state of a run: the case option and the
// reservoir records of the parameter file overwrite them in place.
//
#include "driver/run_data.h"

#include <array>
#include <string_view>

namespace quelbrook::driver {
namespace {

struct default_case {
  std::string_view name;
  std::string_view dir;
  double sign;
};

constexpr std::array<default_case, MXCASE> DEFAULT_CASES{{
    {"reference case", "+", 1.0},
    {"Impact of Colorado Pumping", "+", 1.0},
    {"Impact of Kansas Pumping", "+", 1.0},
    {"Impact of Nebraska Pumping", "+", 1.0},
    {"Impact of Mound", "-", -1.0},
    {"additional case", "+", 1.0},
}};

struct default_reservoir {
  std::string_view name;
  std::int32_t year;
  std::int32_t month;
};

constexpr std::array<default_reservoir, MXRSV> DEFAULT_RESERVOIRS{{
    {"Quillmere", 1962, 3},
    {"Tansel", 1950, 7},
    {"Orvadale", 1964, 10},
    {"Pellinor", 1950, 10},
    {"Corrivale", 1952, 11},
    {"Wendlowe", 1949, 8},
    {"Marrowby", 1953, 11},
}};

}  // namespace

run_data::run_data(records::run_context& run) : ctx(run) {
  for (int i = 1; i <= MXCASE; ++i) {
    const default_case& c = DEFAULT_CASES[static_cast<std::size_t>(i - 1)];
    casename(i) = c.name;
    chdir(i) = c.dir;
    casedir(i) = c.sign;
  }
  for (int irsv = 1; irsv <= MXRSV; ++irsv) {
    const default_reservoir& r = DEFAULT_RESERVOIRS[static_cast<std::size_t>(irsv - 1)];
    chrsvname(irsv) = r.name;
    bgnrsvyr(irsv) = r.year;
    bgnrsvmo(irsv) = r.month;
  }
}

bool run_data::takes_part(int L) const { return L == 1 || !(sfi_file(L) == NULL_CASE_PATH); }

}  // namespace quelbrook::driver
