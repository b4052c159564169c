//===- driver/run.cpp - The order of a run --------------------------------===//
//
// A run: the command line, the parameter file, the accounting-point file, the
// refusals of a period or a point list the volume array and the report cannot
// hold, one hydrograph file per case taking part, then the report. Every
// hydrograph file is read before the report is opened, so a run that stops in
// the reading phase leaves no report behind; the report itself is written to
// a temporary file and replaces an earlier one only once it is complete.
//
// What the run gathers as it goes (its console, warnings, check explanation,
// inputs and deferred outputs) is in a records::run_context made here for the
// run alone and handed to everything the run calls; it ends with the run.
//
// A normal end returns here; every other end arrives as records::run_end,
// after the run's files have been closed by their destructors on the way.
// Standard error says, beside the console log, what a stop of the driver's
// own making means in terms of the parameter file, what was written at a
// normal end, and how many warnings of each kind were given.
//
#include "driver/driver.h"

#include "driver/accounting_file.h"
#include "driver/explanations.h"
#include "driver/output_options.h"
#include "driver/parameter_file.h"
#include "driver/run_data.h"
#include "hydrograph/readsfi.h"
#include "records/checks.h"
#include "records/console.h"
#include "records/diagnostics.h"
#include "records/file_identity.h"
#include "records/free_format.h"
#include "records/out_buffer.h"
#include "records/run_context.h"
#include "records/run_end.h"
#include "records/status.h"
#include "records/text_files.h"
#include "report/cells.h"
#include "report/csv_table.h"
#include "report/document.h"
#include "report/table.h"
#include "util/fatal.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#ifndef QB_VERSION
#error "QB_VERSION must be defined by the build (the CMake project version)"
#endif

