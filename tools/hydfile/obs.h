//===- tools/hydfile/obs.h - Continuous observation output ----------------===//
//
// The continuous observation output of the groundwater model, read whole from
// memory, and its turning into a hydrograph file: every observation becomes
// one series, its name the series label.
//
// The model writes such output in two forms, told apart by their first bytes:
//
//   CSV     a header line "time,NAME,..." and then one line per time, the
//           time and one value per name;
//   binary  unframed and little-endian: a 100-byte text header ("cont", a
//           blank, the precision word single or double, then the name length
//           as text), the observation count (a 4-byte integer), the names
//           (each of the name length, blank-padded), then per time the time
//           and one value per name, 4-byte or 8-byte reals as the precision
//           word says.
//
#pragma once

#include "tools/hydfile/hydfile.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbrook::hydfile {

/// The observations of one output file.
struct observations {
  std::vector<std::string> names;  ///< as written, trailing blanks removed
  std::vector<double> times;
  std::vector<double> values;  ///< times x names, row-major; 4-byte values are held widened
};

/// Parses an observation file given as its bytes: the binary form when they
/// start with "cont" and a blank, the CSV form otherwise. 0, or
/// IOSTAT_BAD_VALUE with "NAME: what is wrong" (CSV: "NAME:LINE: what") in
/// `error`; `out` is untouched by a failure.
[[nodiscard]] int parse_observations(std::string_view bytes, std::string_view name,
                                     observations& out, std::string& error);

/// Whether the hydrograph made from `obs` gets a step record at time 0 of
/// its own before the first observation. The model's own hydrograph output
/// begins with such a record, of the initial values (its flows are 0), and
/// the 1 in nskip = 1 + nss + 24*(iyr0-bgnsim) passes over it; observation
/// output has none, since it holds one line per time step. True unless the
/// first time is 0 or below: a first time of 0 is that record already, and a
/// record at time 0 before a negative time would run backwards. Observations
/// with no times get it too, as a model run with no steps would.
[[nodiscard]] bool gets_initial_record(const observations& obs) noexcept;

/// Turns observations into a hydrograph with time-unit code `itmuni` and the
/// default layout: the step record at time 0 with every value 0.0 when
/// gets_initial_record says so, then one step record per time. Each
/// observation's label is its name cut to 20 characters, or the LABEL of a
/// NAME=LABEL pair in `renames` whose NAME equals the observation's name
/// ignoring letter case. A LABEL longer than 20 characters or empty, a NAME
/// that matches no observation, two pairs for one observation, labels taken
/// by more than one observation (all of them named in one message, with a
/// --label line for each observation concerned) and more than MXHYD
/// observations are errors. 0, or IOSTAT_BAD_VALUE with the reason in
/// `error`; `h` is untouched by a failure.
[[nodiscard]] int observations_to_hydrograph(
    const observations& obs, std::span<const std::pair<std::string, std::string>> renames,
    std::int32_t itmuni, hyd_data& h, std::string& error);

}  // namespace quelbrook::hydfile
