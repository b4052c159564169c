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
#include "records/file_identity.h"

#include "records/console.h"
#include "records/diagnostics.h"
#include "records/fixed_layout.h"
#include "records/free_format.h"
#include "records/run_end.h"
#include "records/status.h"
#include "records/text_files.h"
#include "records/value_list.h"
#include "util/fatal.h"
#include "util/strings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelbrook::driver {
namespace {

using records::ff_line;
using records::list_item;
using records::require;

void console(records::run_context& ctx, const ff_line& l) { records::console_ff(ctx, l); }

/// What becomes of a tab in a record read as text.
constexpr std::string_view TAB_IN_TEXT =
    "the record is read as text and only blanks at its end are dropped, so the tab is kept in it";

/// Reads the parameter file record by record, naming each record for the
/// error report of a failed read. Once the hydrograph paths are read, a
/// failure of a later record may come from a count of impact cases that does
/// not match the paths given: that is said first.
class par_reader {
 public:
  par_reader(records::text_in& par, run_data& d) : par_(par), d_(d) {}

  /// Reads the next record into `field` as text; `what` names the record.
  void text_record(std::span<char> field, std::string_view what,
                   quelbrook::source_site site = quelbrook::source_site::current()) {
    const records::reading_scope reading(d_.ctx, what);
    const long long before = par_.record_number();
    require_read(par_.read_text(field), what, before, site);
    warn_tab(par_, std::string_view(field.data(), field.size()), what, TAB_IN_TEXT);
  }

  /// Reads the next record as a path: whole, up to MXPATHLEN characters
  /// after its trailing blanks are dropped. A longer one ends the run.
  void path_record(path_text<LENPATH>& path, std::string_view what,
                   quelbrook::source_site site = quelbrook::source_site::current()) {
    const records::reading_scope reading(d_.ctx, what);
    const long long before = par_.record_number();
    std::string_view record;
    require_read(par_.read_record(record), what, before, site);
    const std::string_view whole = util::significant0(record);
    warn_tab(par_, whole, what, TAB_IN_TEXT);
    if (whole.size() > static_cast<std::size_t>(MXPATHLEN)) {
      records::explain(d_.ctx, std::string(what) +
                                   record_place({}, par_.record_number(), par_.name()) + " is " +
                                   records::count_text(static_cast<long long>(whole.size())) +
                                   " characters long; a path may have at most " +
                                   records::count_text(MXPATHLEN));
      util::ERROR2(d_.ctx, "File name too long", whole.substr(0, LENPATH));
    }
    path = record;
  }

  /// Reads one value list into `items`; `what` names the record.
  void values(std::span<const list_item> items, std::string_view what,
              quelbrook::source_site site = quelbrook::source_site::current()) {
    const records::reading_scope reading(d_.ctx, what);
    const long long before = par_.record_number();
    require_read(records::read_list(par_, items), what, before, site);
  }

  /// From here on the hydrograph paths of cases 1 to numcases are read.
  void paths_read() { paths_line_ = par_.record_number(); }

  [[nodiscard]] long long line() const { return par_.record_number(); }

 private:
  /// Returns when the read succeeded, and otherwise ends the run with the
  /// error report, which the end of the file (and a count of cases that may
  /// not match the paths) has explained first.
  void require_read(int st, std::string_view what, long long before, quelbrook::source_site site) {
    if (st == records::IOSTAT_OK) return;
    if (st == records::IOSTAT_END) {
      std::string s("the parameter file \"");
      s.append(par_.name());
      const long long last = par_.record_number();
      if (last == 0) {
        s.append("\" is empty");
      } else if (last == before) {
        s.append("\" ends after line " + records::count_text(last) + "; line " +
                 records::count_text(last + 1) + " should be " + std::string(what));
      } else {
        s.append("\" ends after line " + records::count_text(last) + " with values missing from " +
                 std::string(what) + " (from line " + records::count_text(before + 1) + ")");
      }
      records::explain(d_.ctx, s);
    }
    if (paths_line_ > 0) records::explain(d_.ctx, count_hint());
    require(st, par_, site);
  }

  /// What a count of impact cases that does not match the paths given does
  /// to every record after them.
  [[nodiscard]] std::string count_hint() const {
    const long long first = d_.count_line + 1;
    std::string s = "the number of impact cases" + record_place({}, d_.count_line, par_.name()) +
                    " is " + std::to_string(d_.numcases - 1) + ", so ";
    if (d_.numcases == 1) {
      s += "line " + records::count_text(first) + " was read as the hydrograph path of case 1";
    } else {
      s += "lines " + records::count_text(first) + " to " + records::count_text(paths_line_) +
           " were read as the hydrograph paths of cases 1 to " + std::to_string(d_.numcases);
    }
    // A path record that holds what belongs after the paths shows the count
    // is too large.
    for (int i = 1; i <= d_.numcases; ++i) {
      const std::string_view path = util::significant0(d_.sfi_file(i).view());
      const bool report = path.ends_with(".htm") || path.ends_with(".html");
      const bool option =
          path.size() == 1 && std::string_view("yYnN").find(path[0]) != std::string_view::npos;
      if (report || option) {
        s += " (line " + records::count_text(first + i - 1) + ", the path of case " +
             std::to_string(i) + ", holds " + records::quote_text(path) + ", which looks like " +
             (report ? "the report file path" : "the case option") + ")";
        break;
      }
    }
    s += "; if the count does not match the hydrograph paths given, every later record is read "
         "from the wrong line: give one path per case, the reference first, and null for an "
         "impact case left out";
    return s;
  }