namespace quelbrook::driver {
namespace {

constexpr std::string_view VERSION_TEXT = "quelbrook " QB_VERSION;

/// The help text up to the usage line of the options.
constexpr std::string_view HELP_HEAD =
    "quelbrook: annual water accounting from groundwater-model hydrograph files.\n"
    "\n"
    "Usage: quelbrook <parameter file pathname>\n";

/// The help text from the usage line of --help and --version up to the
/// options' lines.
constexpr std::string_view HELP_OPTIONS_HEAD =
    "       quelbrook --help | --version\n"
    "\n"
    "Options (before or after the path; \"--\" ends them, so that a path may begin\n"
    "with \"--\"):\n";

/// The help text after the options' lines; its first sentence speaks of all
/// the output options at once.
constexpr std::string_view HELP_TAIL =
    "Both are written with the report, all or nothing, and may not name an input,\n"
    "the report, a term file or each other.\n"
    "\n"
    "For a reference run of the model and up to five impact runs, quelbrook reads\n"
    "each run's hydrograph file, sums the flows at the gages of every accounting\n"
    "point into annual volumes in acre-feet, and writes an HTML report: the\n"
    "reference volumes and each impact case's yearly difference from them. On\n"
    "request it also writes one term file per case. Progress goes to the console.\n"
    "\n"
    "The parameter file is a text file read record by record: a title, the version\n"
    "text, the accounting-point file path, the number of impact cases, one\n"
    "hydrograph file path per case (reference first; null leaves an impact case\n"
    "out), the report file path, the case option (y: titles and directions\n"
    "follow), the record \"nss bgnsim iyr0 iyr1 optBase optRsv\", then term file\n"
    "paths and reservoir records where the options ask for them.\n"
    "\n"
    "The parameter file, the accounting-point file, the hydrograph, report and term\n"
    "files and the console log are described in README.md and docs/file-formats.md,\n"
    "and examples/demo holds a whole run to start from (run-demo.sh; run-demo.cmd\n"
    "on Windows). They are installed with the programs: in /usr/share/doc/quelbrook\n"
    "by the Debian package, in share/doc/quelbrook under the prefix of another\n"
    "install, at the top of the Windows zip.\n"
    "\n"
    "Exit status:\n"
    "  0  the run went to its end and the report is written (also --help, --version)\n"
    "  1  quelbrook refused the run: the console line says why\n"
    "  2  a file transfer or a run-time check failed: the error report on standard\n"
    "     error names the failure, the file and the routine\n";

/// What --help prints: the text around the usage and the lines of the
/// output options, which come from their table.
std::string help_text() {
  std::string s(HELP_HEAD);
  s.append("       quelbrook ").append(options_usage()).append(" <parameter file pathname>\n");
  s.append(HELP_OPTIONS_HEAD).append(options_help()).append(HELP_TAIL);
  return s;
}

/// The usage text, then the plain stop of a wrong command line; `why`, when
/// not empty, says on standard error what is wrong with an option.
[[noreturn]] void usage_stop(records::run_context& ctx, std::string_view why) {
  // What is wrong comes first, before the message service's traceback.
  records::explain(ctx, std::string(why) + "; usage: quelbrook " + options_usage() +
                            " PARAMETER-FILE (quelbrook --help says more)");
  records::message(ctx, "Usage: quelbrook <parameter file pathname>");
  records::console_ff(
      ctx, records::ff_line().text("acct=executable file reference, e.g. ..\\bin\\skellund"));
  records::console_ff(ctx, records::ff_line().text("par= parameter pathfile, e.g. quelbrook.par"));
  records::end_run(ctx, records::exit_status::stopped);
}

/// What a command line without exactly one parameter file holds instead.
std::string paths_given(int argc, const char* const* argv, int paths, bool options_given) {
  if (paths == 0) {
    return options_given ? "no parameter file is given"
                         : "no parameter file is given: quelbrook takes the path of one";
  }
  std::string s = std::to_string(paths) + " parameter files are given (";
  bool single_dash = false;
  bool options = true;
  int shown = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (options && arg == "--") {
      options = false;
      continue;
    }
    if (options && arg.starts_with("--")) {
      // An option and its value are no parameter files.
      if (arg.find('=') == std::string_view::npos) ++i;
      continue;
    }
    s += (shown++ == 0 ? "" : ", ") + records::quote_path(arg);
    if (arg.size() > 1 && arg.front() == '-') single_dash = true;
  }
  s += "); quelbrook takes exactly one";
  if (single_dash) {
    s += " (an option begins with two dashes, as in " + std::string(OUTPUT_OPTIONS.front().name) +
         ")";
  }
  return s;
}

/// Takes the value of the output option `name` into `path`:
/// the text after "=" in `arg`, or else the next argument.
void option_value(records::run_context& ctx, std::string_view name, std::string_view arg, int argc,
                  const char* const* argv, int& i, std::string& path) {
  std::string_view value;
  if (arg.size() > name.size()) {
    value = arg.substr(name.size() + 1);
  } else if (i + 1 < argc) {
    value = argv[++i];
  } else {
    usage_stop(ctx, std::string(name) + " needs a file name after it");
  }
  if (util::significant0(value).empty()) {
    usage_stop(ctx, std::string(name) + " needs a file name, not an empty or blank one");
  }
  if (!path.empty()) usage_stop(ctx, std::string(name) + " is given twice");
  path = value;
}

/// The row of OUTPUT_OPTIONS whose name is `name`; OUTPUT_OPTION_COUNT when
/// none is.
std::size_t output_option_of(std::string_view name) {
  std::size_t k = 0;
  while (k < OUTPUT_OPTIONS.size() && OUTPUT_OPTIONS.at(k).name != name) ++k;
  return k;
}

/// Takes the parameter-file path from the command line into FILE and the
/// output options' paths into option_file, or ends the run with the usage
/// text when there is not exactly one parameter-file path. A single argument
/// that is exactly "--help" or "--version" prints the help or the version
/// and ends the run with the plain stop. Every other argument that begins
/// with "--" is an option, an output option as "--table FILE" or
/// "--table=FILE", up to an argument "--" after which all are paths; an
/// unknown option is a usage error. Any other argument, however it looks
/// ("-h"), is the path.
void command_line(int argc, const char* const* argv, run_data& d) {
  if (argc == 2) {
    const std::string_view arg(argv[1]);
    if (arg == "--help") {
      records::console_out(d.ctx).write(help_text());
      records::plain_stop(d.ctx);
    }
    if (arg == "--version") {
      records::console_line(d.ctx, VERSION_TEXT);
      records::plain_stop(d.ctx);
    }
  }
  int paths = 0;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.starts_with("--")) {
      const std::string_view name = arg.substr(0, arg.find('='));
      if (const std::size_t k = output_option_of(name); k < OUTPUT_OPTION_COUNT) {
        option_value(d.ctx, name, arg, argc, argv, i, d.option_file.at(k));
      } else if (arg == "--help" || arg == "--version") {
        usage_stop(d.ctx, std::string(arg) + " goes alone, with no other argument");
      } else {
        usage_stop(d.ctx, "unknown option " + records::quote_text(arg));
      }
    } else if (++paths == 1) {
      d.FILE = arg;
    }
  }
  if (paths != 1) {
    const bool options_given =
        std::ranges::any_of(d.option_file, [](const std::string& path) { return !path.empty(); });
    usage_stop(d.ctx, paths_given(argc, argv, paths, options_given));
  }
}

