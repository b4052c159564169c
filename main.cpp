//===- main.cpp - The quelbrook command -----------------------------------===//
//
// The program is the run driver's library plus this entry point. A write past
// a file-size limit or to a closed pipe must fail with a status, so that the
// run ends with its error report, instead of killing the process by signal.
//
#include "driver/driver.h"

#include <csignal>

int main(int argc, char** argv) {
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  return quelbrook::driver::run(argc, argv);
}
