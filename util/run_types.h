//===- util/run_types.h - Tables passed between driver, reader and report -===//
//
// The shapes of the run data that the driver owns and hands by reference to
// the hydrograph reader and the report writer: accounting-point names, gage
// ids, and one case's plane of the annual volume array.
//
#pragma once

#include "records/checks.h"
#include "util/capacities.h"
#include "util/text.h"

namespace quelbrook {

/// NAME(k): accounting-point names, 24 characters each.
using name_table = records::array1<text<LENNAME>, MXACCT>;
/// GAGE(k, slot): gage ids, a sign and a 20-character label; blank when empty.
using gage_table = records::array2<text<LENGAGE>, MXACCT, MXGAGE>;
/// One case's plane of VOLM: annual volume (acre-feet) by accounting point and year.
using volume_plane = records::array2<double, MXACCT, MXYEAR>;
/// VOLM(k, year, case).
using volume_array = records::array3<double, MXACCT, MXYEAR, MXCASE>;

}  // namespace quelbrook