/// Ends the run as the fatal message routines do, with the console line `l`,
/// and says after it what the stop means.
[[noreturn]] void stop_explained(records::run_context& ctx, const records::ff_line& l,
                                 std::string_view why) {
  records::console_ff(ctx, l);
  records::explain(ctx, why);
  records::end_run(ctx, records::exit_status::stopped);
}

/// The first accounting year as the period record gives it: READACCT has
/// lowered iyr0 to the year before it.
std::int32_t first_year(const run_data& d) { return wrap32(std::int64_t{d.iyr0()} + 1); }

/// The period must fit the year extent of VOLM, and there must be accounting
/// points for the report's columns; both are refused before any volume is stored.
void check_run_extent(const run_data& d) {
  const std::string_view par = util::significant0(d.par_file.view());
  if (d.NYEAR < 1 || d.NYEAR > MXYEAR) {
    const std::int32_t iyr0 = first_year(d);
    const std::int64_t years = std::int64_t{d.iyr1()} - iyr0 + 1;
    stop_explained(
        d.ctx,
        records::ff_line().text("Invalid number of accounting years").text(" ").integer(d.NYEAR),
        "the period record" + record_place({}, d.period_line, par) + " has iyr0 " +
            std::to_string(iyr0) + " and iyr1 " + std::to_string(d.iyr1()) + ", " +
            count_of(years, "accounting year", "accounting years") +
            "; iyr0 to iyr1 must be 1 to " + std::to_string(MXYEAR) + " years");
  }
  if (d.NACCT == 0) {
    const std::string_view acct = util::significant(d.acct_file.view());
    stop_explained(
        d.ctx, records::ff_line().text("No accounting points in file").text(" ").text(acct),
        "the accounting-point file path" + record_place({}, d.acct_path_line, par) + " names \"" +
            std::string(acct) + "\", which " +
            (d.acct_opened ? "holds no accounting points" : "cannot be opened") + "; 1 to " +
            std::to_string(MXACCT) + " points are needed, one a line: a name and up to " +
            std::to_string(MXGAGE) + " gage ids");
  }
}

/// The line of every accounting point, which the hydrograph reader names in
/// its messages on gage ids.
hydrograph::gage_origin gage_origin_of(const run_data& d) {
  hydrograph::gage_origin origin;
  origin.file = util::significant0(d.acct_file.view());
  for (int I = 1; I <= d.NACCT; ++I) origin.line.at(static_cast<std::size_t>(I)) = d.point_line(I);
  return origin;
}

/// What a failed run-time check of the hydrograph phase means when the
/// accounting period starts before the first step the files hold (nskip 0 or
/// less): the first step read has no start time. Empty when it does not.
std::string period_explanation(const run_data& d) {
  if (d.nskip > 0) return {};
  const std::int32_t iyr0 = first_year(d);
  std::string s(
      "the accounting period starts before the first step the hydrograph files hold: nskip = 1 + "
      "nss + 24*(iyr0-bgnsim) = 1 + " +
      std::to_string(d.nss()) + " + 24*(" + std::to_string(iyr0) + "-" +
      std::to_string(d.bgnsim()) + ") is " + std::to_string(d.nskip) +
      ", and at least 1 record (the one at time 0) comes before the first step of the period");
  if (iyr0 < d.bgnsim()) {
    s += "; iyr0 " + std::to_string(iyr0) + " is before bgnsim " + std::to_string(d.bgnsim()) +
         ", the first year of the simulation";
  } else {
    s += "; nss " + std::to_string(d.nss()) +
         " is negative: nss counts the steady-state step records";
  }
  s += record_place("the period record", d.period_line, util::significant0(d.par_file.view()));
  return s;
}

