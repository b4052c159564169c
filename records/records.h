//===- records/records.h - The record layer -------------------------------===//
//
// Every file and console transfer of quelbrook goes through this layer: text
// files of records, fixed-layout and free-format lines, free-format value
// lists, sequential binary records, the console streams, the message service,
// the error report and the ways a run ends, and the run-time checks (checked
// arrays, value-tracked scalars). It knows nothing of the layers above it and
// uses only the C++ standard library and the system's file calls: POSIX's,
// or Windows's, in its files *_posix.cpp and *_windows.cpp, of which the
// build takes one of each pair. Nothing above it knows which system it runs on.
// What a run gathers as it goes is in the run's context (run_context.h),
// which every transfer, message and check of the run is given.
//
#pragma once

#include "records/binary_records.h"
#include "records/checks.h"
#include "records/console.h"
#include "records/diagnostics.h"
#include "records/fixed_layout.h"
#include "records/free_format.h"
#include "records/run_context.h"
#include "records/run_end.h"
#include "records/status.h"
#include "records/text_files.h"
#include "records/value_list.h"
