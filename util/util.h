//===- util/util.h - Shared utilities -------------------------------------===//
//
// The shared pieces above the record layer that driver/, hydrograph/,
// report/, auxlib/ and tools/ build on: the capacities, the blank-padded
// texts, the string routines and the fatal message routines; this header
// brings in the record layer (records/) whole beside them. The tables the run
// hands between its parts are in util/run_types.h. util uses the record layer
// and the standard library, nothing else: it knows nothing of the system,
// which only the record layer does. The layouts of a hydrograph file
// (hydlayout/) are a room of their own above both.
//
#pragma once

#include "records/records.h"
#include "util/capacities.h"
#include "util/fatal.h"
#include "util/strings.h"
#include "util/text.h"