/// An impact case whose hydrograph file is the reference's own has no
/// impact: allowed, and said, since it is rarely meant.
void warn_reference_repeated(const run_data& d) {
  const std::string_view ref = util::significant0(d.sfi_file(1).view());
  for (int L = 2; L <= d.numcases; ++L) {
    if (!d.takes_part(L)) continue;
    const std::string_view path = util::significant0(d.sfi_file(L).view());
    if (path != ref && !records::same_file(path, ref)) continue;
    records::warn(
        d.ctx, "an impact case reading the reference's file",
        "the hydrograph file of case " + std::to_string(L) + ", " + records::quote_path(path) +
            ", is the reference case's own (" + records::quote_path(ref) + ") in " +
            records::quote_path(util::significant0(d.par_file.view())) + ": its impacts are all 0");
  }
}

void read_hydrographs(run_data& d, const hydrograph::gage_origin& origin) {
  // Every hydrograph file of the run is an input from the start: a term file
  // of an early case may not replace the hydrograph file of a later one.
  for (int L = 1; L <= d.numcases; ++L) {
    if (d.takes_part(L)) records::note_input(d.ctx, d.sfi_file(L).view());
  }
  warn_reference_repeated(d);
  // Every impact case is compared with the step times of the reference.
  hydrograph::case_times times;
  times.nss = d.nss();
  for (int L = 1; L <= d.numcases; ++L) {
    d.FILE = d.sfi_file(L).view();
    if (!d.takes_part(L)) continue;
    hydrograph::READSFI(d.ctx, d.FILE, d.GAGE, d.VOLM.plane(L), d.NACCT, d.NYEAR, d.nskip, d.NAME,
                        d.optBase(), d.termfile(L), L, times, origin);
    records::flush_console(d.ctx);
  }
}

/// What a run that came to its normal end has written.
std::string written(const run_data& d) {
  int cases = 0;
  for (int L = 1; L <= d.numcases; ++L) {
    if (d.takes_part(L)) ++cases;
  }
  const int terms = d.optBase() == 1 ? cases : 0;
  std::string s =
      "wrote " + std::string(util::significant(d.htm_file.view())) + ", " +
      (terms == 0 ? std::string("no term files") : count_of(terms, "term file", "term files")) +
      ", " + count_of(cases, "case", "cases");
  for (std::size_t k = 0; k < OUTPUT_OPTION_COUNT; ++k) {
    const std::string& path = d.option_file.at(k);
    if (!path.empty()) {
      s.append(", ")
          .append(OUTPUT_OPTIONS.at(k).called)
          .append(" ")
          .append(util::significant(path));
    }
  }
  return s;
}

void write_report(run_data& d) {
  d.FILE = d.htm_file.view();
  if (records::names_an_input(d.ctx, d.FILE.view())) {
    const std::string_view path = util::significant(d.FILE.view());
    stop_explained(d.ctx, records::ff_line().text("Output file is an input").text(" ").text(path),
                   "the report file path" +
                       record_place({}, d.report_line, util::significant0(d.par_file.view())) +
                       " names \"" + std::string(path) +
                       "\", which is one of the run's inputs; the report may not replace an input");
  }
  records::text_out report(d.ctx);
  records::require(report.open(d.FILE.view(), records::open_mode::deferred), report);

  report::document_head(report, d.chVersion);

  for (int L = 1; L <= d.numcases; ++L) {
    if (!d.takes_part(L)) continue;
    report::TABLE(report, L, d.casename(L), d.VOLM.plane(1), d.VOLM.plane(L), d.casedir(L), d.NAME,
                  d.iyr0(), d.NACCT, d.NYEAR);
  }

  report::document_foot(report);
  // The close finishes the report; it is put in place with the term files.
  records::require(report.close(), report);
}

