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
#include "driver/parameter_file.h"

#include "util/records/file_identity.h"

#include "util/records/console.h"
#include "util/records/diagnostics.h"
#include "util/records/fixed_layout.h"
#include "util/records/free_format.h"
#include "util/records/run_end.h"
#include "util/records/status.h"
#include "util/records/text_files.h"
#include "util/records/value_list.h"

#include <array>
#include <cstdint>
#include <string>

namespace quelbrook::driver {
namespace {

using records::ff_line;
using records::list_item;
using records::require;

void console(const ff_line& l) { records::console_ff(l); }

/// The two stops on the count of cases, both before any hydrograph path is read.
void check_case_count(std::int64_t numcases) {
  if (numcases < 1) {
    console(ff_line().text("no. cases ").integer(numcases).text(" below min ").integer(1));
    records::end_run(records::exit_status::stopped);
  }
  if (numcases > MXCASE) {
    console(ff_line()
                .text("no. cases ")
                .integer(numcases)
                .text(" exceeds max mxcase ")
                .integer(MXCASE));
    records::end_run(records::exit_status::stopped);
  }
}

/// Case option: new titles for every case, then the directions of the impact
/// cases in one value list; a direction other than "+" or "-" keeps the sign.
void read_case_option(records::text_in& par, run_data& d) {
  console(ff_line().text("Redefine case names and impact directions:"));
  for (int i = 1; i <= d.numcases; ++i) require(par.read_text(d.casename(i).span()), par);

  std::array<list_item, MXCASE - 1> items{};
  std::size_t n = 0;
  for (int i = 2; i <= d.numcases; ++i) items[n++] = list_item::of(d.chdir(i).span());
  require(records::read_list(par, std::span<const list_item>(items.data(), n)), par);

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
  if (par.open(d.FILE.view()) != records::IOSTAT_OK) {
    std::string msg("Cannot open file ");
    msg.append(d.FILE.view());
    records::message(msg);
  }

  // The title is not used; a failed read of it is left to the version record.
  (void)par.read_text(d.LINE.span());
  require(par.read_text(d.chVersion.span()), par);
  require(par.read_text(d.acct_file.span()), par);
  require(records::read_list(par, std::array{list_item::of(d.numimpacts)}), par);

  const std::int64_t numcases = std::int64_t{d.numimpacts()} + 1;
  check_case_count(numcases);
  d.numcases = static_cast<std::int32_t>(numcases);

  for (int i = 1; i <= d.numcases; ++i) require(par.read_text(d.sfi_file(i).span()), par);
  require(par.read_text(d.htm_file.span()), par);
  require(par.read_text(d.chOpt.span()), par);

  if (d.chOpt.at(1) == 'y' || d.chOpt.at(1) == 'Y') read_case_option(par, d);
  echo_cases(d);

  require(records::read_list(par, std::array{list_item::of(d.nss), list_item::of(d.bgnsim),
                                             list_item::of(d.iyr0), list_item::of(d.iyr1),
                                             list_item::of(d.optBase), list_item::of(d.optRsv)}),
          par);

  if (d.optBase() == 1) {
    // Only a case with a hydrograph path has a term-path record.
    for (int i = 1; i <= d.numcases; ++i) {
      if (!(d.sfi_file(i) == NULL_CASE_PATH)) require(par.read_text(d.termfile(i).span()), par);
    }
  }
  if (d.optRsv() == 1) {
    for (int irsv = 1; irsv <= MXRSV; ++irsv) {
      require(records::read_list(par, std::array{list_item::of(d.chrsvname(irsv).span()),
                                                 list_item::of(d.bgnrsvyr(irsv)),
                                                 list_item::of(d.bgnrsvmo(irsv))}),
              par);
    }
  }
  par.close();

  echo_period(d);
}

}  // namespace quelbrook::driver
