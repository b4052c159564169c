//===- auxlib/auxlib.h - Auxiliary readers and numeric routines -----------===//
//
// quelbrook_aux: a library of routines that other programs of the modelling
// chain call; the accounting run does not. Readers for zone-flag files
// (READFLAGS), real-array files (READREAL) and yearly tables (READYEARS with
// CHECKHDR, LINEFIX, INTIN, REALIN), a monthly value store (STOREMONTH), a
// spline fit (SPLINE) and a table search (BINFIND).
//
// It uses util (the string utilities, the fatal message routines) and the
// record layer under it for every file and console transfer, and nothing
// above them. Tables are spans with the extents the caller names; a routine
// touches exactly those cells. A run-ending condition throws records::run_end
// (status 1 for a fatal message, 2 for the record layer's error report), which
// the calling program catches in main() to return the status.
//
#pragma once

#include "auxlib/monthly_store.h"
#include "auxlib/real_array.h"
#include "auxlib/spline.h"
#include "auxlib/yearly_table.h"
#include "auxlib/zone_flags.h"
