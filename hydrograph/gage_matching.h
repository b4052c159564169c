//===- hydrograph/gage_matching.h - Gage ids matched to series labels -----===//
//
// Internal to hydrograph/. A gage id is a sign (+ the series added, - the
// series subtracted) and a series label of 20 characters. Matching finds,
// for every gage slot of every accounting point, the series of the
// hydrograph file whose label the id names, and lists the matched slots as
// the case's term table. Nothing here ends the run or writes: a gage id that
// cannot be matched is handed back, for READSFI's message on it.
//
#pragma once

#include "hydrograph/term_file.h"
#include "records/checks.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quelbrook::hydrograph::detail {

/// The series labels of a hydrograph file, DIR(1..N).
using series_labels = records::array1<text<LENLABEL>, MXHYD>;
/// Per accounting point and gage slot: +k (series k added), -k (subtracted)
/// or 0 (a blank slot).
using gage_index = records::array2<int, MXACCT, MXGAGE>;

/// Why a gage id could not be matched.
enum class gage_fault : unsigned char {
  none,      ///< every gage id matched
  no_match,  ///< no label equals the id's columns 2 to 21
  no_sign,   ///< a label matched, but the id begins with neither + nor -
};

/// The first gage id, in order of point and slot, that could not be matched.
struct unmatched_gage {
  gage_fault fault = gage_fault::none;
  int I = 0;  ///< its accounting point
  int J = 0;  ///< its gage slot
};

/// Builds INDEX and the term table from the gage ids of points 1 to NACCT
/// against DIR(1..N), point by point and slot by slot. The match is the
/// highest series whose label equals the gage id's columns 2 to 21 byte for
/// byte; the sign is looked at only once a label matched. Stops at the first
/// gage id that cannot be matched and returns it (INDEX and the terms are
/// then incomplete); a term beyond MXTERM ends the run with the subscript
/// check's report.
[[nodiscard]] unmatched_gage match_gages(const gage_table& GAGE, int NACCT,
                                         const series_labels& DIR, int N, gage_index& INDEX,
                                         term_table& terms);

/// A label of DIR near a gage id's label that matches none.
struct near_label {
  int K = 0;           ///< its series
  bool folds = false;  ///< equal to the wanted label but for letter case and blanks
};

constexpr std::size_t MXNEAREST = 3;  ///< labels a failed match suggests

/// The labels of DIR(1..N) nearest to `label`, for the message of a gage id
/// that matches none: first those equal to it but for letter case and
/// blanks, then the nearest by edit distance, at most MXNEAREST in all, each
/// label text once (trailing blanks aside). A label is near when fewer than
/// all its characters differ, and at most a third of them (or one).
[[nodiscard]] std::vector<near_label> nearest_labels(std::string_view label,
                                                     const series_labels& DIR, int N);

}  // namespace quelbrook::hydrograph::detail
