//===- report/csv_table.cpp - The report's numbers as one CSV table -------===//
//
// Every number comes from the routines TABLE uses (report/cells.h), so a
// row's impact_af is bit for bit the value that TABLE rounds into its cell.
//
#include "report/csv_table.h"

#include "records/status.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

namespace quelbrook::report {
namespace {

// Walks a run case by case and hands one reused row at a time to a callback, so the table is never
// held in memory. The file writer is one such callback: it formats the row into a reused line
// buffer and writes it as a record, with a failed write going to the record layer's check. The
// header has to be put before the walk starts.
constexpr std::size_t NUMBER_ROOM = 32;  ///< room for the shortest form of any double

class csv_writer {
 public:
  explicit csv_writer(records::text_out& out) : out_(out) {}

  void row(const csv_row& r) {
    line_.clear();
    line_ += std::to_string(r.L);
    line_ += ',';
    append_csv_field(line_, r.title);
    line_ += ',';
    append_number(line_, r.dir);
    line_ += ',';
    append_csv_field(line_, r.point);
    line_ += ',';
    append_csv_field(line_, r.point_name);
    line_ += ',';
    line_ += r.mainstem;
    line_ += ',';
    line_ += std::to_string(r.year);
    line_ += ',';
    append_number(line_, r.volume);
    line_ += ',';
    // The comma before it is already written, so a row without an impact still has nine fields,
    // the last one empty.
    if (r.impact) append_number(line_, *r.impact);
    put(line_);
  }
  void put(std::string_view text) { records::require(out_.write_record(text), out_); }

 private:
  records::text_out& out_;
  std::string line_;
};

}  // namespace

void append_csv_field(std::string& line, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    line += field;
    return;
  }
  // A field holding a,"b" becomes "a,""b""".
  line += '"';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void append_number(std::string& line, double v) {
  std::array<char, NUMBER_ROOM> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec == std::errc{}) line.append(digits.data(), end);
}

void csv_rows(const run_view& run, const std::function<void(const csv_row&)>& each) {
  // Points beyond NSUMACCT get rows of their own but do not enter the totals.
  const int nsum = std::min(run.NACCT, NSUMACCT);
  const volume_plane& VOL0 = run.VOLM.plane(1);
  for (const int L : run.cases) {
    const volume_plane& VOL1 = run.VOLM.plane(L);
    const double DIR = run.casedir(L);
    csv_row r{L, util::significant0(run.casename(L).view()), DIR, {}, {}, {}, 0, 0.0, {}};
    for (int K = 1; K <= run.NACCT; ++K) {
      // Declared outside the year loop because r.point only views it and must stay valid through
      // each call below.
      const std::string point = std::to_string(K);
      r.point = point;
      r.point_name = head_text(run.NAME(K));
      r.mainstem = is_mainstem(run.NAME(K)) ? "1" : "0";
      for (int IYR = 1; IYR <= run.NYEAR; ++IYR) {
        // Widened before adding, so the sum cannot overflow int.
        r.year = std::int64_t{run.IYR0} + IYR;
        r.volume = VOL1(K, IYR);
        r.impact.reset();
        // With DIR -1, reference 100 and case 80, the impact is -1 * (80 - 100) = 20.
        if (L != 1) r.impact = cell_value(L, VOL0, VOL1, DIR, K, IYR);
        each(r);
      }
    }
    // The totals of the volumes and of the impacts, both over the summed block.
    r.mainstem = {};
    for (const bool mainstem : {true, false}) {
      r.point = r.point_name = mainstem ? "Mainstem Total" : "Total";
      for (int IYR = 1; IYR <= run.NYEAR; ++IYR) {
        r.year = std::int64_t{run.IYR0} + IYR;
        row_totals volumes;
        row_totals impacts;
        for (int K = 1; K <= nsum; ++K) {
          volumes.add(run.NAME(K), VOL1(K, IYR));
          // For case 1 this adds plain volumes, and the sum is dropped below.
          impacts.add(run.NAME(K), cell_value(L, VOL0, VOL1, DIR, K, IYR));
        }
        r.volume = mainstem ? volumes.SMS : volumes.SUM;
        r.impact.reset();
        if (L != 1) r.impact = mainstem ? impacts.SMS : impacts.SUM;
        each(r);
      }
    }
  }
}

void write_csv_table(records::text_out& out, const run_view& run) {
  csv_writer w(out);
  w.put(CSV_HEADER);
  csv_rows(run, [&w](const csv_row& r) { w.row(r); });
}

}  // namespace quelbrook::report
