//===- driver/output_options.cpp - The command line's output options ------===//

#include "driver/output_options.h"

#include "driver/run_data.h"
#include "report/chart.h"
#include "report/csv_table.h"

#include <algorithm>

namespace quelbrook::driver {
namespace {

constexpr std::string_view HELP_INDENT = "      ";

// The option's row keeps only a span of these lines, so the array needs static storage. A size
// larger than the list would add empty help lines.
constexpr std::array<std::string_view, 5> TABLE_HELP = {
    "also write every number of the report's tables, unrounded, as one CSV",
    "table: one row per case, accounting point and year, with the columns",
    report::CSV_HEADER,
    "(impact_af is empty for the reference case), and the rows of the points",
    "\"Mainstem Total\" and \"Total\"",
};

constexpr std::array<std::string_view, 2> CHART_HELP = {
    "also write a chart page: one panel per accounting point with the",
    "reference volumes and each impact case's impact, year by year",
};

// The run data go unused here; the parameter is there to fit the signature shared by all writers
// in the table.
void write_table(records::text_out& out, const report::run_view& run, const run_data& /*d*/) {
  report::write_csv_table(out, run);
}

void write_chart(records::text_out& out, const report::run_view& run, const run_data& d) {
  report::write_chart(out, run, d.chVersion);
}

// A row's place is also its index in run_data::option_file, so reordering rows changes which path
// belongs to which option.
constexpr std::array<output_option, OUTPUT_OPTION_COUNT> OPTIONS = {{
    {"--table", "FILE.csv", "table", TABLE_HELP, write_table},
    {"--chart", "FILE.html", "chart", CHART_HELP, write_chart},
}};
// Raising OUTPUT_OPTION_COUNT to 3 without a third row would leave a zeroed entry with an empty
// name and a null writer; this stops the build instead.
static_assert(std::ranges::none_of(OPTIONS, [](const output_option& o) { return o.name.empty(); }),
              "every output option has a row");

}  // namespace

// The copy is a constant initialization, so the table is ready before any dynamic initializer
// runs.
const std::array<output_option, OUTPUT_OPTION_COUNT> OUTPUT_OPTIONS = OPTIONS;

std::string options_usage() {
  std::string s;
  for (const output_option& o : OUTPUT_OPTIONS) {
    if (!s.empty()) s += ' ';
    s.append("[").append(o.name).append(" ").append(o.file).append("]");
  }
  return s;
}

// For the first row this gives "  --table FILE.csv, --table=FILE.csv", then its five help lines.
std::string options_help() {
  std::string s;
  for (const output_option& o : OUTPUT_OPTIONS) {
    s.append("  ").append(o.name).append(" ").append(o.file);
    s.append(", ").append(o.name).append("=").append(o.file).append("\n");
    for (const std::string_view line : o.help) s.append(HELP_INDENT).append(line).append("\n");
  }
  return s;
}

}  // namespace quelbrook::driver