  records::text_in& par_;
  const run_data& d_;
  long long paths_line_ = 0;  ///< last line of the hydrograph paths, once read
};

/// The two stops on the count of cases, both before any hydrograph path is
/// read; each says after its console line what the record holds and allows.
void check_case_count(std::int64_t numcases, const run_data& d) {
  const bool below = numcases < 1;
  if (!below && numcases <= MXCASE) return;
  if (below) {
    console(d.ctx, ff_line().text("no. cases ").integer(numcases).text(" below min ").integer(1));
  } else {
    console(d.ctx, ff_line()
                       .text("no. cases ")
                       .integer(numcases)
                       .text(" exceeds max mxcase ")
                       .integer(MXCASE));
  }
  records::explain(d.ctx,
                   "the number of impact cases is " + std::to_string(numcases - 1) +
                       record_place({}, d.count_line, util::significant0(d.par_file.view())) +
                       "; it must be 0 to " + std::to_string(MXCASE - 1) +
                       ", the impact cases beside the reference case");
  records::end_run(d.ctx, records::exit_status::stopped);
}

/// A direction that is neither "+" nor "-" leaves the case's sign as it was,
/// which is rarely what was meant by "-1" or "neg".
void warn_direction(const run_data& d, int i, long long line) {
  const std::string_view written = util::significant0(d.chdir(i).view());
  records::warn(
      d.ctx, "a direction neither + nor -",
      "the direction of case " + std::to_string(i) + " is " + records::quote_text(written) +
          record_place("the directions record", line, util::significant0(d.par_file.view())) +
          ", neither + nor -: only a + or a - alone sets the sign, so case " + std::to_string(i) +
          " keeps the sign " + (d.casedir(i) < 0.0 ? "-" : "+") +
          " of the default case table and its impacts are shown with that sign");
}

/// What the period record leaves without a value, for the run-time check
/// that ends the run where such a value is first used; empty when it gives
/// all six.
std::string period_values_missing(const run_data& d) {
  std::string missing;
  int n = 0;
  for (const auto* v : {&d.nss, &d.bgnsim, &d.iyr0, &d.iyr1, &d.optBase, &d.optRsv}) {
    if (v->has_value()) continue;
    missing += (n++ == 0 ? "" : ", ") + std::string(v->name());
  }
  if (n == 0) return {};
  return "the period record" +
         record_place({}, d.period_line, util::significant0(d.par_file.view())) +
         " gives no value to " + missing +
         ": an empty value (two commas in a row) or a slash before it leaves it without one; "
         "the record holds six integers, nss bgnsim iyr0 iyr1 optBase optRsv";
}

/// Case option: new titles for every case, then the directions of the impact
/// cases in one value list; a direction other than "+" or "-" keeps the sign.
void read_case_option(par_reader& par, run_data& d) {
  console(d.ctx, ff_line().text("Redefine case names and impact directions:"));
  for (int i = 1; i <= d.numcases; ++i) {
    par.text_record(d.casename(i).span(), "the case title of case " + std::to_string(i));
  }

  std::array<list_item, MXCASE - 1> items{};
  std::size_t n = 0;
  for (int i = 2; i <= d.numcases; ++i) items[n++] = list_item::of(d.chdir(i).span());
  par.values(std::span<const list_item>(items.data(), n),
             "the directions record: one + or - per impact case");

  for (int i = 2; i <= d.numcases; ++i) {
    if (d.chdir(i) == "+") {
      d.casedir(i) = 1.0;
    } else if (d.chdir(i) == "-") {
      d.casedir(i) = -1.0;
    } else {
      warn_direction(d, i, par.line());
    }
  }
}

void echo_cases(const run_data& d) {
  console(d.ctx, ff_line().text("i").text("casename(i)  casedir(i)"));
  for (int i = 1; i <= d.numcases; ++i) {
    ff_line l;
    l.integer(i).text(d.casename(i).view());
    if (i > 1) l.real(d.casedir(i));
    console(d.ctx, l);
  }
}

/// Period echo, nskip, the year messages and the reservoir table with each
/// reservoir's first step; iyr0 is still the first accounting year as read.
void echo_period(run_data& d) {
  const std::int32_t nss = d.nss();
  const std::int32_t bgnsim = d.bgnsim();
  const std::int32_t iyr0 = d.iyr0();
  const std::int32_t iyr1 = d.iyr1();
  console(d.ctx, ff_line()
                     .text("nss=")
                     .integer(nss)
                     .text("bgnsim=")
                     .integer(bgnsim)
                     .text("iyr0=")
                     .integer(iyr0)
                     .text("iyr1=")
                     .integer(iyr1));

  d.nskip = wrap32(std::int64_t{1} + nss + std::int64_t{NSTEPYEAR} * (std::int64_t{iyr0} - bgnsim));
  console(d.ctx, ff_line().text("skip ").integer(d.nskip).text(" sfi file records, where: "));
  console(d.ctx, ff_line().text("nskip = 1 + nss + 24*(iyr0-bgnsim)"));

  // The run goes on after either message; what it means is said first.
  const std::string period =
      record_place("the period record", d.period_line, util::significant0(d.par_file.view()));
  if (iyr0 <= 0) {
    records::explain(d.ctx, "the first accounting year iyr0 is " + std::to_string(iyr0) + period +
                                "; a year is a calendar year such as 1950");
    records::message(d.ctx, "Invalid start year ");
  }
  if (iyr1 <= 0) {
    records::explain(d.ctx, "the last accounting year iyr1 is " + std::to_string(iyr1) + period +
                                "; a year is a calendar year such as 1999");
    records::message(d.ctx, "Invalid end year ");
  }

  console(d.ctx, ff_line().text("quelbrook: "));
  console(d.ctx, ff_line().text("irsv reservoir name       bgnyr bgnmo bgnstep"));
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
    records::console_line(d.ctx, l.view());
  }
}

}  // namespace

