//===- records/run_end.cpp - Ending a run ---------------------------------===//

#include "records/run_end.h"

#include "records/console.h"

namespace quelbrook::records {

void end_run(run_context& ctx, exit_status status) {
  flush_console(ctx);
  throw run_end(status);
}

}  // namespace quelbrook::records
