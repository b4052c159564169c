//===- tests/records/console_order.cpp - Console lines among printf -------===//
//
// A program that writes with printf and through the record layer's console
// in turn: run with its standard output on a pipe (by the CTest test that
// starts it), the lines must come out in the order written.
//
#include "records/console.h"
#include "records/run_context.h"

#include <cstdio>

int main() {
  quelbrook::records::run_context ctx;
  std::printf("printf 1\n");
  quelbrook::records::console_line(ctx, "console 2");
  std::printf("printf 3\n");
  quelbrook::records::console_line(ctx, "console 4");
  quelbrook::records::flush_console(ctx);
  return 0;
}
