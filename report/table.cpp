//===- report/table.cpp - One case's table of the impact report -----------===//
//
// TABLE writes one HTML table, one record per line: the title row, the column
// heads, one row per year and the Average row. The first min(NACCT, 23)
// points form the summed block, whose columns come first and which alone
// enter "Mainstem Total" (points marked "*") and "Total"; the points after
// them form the trailing block, whose columns follow the two totals. A table
// of 23 points or fewer closes every row with its totals line.
//
// Every sum is formed from the unrounded cell values, in ascending order of
// point within a row and of year within a column average, so that a total is
// the rounded sum and not the sum of the printed numbers. Years are formed
// in 64 bits, so no first year makes the arithmetic overflow.
//
#include "report/table.h"

#include "records/checks.h"
#include "records/diagnostics.h"
#include "records/fixed_layout.h"
#include "records/status.h"
#include "report/cells.h"
#include "report/irep.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace quelbrook::report {
namespace {

constexpr int COLSPAN_WIDTH = 2;  ///< columns of the title row's colspan
constexpr int YEAR_WIDTH = 4;     ///< columns of a year
constexpr int EXTRA_COLUMNS = 3;  ///< the year column and the two totals

/// The table's lines, each with its CR LF, go to the report a buffer at a
/// time: a table is some 26,000 short lines, and the way through the record
/// layer costs more per line than the line itself. The lines held are
/// written by flush(), which the table calls at its end; a run that ends
/// part way through a table discards the report anyway.
class table_writer {
 public:
  explicit table_writer(records::text_out& report) : report_(report), held_(HELD_BYTES) {}

  /// The line to build next, empty.
  records::fixed_line& begin() {
    out_.clear();
    return out_;
  }
  /// Writes the line built since begin().
  void put() { put(out_.view()); }
  void put(std::string_view text) {
    if (text.size() + END.size() > held_.size() - n_) {
      flush();
      if (text.size() + END.size() > held_.size()) {
        records::require(report_.write_record(text), report_);
        return;
      }
    }
    char* at = held_.data() + n_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    std::memcpy(at + text.size(), END.data(), END.size());
    n_ += text.size() + END.size();
  }

  /// Writes the line of one volume's cell: "<td>", the volume's field, then
  /// "</td>", or "</td></tr>" for the row's last. Formed in place, as it is
  /// the line the tables are mostly made of.
  void put_cell(double vol, bool closes_row) {
    if (CELL_ROOM > held_.size() - n_) flush();
    char* at = held_.data() + n_;
    std::memcpy(at, CELL_OPEN.data(), CELL_OPEN.size());
    volume_text(vol, std::span<char, VOLUME_WIDTH>(at + CELL_OPEN.size(), VOLUME_WIDTH));
    at += CELL_OPEN.size() + VOLUME_WIDTH;
    const std::string_view close = closes_row ? CLOSE_ROW : CLOSE_CELL;
    std::memcpy(at, close.data(), close.size());
    n_ += CELL_OPEN.size() + VOLUME_WIDTH + close.size();
  }

  /// Writes the lines held.
  void flush() {
    if (n_ == 0) return;
    records::require(report_.write_lines(std::string_view(held_.data(), n_)), report_);
    n_ = 0;
  }

 private:
  static constexpr std::string_view CELL_OPEN = "<td>";
  static constexpr std::string_view CLOSE_CELL = "</td>\r\n";
  static constexpr std::string_view CLOSE_ROW = "</td></tr>\r\n";
  static constexpr std::string_view END = "\r\n";
  /// Room for a cell's line and its CR LF.
  static constexpr std::size_t CELL_ROOM = CELL_OPEN.size() + VOLUME_WIDTH + CLOSE_ROW.size();
  static constexpr std::size_t HELD_BYTES = 8192;  ///< the lines held at most

