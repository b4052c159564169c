//===- auxlib/monthly_store.cpp - Monthly value store ---------------------===//

#include "auxlib/monthly_store.h"

#include "auxlib/table_extent.h"
#include "records/binary_records.h"
#include "records/diagnostics.h"
#include "records/fixed_layout.h"
#include "records/free_format.h"
#include "records/text_files.h"
#include "util/capacities.h"
#include "util/strings.h"
#include "util/text.h"

#include <cmath>
#include <string>
#include <vector>

namespace quelbrook::auxlib {
namespace {

constexpr int YEAR_WIDTH = 4;   // width of the year in a yearly file name
constexpr int MONTH_WIDTH = 7;  // width of year.month in a monthly file name
constexpr int MONTH_DECIMALS = 2;
constexpr double MONTH_STEP = 0.01;  // one month in the year.month of a file name

// The file name for the period; ends the run when it does not fit in LENOUTNAME.
text<LENOUTNAME> compose_name(records::run_context& ctx, int IYEAR, int IMONTH,
                              std::string_view DIRNAME, std::string_view SUFFIX) {
  records::fixed_line name;
  // An empty or all-blank directory counts as one blank, as LENGTH gives it.
  name.text(util::significant(DIRNAME));
  if (IYEAR <= 0) {
    name.text("/steady.");
  } else if (IMONTH <= 0) {
    name.text("/").integer(IYEAR, YEAR_WIDTH).text(".");
  } else {
    const double period = static_cast<double>(IYEAR) + MONTH_STEP * static_cast<double>(IMONTH);
    name.text("/").fixed(period, MONTH_WIDTH, MONTH_DECIMALS).text(".");
  }
  name.text(SUFFIX);
  if (name.view().size() > static_cast<std::size_t>(LENOUTNAME)) {
    records::error_report(
        ctx, "file name longer than " + std::to_string(LENOUTNAME) + " characters", name.view());
  }
  return text<LENOUTNAME>(name.view());
}

// The file name as a path: without its trailing blanks.
std::string_view path_of(const text<LENOUTNAME>& OUTNAME) {
  return util::significant0(OUTNAME.view());
}

}  // namespace

void STOREMONTH(records::run_context& ctx, std::span<const double> SVALUE, double FACTOR, int NROW,
                int NCOL, int IYEAR, int IMONTH, std::string_view DIRNAME, std::string_view SUFFIX,
                int IBINARY, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "STOREMONTH", caller);
  const std::size_t ncell = detail::cells(NROW, NCOL);
  detail::require_extent(ctx, "SVALUE", SVALUE.size(), ncell);
  if (FACTOR == 0.0) return;

  const std::span<const double> table = SVALUE.first(ncell);
  double sum = 0.0;
  for (const double v : table) sum += std::fabs(FACTOR * v);
  if (sum == 0.0) return;

  const text<LENOUTNAME> OUTNAME = compose_name(ctx, IYEAR, IMONTH, DIRNAME, SUFFIX);
  const std::string open_failed = "Cannot open file " + std::string(OUTNAME.view());
  const std::string write_failed = "Cannot write to file " + std::string(OUTNAME.view());

  if (IBINARY != 0) {
    records::binary_out file(ctx);
    if (file.open(path_of(OUTNAME), records::open_mode::atomic) != 0)
      records::message(ctx, open_failed);
    std::vector<double> scaled(table.begin(), table.end());
    for (double& v : scaled) v *= FACTOR;
    bool reported = false;
    if (file.write({records::bin_out_field::r8s(scaled)}) != 0) {
      records::message(ctx, write_failed);
      reported = true;
    }
    // Data still buffered reaches the disk on close: a failure there is a
    // failed write too, reported once.
    if (file.is_open() && file.close() != 0 && !reported) records::message(ctx, write_failed);
    return;
  }

  // Written whole or not at all, as every output of the system is.
  records::text_out file(ctx);
  if (file.open(path_of(OUTNAME), records::open_mode::atomic) != 0)
    records::message(ctx, open_failed);
  records::ff_line line;
  const auto ncol = static_cast<std::size_t>(NCOL);
  bool reported = false;
  for (std::size_t row = 0; row < static_cast<std::size_t>(NROW); ++row) {
    line.clear();
    for (const double v : table.subspan(row * ncol, ncol)) line.real(FACTOR * v);
    if (file.write_record(line.view()) != 0) {
      records::message(ctx, write_failed);
      reported = true;
    }
  }
  if (file.is_open() && file.close() != 0 && !reported) records::message(ctx, write_failed);
}

}  // namespace quelbrook::auxlib
