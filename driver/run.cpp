//===- driver/run.cpp - The order of a run --------------------------------===//
//
// A run: the command line, the parameter file, the accounting-point file, the
// refusals of a period or a point list the volume array and the report cannot
// hold, one hydrograph file per case taking part, then the report. Every
// hydrograph file is read before the report is opened, so a run that stops in
// the reading phase leaves no report behind; the report itself is written to
// a temporary file and replaces an earlier one only once it is complete.
//
// Every way a run ends arrives here as records::run_end, after its files have
// been closed by their destructors on the way.
//
#include "driver/driver.h"

#include "driver/accounting_file.h"
#include "driver/parameter_file.h"
#include "driver/run_data.h"
#include "hydrograph/readsfi.h"
#include "report/document.h"
#include "report/table.h"
#include "util/fatal.h"
#include "util/records/console.h"
#include "util/records/diagnostics.h"
#include "util/records/file_identity.h"
#include "util/records/free_format.h"
#include "util/records/out_buffer.h"
#include "util/records/run_end.h"
#include "util/records/status.h"
#include "util/records/text_files.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#ifndef QB_VERSION
#error "QB_VERSION must be defined by the build (the CMake project version)"
#endif

namespace quelbrook::driver {
namespace {

constexpr std::string_view VERSION_TEXT = "quelbrook " QB_VERSION;

constexpr std::string_view HELP_TEXT =
    "quelbrook: annual water accounting from groundwater-model hydrograph files.\n"
    "\n"
    "Usage: quelbrook <parameter file pathname>\n"
    "       quelbrook --help | --version\n"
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
    "files and the console log are described in README.md and docs/file-formats.md.\n"
    "\n"
    "Exit status:\n"
    "  0  the run went to its end and the report is written (also --help, --version)\n"
    "  1  quelbrook refused the run: the console line says why\n"
    "  2  a file transfer or a run-time check failed: the error report on standard\n"
    "     error names the failure, the file and the routine\n";

/// Takes the parameter-file path from the command line into FILE, or ends the
/// run with the usage text when there is not exactly one argument. A single
/// argument that is exactly "--help" or "--version" prints the help or the
/// version and ends the run with the plain stop; any other single argument,
/// however it looks, is the path.
void command_line(int argc, const char* const* argv, run_data& d) {
  if (argc == 2) {
    const std::string_view arg(argv[1]);
    if (arg == "--help") {
      records::console_out().write(HELP_TEXT);
      records::plain_stop();
    }
    if (arg == "--version") {
      records::console_line(VERSION_TEXT);
      records::plain_stop();
    }
  }
  if (argc != 2) {
    records::message("Usage: quelbrook <parameter file pathname>");
    records::console_ff(
        records::ff_line().text("acct=executable file reference, e.g. ..\\bin\\skellund"));
    records::console_ff(records::ff_line().text("par= parameter pathfile, e.g. quelbrook.par"));
    records::end_run(records::exit_status::stopped);
  }
  d.FILE = std::string_view(argv[1]);
}

/// The period must fit the year extent of VOLM, and there must be accounting
/// points for the report's columns; both are refused before any volume is stored.
void check_run_extent(const run_data& d) {
  if (d.NYEAR < 1 || d.NYEAR > MXYEAR) {
    util::ERRORINT("Invalid number of accounting years", d.NYEAR);
  }
  if (d.NACCT == 0) util::ERROR2("No accounting points in file", d.acct_file.view());
}

void read_hydrographs(run_data& d) {
  // Every hydrograph file of the run is an input from the start: a term file
  // of an early case may not replace the hydrograph file of a later one.
  for (int L = 1; L <= d.numcases; ++L) {
    if (d.takes_part(L)) records::note_input(d.sfi_file(L).view());
  }
  for (int L = 1; L <= d.numcases; ++L) {
    d.FILE = d.sfi_file(L).view();
    if (!d.takes_part(L)) continue;
    hydrograph::READSFI(d.FILE, d.GAGE, d.VOLM.plane(L), d.NACCT, d.NYEAR, d.nskip, d.NAME,
                        d.optBase(), d.termfile(L));
    records::flush_console();
  }
}

void write_report(run_data& d) {
  d.FILE = d.htm_file.view();
  if (records::names_an_input(d.FILE.view()))
    util::ERROR2("Output file is an input", d.FILE.view());
  records::text_out report;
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

/// Puts every output of the run in place: the term files in case order, then
/// the report. A run that ends before this point replaces none of them.
void commit_outputs() {
  std::string name;
  std::string why;
  if (const int st = records::commit_outputs(name, why); st != records::IOSTAT_OK) {
    records::error_report(std::string(records::describe_status(st)) + ": " + why, name);
  }
}

void run_sequence(int argc, const char* const* argv, quelbrook::source_site caller) {
  records::trace_scope scope("quelbrook", caller);
  const auto d = std::make_unique<run_data>();
  command_line(argc, argv, *d);
  // The console log so far goes out at the end of each phase, so that it is
  // on the screen whatever happens later.
  READPAR(*d);
  records::flush_console();
  READACCT(*d);
  records::flush_console();
  check_run_extent(*d);
  read_hydrographs(*d);
  write_report(*d);
  commit_outputs();
  records::plain_stop();
}

}  // namespace

int run(int argc, const char* const* argv) {
  records::guard_standard_streams();
  int status = static_cast<int>(records::exit_status::normal);
  try {
    run_sequence(argc, argv, quelbrook::source_site::current());
  } catch (const records::run_end& e) {
    status = e.code();
  } catch (const std::bad_alloc&) {
    // Written without allocating: there may be no memory left for it.
    records::diagnostic_raw("quelbrook: error: not enough memory for the run\n");
    status = static_cast<int>(records::exit_status::error);
  } catch (const std::exception& e) {
    records::diagnostic_line(std::string("quelbrook: error: ") + e.what());
    status = static_cast<int>(records::exit_status::error);
  }
  // A run that did not come to its normal end puts none of its outputs in place.
  records::discard_outputs();
  records::forget_inputs();
  records::flush_console();
  // The report is the run's product; a console that could not be written
  // is worth a word, not a different outcome.
  if (records::console_failed()) {
    records::diagnostic_raw("quelbrook: warning: the console log could not be written in full\n");
  }
  return status;
}

}  // namespace quelbrook::driver
