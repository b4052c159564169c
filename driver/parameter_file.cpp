//===- driver/parameter_file.cpp - Reading and echoing the parameter file -===//
//
// Records are read in file order; every read without a status result goes
// through require(), so a missing record or a value of the wrong type ends the
// run with the error report naming the file. Optional records are read only
// when their condition holds: titles and directions with the case option,
// term paths for the cases that take part when optBase is 1, and the seven
// reservoir lists when optRsv is 1. The echo of the period uses the first
// accounting year as read.
//
// Every read names its record, in the words of the file format, for the error
// report of a failed read; where the file ends too early, an explanation says
// first which line should have held what. The line of each record that a
// later stop may name is kept in the run data.
//
#include "driver/parameter_file.h"

#include "driver/explanations.h"
#include "util/records/file_identity.h"

#include "util/records/console.h"
#include "util/records/diagnostics.h"
#include "util/records/fixed_layout.h"
#include "util/records/free_format.h"
#include "util/records/run_end.h"
#include "util/records/status.h"
#include "util/records/text_files.h"
#include "util/records/value_list.h"
#include "util/strings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::driver {
namespace {

using records::ff_line;
using records::list_item;
using records::require;

void console(const ff_line& l) { records::console_ff(l); }

/// What becomes of a tab in a record read as text.
constexpr std::string_view TAB_IN_TEXT =
    "the record is read as text and only blanks at its end are dropped, so the tab is kept in it";

/// For a read of `what` begun after line `before`: returns when it
/// succeeded, and otherwise ends the run with the error report, which the
/// end of the file has said first where the record was missing.
void require_read(int st, const records::text_in& par, std::string_view what, long long before,
                  quelbrook::source_site site) {
  if (st == records::IOSTAT_END) {
    std::string s("the parameter file \"");
    s.append(par.name());
    const long long last = par.record_number();
    if (last == 0) {
      s.append("\" is empty");
    } else if (last == before) {
      s.append("\" ends after line " + records::count_text(last) + "; line " +
               records::count_text(last + 1) + " should be " + std::string(what));
    } else {
      s.append("\" ends after line " + records::count_text(last) + " with values missing from " +
               std::string(what) + " (from line " + records::count_text(before + 1) + ")");
    }
    records::explain(s);
  }
  require(st, par, site);
}

/// Reads the next record into `field` as text; `what` names the record.
void read_text_record(records::text_in& par, std::span<char> field, std::string_view what,
                      quelbrook::source_site site = quelbrook::source_site::current()) {
  const records::reading_scope reading(what);
  const long long before = par.record_number();
  require_read(par.read_text(field), par, what, before, site);
  warn_tab(par, std::string_view(field.data(), field.size()), what, TAB_IN_TEXT);
}

/// Reads one value list into `items`; `what` names the record.
void read_values(records::text_in& par, std::span<const list_item> items, std::string_view what,
                 quelbrook::source_site site = quelbrook::source_site::current()) {
  const records::reading_scope reading(what);
  const long long before = par.record_number();
  require_read(records::read_list(par, items), par, what, before, site);
}

/// The two stops on the count of cases, both before any hydrograph path is
/// read; each says after its console line what the record holds and allows.
void check_case_count(std::int64_t numcases, const run_data& d) {
  const bool below = numcases < 1;
  if (!below && numcases <= MXCASE) return;
  if (below) {
    console(ff_line().text("no. cases ").integer(numcases).text(" below min ").integer(1));
  } else {
    console(ff_line()
                .text("no. cases ")
                .integer(numcases)
                .text(" exceeds max mxcase ")
                .integer(MXCASE));
  }
  records::explain("the number of impact cases is " + std::to_string(numcases - 1) +
                   record_place({}, d.count_line, util::significant0(d.par_file.view())) +
                   "; it must be 0 to " + std::to_string(MXCASE - 1) +
                   ", the impact cases beside the reference case");
  records::end_run(records::exit_status::stopped);
}

/// Case option: new titles for every case, then the directions of the impact
/// cases in one value list; a direction other than "+" or "-" keeps the sign.
void read_case_option(records::text_in& par, run_data& d) {
  console(ff_line().text("Redefine case names and impact directions:"));
  for (int i = 1; i <= d.numcases; ++i) {
    read_text_record(par, d.casename(i).span(), "the case title of case " + std::to_string(i));
  }

  std::array<list_item, MXCASE - 1> items{};
  std::size_t n = 0;
  for (int i = 2; i <= d.numcases; ++i) items[n++] = list_item::of(d.chdir(i).span());
  read_values(par, std::span<const list_item>(items.data(), n),
              "the directions record: one + or - per impact case");

  for (int i = 2; i <= d.numcases; ++i) {
    if (d.chdir(i) == "+") {
      d.casedir(i) = 1.0;
    } else if (d.chdir(i) == "-") {
      d.casedir(i) = -1.0;
    }
  }
}

void echo_cases(const run_data& d) {
  console(ff_line().text("i").text("casename(i)  casedir(i)"));
  for (int i = 1; i <= d.numcases; ++i) {
    ff_line l;
    l.integer(i).text(d.casename(i).view());
    if (i > 1) l.real(d.casedir(i));
    console(l);
  }
}

/// Period echo, nskip, the year messages and the reservoir table with each
/// reservoir's first step; iyr0 is still the first accounting year as read.
void echo_period(run_data& d) {
  const std::int32_t nss = d.nss();
  const std::int32_t bgnsim = d.bgnsim();
  const std::int32_t iyr0 = d.iyr0();
  const std::int32_t iyr1 = d.iyr1();
  console(ff_line()
              .text("nss=")
              .integer(nss)
              .text("bgnsim=")
              .integer(bgnsim)
              .text("iyr0=")
              .integer(iyr0)
              .text("iyr1=")
              .integer(iyr1));

  d.nskip = wrap32(std::int64_t{1} + nss + std::int64_t{NSTEPYEAR} * (std::int64_t{iyr0} - bgnsim));
  console(ff_line().text("skip ").integer(d.nskip).text(" sfi file records, where: "));
  console(ff_line().text("nskip = 1 + nss + 24*(iyr0-bgnsim)"));

  if (iyr0 <= 0) records::message("Invalid start year ");
  if (iyr1 <= 0) records::message("Invalid end year ");

  console(ff_line().text("quelbrook: "));
  console(ff_line().text("irsv reservoir name       bgnyr bgnmo bgnstep"));
  records::fixed_line l;
  for (int irsv = 1; irsv <= MXRSV; ++irsv) {
    // Two step records per month: a reservoir that begins before the first
    // accounting year gets zero or a negative step, and that is kept.
    const std::int64_t months =
        12 * (std::int64_t{d.bgnrsvyr(irsv)} - iyr0) + std::int64_t{d.bgnrsvmo(irsv)} + 1;
    d.bgnrsvstep(irsv) = wrap32(nss + 2 * months);
    l.clear();
    l.blanks(1)
        .integer(irsv, 4)
        .blanks(1)
        .text(d.chrsvname(irsv).view(), LENRSVNAME)
        .integer(d.bgnrsvyr(irsv), 6)
        .integer(d.bgnrsvmo(irsv), 6)
        .integer(d.bgnrsvstep(irsv), 8);
    records::console_line(l.view());
  }
}

}  // namespace

