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
// touches exactly those cells.
//
// Every routine takes, first, the run it works in: a
// quelbrook::records::run_context (records/run_context.h, which this header
// includes), made by the calling program and handed to each call. It keeps
// the run's console, its warnings and the stack its error reports show; two
// contexts share nothing.
//
// A routine that ends the run (a fatal message, or the record layer's error
// report after a failed transfer or check) has written its message and then
// throws quelbrook::records::run_end, declared in records/run_end.h,
// which this header includes. The calling program observes the end of the
// run by catching it, in main() as a rule, and returns its code() as the exit
// status: 1 for a fatal message, 2 for an error report.
//
//   int main() {
//     quelbrook::records::run_context ctx;
//     try {
//       ...  // calls of the routines, each given ctx
//     } catch (const quelbrook::records::run_end& e) {
//       return e.code();
//     }
//     return 0;
//   }
//
// run_end derives from std::exception, so a `catch (const std::exception&)`
// of the caller catches it as well: such a handler must come after the one
// for run_end, or rethrow it, and never swallow it; otherwise the program
// goes on after the library has ended the run, and its exit status does not
// say that the run failed.
//
#pragma once

#include "auxlib/monthly_store.h"
#include "auxlib/real_array.h"
#include "auxlib/spline.h"
#include "auxlib/yearly_table.h"
#include "auxlib/zone_flags.h"
#include "records/run_context.h"
#include "records/run_end.h"
