//===- driver/output_options.h - The command line's output options --------===//
//
// Every output option of the command line (--table, --chart) is one row of
// OUTPUT_OPTIONS: its name, the file word the usage shows, what the closing
// line calls its file, its lines in the help and its writer. The command
// line, the usage and help texts, the checks that an output names a file of
// its own and the writing of the outputs all go over the table, so an option
// is added as a row of it (and one more in OUTPUT_OPTION_COUNT). Its path is
// run_data::option_file at the row's place.
//
#pragma once

#include "records/text_files.h"
#include "report/cells.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quelbrook::driver {

struct run_data;

/// One output option: --name FILE or --name=FILE asks for its file, which is
/// written from the run's numbers and put in place with the report.
struct output_option {
  std::string_view name;    ///< "--table"
  std::string_view file;    ///< the file word of the usage and the help: "FILE.csv"
  std::string_view called;  ///< what the closing line calls the file: "table"
  /// The help's lines on the option, below its usage line, without their indent.
  std::span<const std::string_view> help;
  /// Writes the file to `out` from `run` (and the run's other values in `d`);
  /// a failed write ends the run with the record layer's error report.
  void (*write)(records::text_out& out, const report::run_view& run, const run_data& d);
};

inline constexpr std::size_t OUTPUT_OPTION_COUNT = 2;  ///< rows of OUTPUT_OPTIONS

/// The output options, in the order the usage and the help show them and the
/// run writes their files.
extern const std::array<output_option, OUTPUT_OPTION_COUNT> OUTPUT_OPTIONS;

/// The options as the usage shows them: "[--table FILE.csv] [--chart FILE.html]".
[[nodiscard]] std::string options_usage();

/// The help's lines on the options: for each, "  --name FILE, --name=FILE"
/// and then its help lines, each indented by six blanks and ending in a line feed.
[[nodiscard]] std::string options_help();

}  // namespace quelbrook::driver
