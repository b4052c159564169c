//===- driver/run_data.h - Every value of one run -------------------------===//
//
// The run driver owns all values of a run in one object that lives from the
// start to the end of the run: the paths, the case table, the period and
// options, the reservoir table, the accounting points with their gage ids,
// and the annual volume array VOLM. The object is large (VOLM alone is
// 32 x 128 x 6 reals), so the driver allocates it once, at the start of the
// run, and hands it on by reference; no run value is allocated after that.
//
// Value-list items without a built-in default start without a value: a null
// value or an early slash in the parameter file leaves them so, and their
// first use then ends the run with the value check naming the variable.
// The case and reservoir tables start with their built-in defaults.
//
#pragma once

#include "driver/output_options.h"
#include "records/checks.h"
#include "records/run_context.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::driver {

/// The text that, as an impact case's hydrograph path, leaves the case out.
inline constexpr std::string_view NULL_CASE_PATH = "null";

struct run_data {
  /// The values of a run of `run`, whose checked arrays and scalars they are.
  explicit run_data(records::run_context& run);

  records::run_context& ctx;  ///< the run's context, handed on to what the run calls

  path_text<LENFILE> FILE;       ///< path work field: parameter file, hydrograph paths, report
  path_text<LENFILE> par_file;   ///< the parameter file's path, for the diagnostics
  text<LENLINE> LINE;            ///< one text record as read
  text<LENVERSION> chVersion;    ///< version text, shown in the report head
  path_text<LENPATH> acct_file;  ///< accounting-point file path
  path_text<LENPATH> htm_file;   ///< report file path
  /// The path of each output option's file (--table, --chart), in the order
  /// of OUTPUT_OPTIONS; empty where the option is not given.
  std::array<std::string, OUTPUT_OPTION_COUNT> option_file;
  records::array1<path_text<LENPATH>, MXCASE> sfi_file{ctx,
                                                       "sfi_file"};  ///< hydrograph path per case
  records::array1<path_text<LENPATH>, MXCASE> termfile{ctx,
                                                       "termfile"};  ///< term file path per case

  text<1> chOpt;                                                     ///< case-option flag
  records::array1<text<LENCASE>, MXCASE> casename{ctx, "casename"};  ///< case titles
  records::array1<text<LENDIR>, MXCASE> chdir{ctx, "chdir"};         ///< directions as written
  records::array1<double, MXCASE> casedir{ctx, "casedir"};           ///< impact signs, +1.0 or -1.0

  records::valued<std::int32_t> numimpacts{ctx, "numimpacts"};  ///< impact cases as read
  std::int32_t numcases = 0;                                    ///< numimpacts + 1, 1 to MXCASE

  records::valued<std::int32_t> nss{ctx, "nss"};        ///< step records added into nskip
  records::valued<std::int32_t> bgnsim{ctx, "bgnsim"};  ///< first calendar year of the simulation
  records::valued<std::int32_t> iyr0{ctx, "iyr0"};  ///< first accounting year; lowered by one later
  records::valued<std::int32_t> iyr1{ctx, "iyr1"};  ///< last accounting year
  records::valued<std::int32_t> optBase{ctx, "optBase"};  ///< 1: term files are written
  records::valued<std::int32_t> optRsv{ctx, "optRsv"};    ///< 1: reservoir records follow
  std::int32_t nskip = 0;  ///< step records passed over before the first accounting year
  std::int32_t NYEAR = 0;  ///< accounting years

  records::array1<text<LENRSVNAME>, MXRSV> chrsvname{ctx, "chrsvname"};  ///< reservoir names
  records::array1<std::int32_t, MXRSV> bgnrsvyr{ctx, "bgnrsvyr"};  ///< first year per reservoir
  records::array1<std::int32_t, MXRSV> bgnrsvmo{ctx, "bgnrsvmo"};  ///< first month per reservoir
  records::array1<std::int32_t, MXRSV> bgnrsvstep{ctx, "bgnrsvstep"};  ///< derived first step

  // Where values came from, for the diagnostics: the parameter-file line of
  // each record they name and the accounting-point file line of each point
  // (0 where not read).
  long long count_line = 0;      ///< the number of impact cases
  long long acct_path_line = 0;  ///< the accounting-point file path
  long long report_line = 0;     ///< the report file path
  long long period_line = 0;     ///< the period record
  bool acct_opened = false;      ///< whether the accounting-point file could be opened
  records::array1<long long, MXACCT> point_line{ctx, "point_line"};  ///< line of each point

  std::int32_t NACCT = 0;          ///< accounting points read
  name_table NAME{ctx, "NAME"};    ///< accounting-point names
  gage_table GAGE{ctx, "GAGE"};    ///< gage ids by point and slot
  volume_array VOLM{ctx, "VOLM"};  ///< annual volume by point, year and case

  /// True when case L is read and tabled: the reference case always, an
  /// impact case unless its hydrograph path is exactly "null".
  [[nodiscard]] bool takes_part(int L) const;
};

/// Two's-complement 32-bit result of a derived count computed in 64 bits, so
/// that wild input values give a wrong count rather than undefined behaviour.
[[nodiscard]] constexpr std::int32_t wrap32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

/// A count computed in 64 bits, held to the 32-bit range: a count too large
/// for 32 bits stays out of every range that is tested on it.
[[nodiscard]] constexpr std::int32_t saturate32(std::int64_t v) noexcept {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace quelbrook::driver
