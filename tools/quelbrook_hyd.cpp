//===- tools/quelbrook_hyd.cpp - The quelbrook-hyd command ----------------===//
//
// The entry point over the command library. Nothing that a bad file or table
// can cause escapes as a crash: a failure to get memory is reported like any
// other failure of the command.
//
#include "tools/hyd_command.h"

#include "records/console.h"
#include "records/diagnostics.h"
#include "records/run_context.h"
#include "records/run_end.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  using quelbrook::tools::hyd_status;
  // Memory set aside first, so that a command that runs out of it can still
  // say so (below) instead of being ended by the runtime.
  if (!quelbrook::records::reserve_memory_for_failure()) {
    quelbrook::records::diagnostic_raw("quelbrook-hyd: out of memory\n");
    return static_cast<int>(hyd_status::bad_file);
  }
  // A closed pipe or a file-size limit must make a write fail, not kill the
  // process: the command then ends with its exit status 1.
  quelbrook::records::prepare_process();
  quelbrook::records::utf8_arguments(argc, argv);
  quelbrook::records::set_program_name("quelbrook-hyd");
  quelbrook::records::run_context ctx;
  hyd_status status = hyd_status::bad_file;
  try {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    status = quelbrook::tools::hyd_main(ctx, args);
  } catch (const std::bad_alloc&) {
    // Written without allocating: there may be no memory left for it.
    quelbrook::records::diagnostic_raw("quelbrook-hyd: out of memory\n");
  } catch (const std::exception& e) {
    quelbrook::records::diagnostic_line(ctx, std::string("quelbrook-hyd: ") + e.what());
  }
  quelbrook::records::flush_warnings(ctx);
  quelbrook::records::flush_console(ctx);
  // The output is the command's product: one that could not be written in
  // full (a full disk, a closed pipe) is a failure, as for cat.
  if (quelbrook::records::console_failed(ctx) && status == hyd_status::ok) {
    quelbrook::records::diagnostic_raw("quelbrook-hyd: the output could not be written\n");
    status = hyd_status::bad_file;
  }
  return static_cast<int>(status);
}
