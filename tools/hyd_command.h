//===- tools/hyd_command.h - The quelbrook-hyd command --------------------===//
//
// quelbrook-hyd looks inside hydrograph files and makes them from CSV tables:
// info, labels, to-csv and from-csv. Its output goes to the record layer's
// console streams, so a test can run a command and compare what it wrote.
//
#pragma once

#include <span>
#include <string_view>

namespace quelbrook::records {
class run_context;
}  // namespace quelbrook::records

namespace quelbrook::tools {

/// Exit statuses of quelbrook-hyd.
enum class hyd_status : int {
  ok = 0,        ///< the command did its work
  bad_file = 1,  ///< a file cut short, malformed, unreadable or unwritable, or a bad CSV table
  usage = 2,     ///< an unknown command or option, or a wrong number of arguments
};

/// Runs one command line given without the program name
/// ("info", "x.hyd"); returns the exit status.
[[nodiscard]] hyd_status hyd_main(records::run_context& ctx,
                                  std::span<const std::string_view> args);

}  // namespace quelbrook::tools
