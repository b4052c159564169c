//===- main.cpp - The quelbrook command -----------------------------------===//
//
// The program is the run driver's library plus this entry point. The record
// layer prepares the process first: memory is set aside so that a run that
// runs out of it can still say so and end with its status, and a write that
// fails (to a closed pipe, past a file-size limit) must end the run with its
// error report, never kill the process.
//
#include "driver/driver.h"
#include "records/console.h"
#include "records/run_end.h"

int main(int argc, char** argv) {
  if (!quelbrook::records::reserve_memory_for_failure()) {
    quelbrook::records::diagnostic_raw("quelbrook: error: not enough memory for the run\n");
    return static_cast<int>(quelbrook::records::exit_status::error);
  }
  quelbrook::records::prepare_process();
  quelbrook::records::utf8_arguments(argc, argv);
  return quelbrook::driver::run(argc, argv);
}