  records::text_out& report_;
  records::fixed_line out_;
  std::vector<char> held_;
  std::size_t n_ = 0;  ///< bytes of held_ in use
};

/// Writes the cells of one row after its first line: the summed block, the
/// totals line, the trailing block. `cell(K)` gives the unrounded value of
/// point K; the totals collect the summed block's values in order of K.
template <class Cell>
void write_cells(table_writer& w, const name_table& NAME, int nsum, int NACCT, Cell cell) {
  const bool closes_with_totals = NACCT <= NSUMACCT;
  row_totals totals;
  for (int K = 1; K <= nsum; ++K) {
    const double vol = cell(K);
    totals.add(NAME(K), vol);
    w.put_cell(vol, false);
  }
  records::fixed_line& line = w.begin().text("<td>");
  volume_field(line, totals.SMS);
  line.text("</td><td>");
  volume_field(line, totals.SUM);
  line.text(closes_with_totals ? "</td></tr>" : "</td>");
  w.put();
  for (int K = nsum + 1; K <= NACCT; ++K) w.put_cell(cell(K), K == NACCT);
}

}  // namespace

void TABLE(records::text_out& report, int L, const text<LENCASE>& TITLE, const volume_plane& VOL0,
           const volume_plane& VOL1, double DIR, const name_table& NAME, int IYR0, int NACCT,
           int NYEAR, quelbrook::source_site caller) {
  // The report belongs to the run, and so does the table written into it.
  records::run_context& ctx = report.context();
  records::trace_scope scope(ctx, "TABLE", caller);
  table_writer w(report);
  records::array1<double, MXACCT> AVG(ctx, "AVG");
  const int nsum = std::min(NACCT, NSUMACCT);
  const bool closes_with_totals = NACCT <= NSUMACCT;

  w.put("<table border>");
  w.begin()
      .text("<tr align=\"center\"><th colspan=")
      .integer(std::int64_t{NACCT} + EXTRA_COLUMNS, COLSPAN_WIDTH)
      .text(">")
      .text(TITLE.view())
      .text(" (acre-feet)</th></tr>");
  w.put();
  w.put("<tr align=\"center\"><th>Year</th>");
  for (int K = 1; K <= nsum; ++K) {
    AVG(K) = 0.0;
    w.begin().text("<th>").text(head_text(NAME(K))).text("</th>");
    w.put();
  }
  w.put(closes_with_totals ? "<th>Mainstem Total</th><th>Total</th></tr>"
                           : "<th>Mainstem Total</th><th>Total</th>");
  for (int K = nsum + 1; K <= NACCT; ++K) {
    AVG(K) = 0.0;
    w.begin().text("<th>").text(head_text(NAME(K))).text(K == NACCT ? "</th></tr>" : "</th>");
    w.put();
  }

  // A row's cells are read from the year's columns of the two planes, each
  // checked once; the points within a column are 1..NACCT, within its
  // capacity, which the subscript check makes sure of first.
  if (NACCT > 0) {
    records::check_subscript(ctx, VOL0.name(), 1, NACCT, MXACCT, quelbrook::source_site::current());
  }
  for (int IYR = 1; IYR <= NYEAR; ++IYR) {
    w.begin()
        .text("<tr align=\"right\"><td>")
        .integer(std::int64_t{IYR0} + IYR, YEAR_WIDTH)
        .text("</td>");
    w.put();
    const auto v0 = VOL0.column(IYR);
    const auto v1 = VOL1.column(IYR);
    write_cells(w, NAME, nsum, NACCT, [&](int K) {
      const auto k = static_cast<std::size_t>(K - 1);
      const double vol = cell_value_of(L, v0[k], v1[k], DIR);
      AVG(K) += vol;
      return vol;
    });
  }

  w.begin()
      .text("<tr align=\"right\"><td>Average ")
      .integer(std::int64_t{IYR0} + 1, YEAR_WIDTH)
      .text("-")
      .integer(std::int64_t{IYR0} + NYEAR, YEAR_WIDTH)
      .text("</td>");
  w.put();
  // With no years every average is 0 / 0, a NaN, which has no display.
  const double years = static_cast<double>(NYEAR);
  write_cells(w, NAME, nsum, NACCT, [&](int K) { return AVG(K) / years; });
  w.put("</table>");
  w.flush();
}

}  // namespace quelbrook::report
