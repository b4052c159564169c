//===- records/run_context.cpp - The state of one run ---------------------===//

#include "records/run_context.h"

#include "records/out_buffer.h"
#include "records/system_calls.h"

#include <cstdio>

namespace quelbrook::records {

// `out` and `err` borrow from `std_out` and `std_err`, so those must stay declared first in the
// class.
run_context::run_context()
    : std_out(detail::stdio_sink_of(stdout, out_failed)),
      std_err(detail::stdio_sink_of(stderr, out_failed)),
      out(std_out.get()),
      err(std_err.get()) {}

run_context::run_context(sink& out_sink, sink& err_sink)
    : std_out(detail::stdio_sink_of(stdout, out_failed)),
      std_err(detail::stdio_sink_of(stderr, out_failed)),
      out(&out_sink),
      err(&err_sink) {}

// Defaulted here, where `out_buffer` is complete: the header only forward-declares it, and
// destroying `deferred_outputs` deletes through `unique_ptr`.
run_context::~run_context() = default;

}  // namespace quelbrook::records
