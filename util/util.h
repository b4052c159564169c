//===- util/util.h - Shared utilities -------------------------------------===//
//
// Subsystem 4 for the layers above: capacities, blank-padded texts, the string
// routines, the fatal message routines, and the record layer (util/records).
// It uses only the standard library and POSIX file calls.
//
#pragma once

#include "util/capacities.h"
#include "util/fatal.h"
#include "util/records/records.h"
#include "util/strings.h"
#include "util/text.h"
