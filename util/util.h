//===- util/util.h - Shared utilities -------------------------------------===//
//
// What driver/, hydrograph/, report/, auxlib/ and tools/ build on:
// capacities, blank-padded texts, the string routines, the fatal message
// routines, and the record layer (records/). The layouts of a hydrograph
// file (hydlayout/) are a library of their own. It uses only the standard
// library and POSIX file calls.
//
#pragma once

#include "records/records.h"
#include "util/capacities.h"
#include "util/fatal.h"
#include "util/strings.h"
#include "util/text.h"