void READPAR(run_data& d, quelbrook::source_site caller) {
  records::trace_scope scope("READPAR", caller);

  records::text_in par;
  records::note_input(d.FILE.view());
  d.par_file = d.FILE.view();
  if (const int st = par.open(d.FILE.view()); st != records::IOSTAT_OK) {
    // The console line of the message service; the error report that ends
    // the run here gives the traceback, once.
    std::string msg("Cannot open file ");
    msg.append(d.FILE.view());
    records::console_line(msg);
    records::explain("cannot open the parameter file \"" + records::resolved_path(d.FILE.view()) +
                     "\": " + par.detail());
    records::error_report(records::describe_status(st), par.name());
  }

  {
    // The title is not used; nothing of it is checked.
    const records::reading_scope reading("the title record");
    (void)par.read_text(d.LINE.span());
  }
  read_text_record(par, d.chVersion.span(), "the version record");
  read_text_record(par, d.acct_file.span(), "the accounting-point file path");
  d.acct_path_line = par.record_number();
  read_values(par, std::array{list_item::of(d.numimpacts)},
              "the number of impact cases: an integer 0 to 5");
  d.count_line = par.record_number();

  const std::int64_t numcases = std::int64_t{d.numimpacts()} + 1;
  check_case_count(numcases, d);
  d.numcases = static_cast<std::int32_t>(numcases);

  for (int i = 1; i <= d.numcases; ++i) {
    read_text_record(par, d.sfi_file(i).span(),
                     "the hydrograph file path of case " + std::to_string(i));
  }
  read_text_record(par, d.htm_file.span(), "the report file path");
  d.report_line = par.record_number();
  read_text_record(par, d.chOpt.span(), "the case option record");

  if (d.chOpt.at(1) == 'y' || d.chOpt.at(1) == 'Y') read_case_option(par, d);
  echo_cases(d);

  read_values(par,
              std::array{list_item::of(d.nss), list_item::of(d.bgnsim), list_item::of(d.iyr0),
                         list_item::of(d.iyr1), list_item::of(d.optBase), list_item::of(d.optRsv)},
              "the period record: nss bgnsim iyr0 iyr1 optBase optRsv");
  d.period_line = par.record_number();

  if (d.optBase() == 1) {
    // Only a case with a hydrograph path has a term-path record.
    for (int i = 1; i <= d.numcases; ++i) {
      if (d.sfi_file(i) == NULL_CASE_PATH) continue;
      read_text_record(par, d.termfile(i).span(),
                       "the term file path of case " + std::to_string(i));
    }
  }
  if (d.optRsv() == 1) {
    for (int irsv = 1; irsv <= MXRSV; ++irsv) {
      read_values(par,
                  std::array{list_item::of(d.chrsvname(irsv).span()),
                             list_item::of(d.bgnrsvyr(irsv)), list_item::of(d.bgnrsvmo(irsv))},
                  "reservoir record " + std::to_string(irsv) + ": name, first year, first month");
    }
  }
  par.close();

  echo_period(d);
}

}  // namespace quelbrook::driver
