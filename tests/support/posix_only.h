//===- tests/support/posix_only.h - Tests of what only POSIX systems have -===//
//
// Some tests rest on what only POSIX systems have: FIFOs, /dev/full and
// /dev/null, symbolic links, file modes, signals, resource limits. The build
// says whether the system the tests run on is one (QB_TEST_POSIX, 1 or 0);
// elsewhere such a test is skipped with its reason, and its POSIX calls are
// left out of the build by #if QB_TEST_POSIX.
//
#pragma once

#include <gtest/gtest.h>

#ifndef QB_TEST_POSIX
#define QB_TEST_POSIX 1
#endif

/// Skips the test where the system is no POSIX system; `what` is what the
/// test rests on.
#define QB_SKIP_WITHOUT_POSIX(what) \
  if (QB_TEST_POSIX) {              \
  } else                            \
    GTEST_SKIP() << (what) << ": only POSIX systems have it"
