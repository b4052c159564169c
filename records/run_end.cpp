//===- records/run_end.cpp - Ending a run ---------------------------------===//

#include "records/run_end.h"

#include "records/console.h"

namespace quelbrook::records {

void end_run(exit_status status) {
  flush_console();
  throw run_end(status);
}

}  // namespace quelbrook::records
