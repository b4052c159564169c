//===- main.cpp - The quelbrook command -----------------------------------===//
//
// The program is the run driver's library plus this entry point. The record
// layer prepares the process first: a write that fails (to a closed pipe,
// past a file-size limit) must end the run with its error report, never kill
// the process.
//
#include "driver/driver.h"
#include "records/console.h"

int main(int argc, char** argv) {
  quelbrook::records::prepare_process();
  quelbrook::records::utf8_arguments(argc, argv);
  return quelbrook::driver::run(argc, argv);
}
