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

#include "records/run_context.h"
#include "records/source_site.h"

#include <array>
#include <string>

namespace quelbrook::hydrograph {

/// Where the gage ids came from, for the messages that name them: the
/// accounting-point file and the line of each point (0 where unknown). The
/// driver makes it after reading the accounting-point file.
struct gage_origin {
  std::string file;
  std::array<long long, MXACCT + 1> line{};  ///< line(I) of point I, from 1
};

/// The step times of the reference case, which every impact case must
/// share: the reference case (case 1) records them as it is read, and each
/// impact case is compared with them at the same points of its file.
struct case_times {
  bool skipped = false;                   ///< the reference passed over a step record
  double skip_end = 0.0;                  ///< time of its last passed-over record
  int years = 0;                          ///< accounting years recorded
  std::array<double, MXYEAR> year_end{};  ///< time of each year's last step record
  int nss = 0;  ///< the run's nss, which a hint on a steady-state step names
};

/// Fills VOLM(1..NACCT, 1..NYEAR) of one case from the hydrograph file FILE
/// (path without its trailing blanks). Ends the run itself when the file
/// cannot be used: fatal messages (status 1) for the conditions it tests, the
/// record layer's error report (status 2) for the ones it does not. Case L
/// 1 records its step times in `times`; an impact case (L of 2 or more) whose
/// times differ from them ends the run ("Case times differ from the
/// reference"), before any later record is read. The messages that name a
/// gage id name where it came from, `origin`. The file, its term file and
/// everything said belong to the run of `ctx`.
void READSFI(records::run_context& ctx, const path_text<LENFILE>& FILE, const gage_table& GAGE,
             volume_plane& VOLM, int NACCT, int NYEAR, int NSKIP, const name_table& NAME,
             int optBase, const path_text<LENPATH>& termfile, int L, case_times& times,
             const gage_origin& origin,
             quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::hydrograph
