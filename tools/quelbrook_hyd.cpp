//===- tools/quelbrook_hyd.cpp - The quelbrook-hyd command ----------------===//
//
// The entry point over the command library. Nothing that a bad file or table
// can cause escapes as a crash: a failure to get memory is reported like any
// other failure of the command.
//
#include "tools/hyd_command.h"

#include "util/records/console.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  using quelbrook::tools::hyd_status;
  hyd_status status = hyd_status::bad_file;
  try {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = quelbrook::tools::hyd_main(args);
  } catch (const std::bad_alloc&) {
    quelbrook::records::diagnostic_line("quelbrook-hyd: out of memory");
  } catch (const std::exception& e) {
    quelbrook::records::diagnostic_line(std::string("quelbrook-hyd: ") + e.what());
  }
  quelbrook::records::flush_console();
  return static_cast<int>(status);
}