/// The cases that take part, in case order.
struct case_list {
  std::array<int, MXCASE> L{};
  std::size_t n = 0;
  [[nodiscard]] std::span<const int> view() const { return std::span(L).first(n); }
};

case_list cases_taking_part(const run_data& d) {
  case_list c;
  for (int L = 1; L <= d.numcases; ++L) {
    if (d.takes_part(L)) c.L.at(c.n++) = L;
  }
  return c;
}

/// True when two output paths name one file: spelled the same (trailing
/// blanks dropped), or naming one file however spelled, whether it exists
/// yet or not.
bool same_output(std::string_view a, std::string_view b) {
  return util::significant0(a) == util::significant0(b) || records::same_output_file(a, b);
}

/// Ends the run, before anything is put in place, when the path of the file
/// of output option k names one of the run's inputs or another of its
/// outputs (the report, a term file, the file of an option before it).
void check_option_output(const run_data& d, std::size_t k) {
  const std::string_view option = OUTPUT_OPTIONS.at(k).name;
  const std::string_view path = d.option_file.at(k);
  const std::string quoted = records::quote_path(util::significant0(path));
  const std::string_view par = util::significant0(d.par_file.view());
  if (records::names_an_input(d.ctx, path)) {
    stop_explained(
        d.ctx,
        records::ff_line().text("Output file is an input").text(" ").text(util::significant(path)),
        std::string(option) + " names " + quoted +
            ", which is one of the run's inputs; the output may not replace an input");
  }
  std::string other;
  if (same_output(path, d.htm_file.view())) {
    other = "the report file path" + record_place({}, d.report_line, par);
  }
  for (int L = 1; L <= d.numcases && other.empty(); ++L) {
    if (d.optBase() == 1 && d.takes_part(L) && same_output(path, d.termfile(L).view())) {
      other = "the term file path of case " + std::to_string(L) + " in " + records::quote_path(par);
    }
  }
  for (std::size_t j = 0; j < k; ++j) {
    const std::string& earlier = d.option_file.at(j);
    if (!earlier.empty() && same_output(path, earlier)) other = OUTPUT_OPTIONS.at(j).name;
  }
  if (!other.empty()) {
    stop_explained(
        d.ctx,
        records::ff_line().text("Output file named twice").text(" ").text(util::significant(path)),
        std::string(option) + " names " + quoted + ", which " + other +
            " names too; every output needs a file of its own");
  }
}

/// Writes the file of every output option given, in the order of
/// OUTPUT_OPTIONS, each checked first; the files are put in place with the
/// report.
void write_option_outputs(const run_data& d) {
  const case_list cases = cases_taking_part(d);
  const report::run_view run{d.VOLM, d.casename, d.casedir, cases.view(),
                             d.NAME, d.iyr0(),   d.NACCT,   d.NYEAR};
  for (std::size_t k = 0; k < OUTPUT_OPTION_COUNT; ++k) {
    const std::string& path = d.option_file.at(k);
    if (path.empty()) continue;
    check_option_output(d, k);
    records::text_out out(d.ctx);
    records::require(out.open(path, records::open_mode::deferred), out);
    OUTPUT_OPTIONS.at(k).write(out, run, d);
    records::require(out.close(), out);
  }
}

/// Puts every output of the run in place: the term files in case order, then
/// the report. A run that ends before this point replaces none of them.
void commit_outputs(records::run_context& ctx) {
  std::string name;
  std::string why;
  if (const int st = records::commit_outputs(ctx, name, why); st != records::IOSTAT_OK) {
    records::error_report(ctx, std::string(records::describe_status(st)) + ": " + why, name);
  }
}

