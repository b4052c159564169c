//===- hydrograph/readsfi_messages.h - What READSFI says when a file fails -===//
//
// Internal to hydrograph/. Every console line, explanation and warning of
// READSFI: the stops (a fatal message's console line, status 1, then what it
// means on standard error) and the warnings about a file's times, which let
// the run go on. The texts are made only when one is given. Once the
// hydrograph file is open, a message names it as its reader holds it: the
// path without its trailing blanks.
//
#pragma once

#include "hydlayout/layout.h"
#include "hydrograph/gage_matching.h"
#include "hydrograph/readsfi.h"
#include "records/run_context.h"
#include "records/source_site.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::hydrograph::detail {

/// "Cannot open file": the hydrograph file at FILE (the path as the
/// parameter file gives it) cannot be opened, for the reason `hyd` holds.
[[noreturn]] void stop_cannot_open(std::string_view FILE, const hydlayout::reader& hyd);

/// "Cannot read count": the header cannot be read.
[[noreturn]] void stop_header_unread(const hydlayout::reader& hyd);

/// "Too many HYDMOD items": the header counts more than MXHYD series.
[[noreturn]] void stop_too_many_series(const hydlayout::reader& hyd);

/// "Cannot read directory": the series labels cannot be read.
[[noreturn]] void stop_directory_unread(const hydlayout::reader& hyd);

/// "No match to gage" or "Invalid gage type" for the gage id `u` names, with
/// the accounting point it belongs to and, for an id that matches no label,
/// the labels of DIR(1..N) near it.
[[noreturn]] void stop_unmatched_gage(const hydlayout::reader& hyd, const unmatched_gage& u,
                                      const gage_table& GAGE, const name_table& NAME,
                                      const series_labels& DIR, int N, const gage_origin& origin);

/// Ends the run with the record layer's error report when `st`, the status
/// of passing over the NSKIP leading step records, is a failure, naming the
/// step record and `site` (the caller's); nothing when it is 0.
void require_skipped(const hydlayout::reader& hyd, int st, int NSKIP,
                     quelbrook::source_site site = quelbrook::source_site::current());

/// "Output file is an input": the case's term file names one of the run's inputs.
[[noreturn]] void stop_term_file_is_input(records::run_context& ctx,
                                          const path_text<LENPATH>& termfile);

/// Where the year loop is, for the message of a step record it cannot read.
struct year_place {
  int IYR = 0;
  int NYEAR = 0;
  int NSKIP = 0;
};

/// "Error reading file": step `step` of the year `at` names cannot be read
/// (`st` -1: the file ends before it).
[[noreturn]] void stop_step_unread(const hydlayout::reader& hyd, int st, const year_place& at,
                                   int step);

/// "Case times differ from the reference": case L's time `t` at step record
/// `record` is not the reference case's `t1`, at the end of accounting year
/// IYR or (IYR 0) at the last step record passed over.
[[noreturn]] void stop_times_differ(const hydlayout::reader& hyd, int L, int IYR,
                                    std::int64_t record, double t, double t1);

/// True when an impact case's time `t` is the reference's `t1`, within a
/// relative 1e-6, so that 4-byte and 8-byte files of one run agree. A time
/// that is not a finite number agrees with nothing.
[[nodiscard]] bool times_agree(double t, double t1);

/// How long a year is in each of the file's time units (the ITMUNI code), and
/// how far an accounting year's span may be from it before it is warned of.
struct year_span_check {
  bool on = false;     ///< false: time unit 0 or unknown, no check
  double lo = 0.0;     ///< shortest span taken as a year, in the file's unit
  double hi = 0.0;     ///< longest
  double per_day = 1;  ///< time units per day
  const char* unit = "";

  [[nodiscard]] static year_span_check of(std::int32_t itmuni);
};

/// The warnings of one call about the file's times; a kind is named once
/// per call, when it is first given.
struct time_warnings {
  records::run_context* ctx = nullptr;  ///< the run the warnings are given in
  std::string_view file;                ///< the case's file, as its reader names it
  year_span_check span;
  int nss = 0;           ///< the parameter file's nss, for a hint on a steady-state step
  std::string backward;  ///< the kinds given so far
  std::string no_length;
  std::string year_span;
  /// The times of the year being read: its start, then each step's end.
  std::array<double, NSTEPYEAR + 1> times{};
};

/// A step whose time is not after the time before it: time going backwards,
/// or a step of no length.
[[gnu::cold]] [[gnu::noinline]] void warn_step_time(time_warnings& tw, std::int64_t record, int IYR,
                                                    int step, double before, double time);

/// An accounting year whose 24 steps do not span about a year; in the first
/// year, leading steps far shorter than the others are named as steady-state
/// step records that nss does not pass over.
[[gnu::cold]] [[gnu::noinline]] void warn_year_span(time_warnings& tw, int IYR, double start,
                                                    double end);

}  // namespace quelbrook::hydrograph::detail
