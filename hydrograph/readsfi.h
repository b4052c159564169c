//===- hydrograph/readsfi.h - One case's hydrograph file into VOLM --------===//
//
// The hydrograph subsystem: READSFI reads one case's hydrograph file, matches
// every gage id of the accounting points to a series label, passes over the
// leading step records, and forms the annual volume of every accounting point
// for each year in that case's plane of VOLM; with optBase 1 it also writes
// the case's term file. It uses only util/.
//
#pragma once

#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include "util/records/source_site.h"

#include <array>
#include <string>

namespace quelbrook::hydrograph {

/// Where the gage ids came from, for the messages that name them: the
/// accounting-point file and the line of each point (0 where unknown).
struct gage_origin {
  std::string file;
  std::array<long long, MXACCT + 1> line{};  ///< line(I) of point I, from 1
};
/// Sets the origin READSFI names in its messages (the driver, after reading
/// the accounting-point file).
void set_gage_origin(const gage_origin& origin);

/// Fills VOLM(1..NACCT, 1..NYEAR) of one case from the hydrograph file FILE
/// (path without its trailing blanks). Ends the run itself when the file
/// cannot be used: fatal messages (status 1) for the conditions it tests, the
/// record layer's error report (status 2) for the ones it does not.
void READSFI(const text<LENFILE>& FILE, const gage_table& GAGE, volume_plane& VOLM, int NACCT,
             int NYEAR, int NSKIP, const name_table& NAME, int optBase,
             const text<LENPATH>& termfile,
             quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::hydrograph