void READPAR(run_data& d, quelbrook::source_site caller) {
  records::trace_scope scope(d.ctx, "READPAR", caller);

  records::text_in file(d.ctx);
  records::note_input(d.ctx, d.FILE.view());
  d.par_file = d.FILE.view();
  if (const int st = file.open(d.FILE.view()); st != records::IOSTAT_OK) {
    // The console line of the message service; the error report that ends
    // the run here says why, with the traceback, once.
    std::string msg("Cannot open file ");
    msg.append(d.FILE.view());
    records::console_line(d.ctx, msg);
    records::error_report(d.ctx,
                          "cannot open the parameter file \"" +
                              records::resolved_path(d.FILE.view()) + "\": " + file.detail(),
                          {});
  }
  par_reader par(file, d);

  {
    // The title is not used; nothing of it is checked.
    const records::reading_scope reading(d.ctx, "the title record");
    (void)file.read_text(d.LINE.span());
  }
  par.text_record(d.chVersion.span(), "the version record");
  par.path_record(d.acct_file, "the accounting-point file path");
  d.acct_path_line = par.line();
  par.values(std::array{list_item::of(d.numimpacts)},
             "the number of impact cases: an integer 0 to 5");
  d.count_line = par.line();

  const std::int64_t numcases = std::int64_t{d.numimpacts()} + 1;
  check_case_count(numcases, d);
  d.numcases = static_cast<std::int32_t>(numcases);

  for (int i = 1; i <= d.numcases; ++i) {
    par.path_record(d.sfi_file(i), "the hydrograph file path of case " + std::to_string(i));
  }
  par.paths_read();
  par.path_record(d.htm_file, "the report file path");
  d.report_line = par.line();
  par.text_record(d.chOpt.span(), "the case option record");

  if (d.chOpt.at(d.ctx, 1) == 'y' || d.chOpt.at(d.ctx, 1) == 'Y') read_case_option(par, d);
  echo_cases(d);

  par.values(std::array{list_item::of(d.nss), list_item::of(d.bgnsim), list_item::of(d.iyr0),
                        list_item::of(d.iyr1), list_item::of(d.optBase), list_item::of(d.optRsv)},
             "the period record: nss bgnsim iyr0 iyr1 optBase optRsv");
  d.period_line = par.line();
  // A value the record leaves out ends the run at its first use, here.
  const checks_explained why(d.ctx, period_values_missing(d));

  if (d.optBase() == 1) {
    // Only a case with a hydrograph path has a term-path record.
    for (int i = 1; i <= d.numcases; ++i) {
      if (d.sfi_file(i) == NULL_CASE_PATH) continue;
      par.path_record(d.termfile(i), "the term file path of case " + std::to_string(i));
    }
  }
  if (d.optRsv() == 1) {
    for (int irsv = 1; irsv <= MXRSV; ++irsv) {
      par.values(std::array{list_item::of(d.chrsvname(irsv).span()),
                            list_item::of(d.bgnrsvyr(irsv)), list_item::of(d.bgnrsvmo(irsv))},
                 "reservoir record " + std::to_string(irsv) + ": name, first year, first month");
    }
  }
  file.close();

  echo_period(d);
}

}  // namespace quelbrook::driver