/// What the run accounted, for a caller that asked for it.
void collect_results(const run_data& d, run_results& r) {
  const case_list cases = cases_taking_part(d);
  for (const int L : cases.view()) {
    r.cases.push_back(L);
    r.case_titles.emplace_back(util::significant0(d.casename(L).view()));
    r.directions.push_back(d.casedir(L));
  }
  for (int K = 1; K <= d.NACCT; ++K) {
    r.points.emplace_back(report::head_text(d.NAME(K)));
    r.mainstem.push_back(report::is_mainstem(d.NAME(K)) ? 1 : 0);
  }
  for (int IYR = 1; IYR <= d.NYEAR; ++IYR) r.years.push_back(std::int64_t{d.iyr0()} + IYR);
  for (const int L : cases.view()) {
    const volume_plane& plane = d.VOLM.plane(L);
    for (int IYR = 1; IYR <= d.NYEAR; ++IYR) {
      for (int K = 1; K <= d.NACCT; ++K) r.volumes.push_back(plane(K, IYR));
    }
  }
  const report::run_view run{d.VOLM, d.casename, d.casedir, cases.view(),
                             d.NAME, d.iyr0(),   d.NACCT,   d.NYEAR};
  report::csv_rows(run, [&r](const report::csv_row& row) {
    std::optional<bool> mainstem;
    if (!row.mainstem.empty()) mainstem = row.mainstem == "1";
    r.table.push_back({row.L, std::string(row.title), row.dir, std::string(row.point),
                       std::string(row.point_name), mainstem, row.year, row.volume, row.impact});
  });
  r.completed = true;
}

void run_sequence(records::run_context& ctx, int argc, const char* const* argv,
                  quelbrook::source_site caller, run_results* results) {
  records::trace_scope scope(ctx, "quelbrook", caller);
  const auto d = std::make_unique<run_data>(ctx);
  command_line(argc, argv, *d);
  // The console log so far goes out at the end of each phase, so that it is
  // on the screen whatever happens later.
  READPAR(*d);
  records::flush_console(ctx);
  READACCT(*d);
  records::flush_console(ctx);
  const hydrograph::gage_origin origin = gage_origin_of(*d);
  check_run_extent(*d);
  {
    const checks_explained why(ctx, period_explanation(*d));
    read_hydrographs(*d, origin);
  }
  write_report(*d);
  write_option_outputs(*d);
  commit_outputs(ctx);
  records::explain(ctx, written(*d));
  // The normal end returns; every stop before it unwinds as run_end.
  records::flush_console(ctx);
  if (results != nullptr) collect_results(*d, *results);
}

/// The run in the context `ctx`, which starts afresh and is the run's alone.
int run_in(records::run_context& ctx, int argc, const char* const* argv, run_results* results) {
  records::guard_standard_streams();
  int status = static_cast<int>(records::exit_status::normal);
  try {
    run_sequence(ctx, argc, argv, quelbrook::source_site::current(), results);
  } catch (const records::run_end& e) {
    status = e.code();
  } catch (const std::bad_alloc&) {
    // Written without allocating: there may be no memory left for it.
    records::diagnostic_raw("quelbrook: error: not enough memory for the run\n");
    status = static_cast<int>(records::exit_status::error);
  } catch (const std::exception& e) {
    records::diagnostic_line(ctx, std::string("quelbrook: error: ") + e.what());
    status = static_cast<int>(records::exit_status::error);
  }
  records::flush_warnings(ctx);
  // A run that did not come to its normal end puts none of its outputs in place.
  records::discard_outputs(ctx);
  records::flush_console(ctx);
  // The report is the run's product; a console that could not be written
  // is worth a word, not a different outcome.
  if (records::console_failed(ctx)) {
    records::diagnostic_raw("quelbrook: warning: the console log could not be written in full\n");
  }
  return status;
}

}  // namespace

int run(int argc, const char* const* argv) {
  records::run_context ctx;
  return run_in(ctx, argc, argv, nullptr);
}

int run(int argc, const char* const* argv, records::sink& out, records::sink& err) {
  records::run_context ctx(out, err);
  return run_in(ctx, argc, argv, nullptr);
}

int run(int argc, const char* const* argv, records::sink& out, records::sink& err,
        run_results& results) {
  results = run_results{};
  records::run_context ctx(out, err);
  const int status = run_in(ctx, argc, argv, &results);
  // A run that ended before its results were whole hands back none.
  if (!results.completed) results = run_results{};
  return status;
}

}  // namespace quelbrook::driver
