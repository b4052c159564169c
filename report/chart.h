//===- report/chart.h - The impacts as a page of charts -------------------===//
//
// The chart page shows, for every accounting point, the reference case's
// annual volume and each impact case's impact year by year, so that one sees
// at a glance how an impact grows. It is one self-contained HTML page of
// inline SVG: no script, nothing fetched, well-formed XML throughout. Point
// names and case titles are escaped, since unlike the report this page is
// read by a browser as markup.
//
#pragma once

#include "records/text_files.h"
#include "report/cells.h"
#include "util/capacities.h"
#include "util/text.h"

#include <string>
#include <string_view>

namespace quelbrook::report {

/// Writes the chart page of the run to `out`: a heading naming the version
/// text VERSION and the accounting years, a legend of the cases, then one
/// panel per accounting point, in point order. A panel's upper plot holds
/// the reference volumes, its lower plot (left out when no impact case takes
/// part) each impact case's impact, DIR * (case - reference), each as a line
/// with one marker per year; the values are those of the report's cells. A
/// value that is not finite has no marker and its line joins its neighbours.
/// A failed write ends the run with the record layer's error report.
void write_chart(records::text_out& out, const run_view& run, const text<LENVERSION>& VERSION);

/// Appends `s` as XML text or attribute content: & < > " ' as entities,
/// well-formed UTF-8 as it stands, and every other byte (a control
/// character, a byte of no UTF-8 sequence) as U+FFFD.
void append_escaped(std::string& out, std::string_view s);

/// The tick step of an axis over `span` units with about `intervals`
/// intervals: 1, 2 or 5 times a power of ten. 1 for a span that is 0, not
/// finite or negative.
[[nodiscard]] double nice_step(double span, int intervals);

/// The label of the tick at `v` on an axis of tick step `step`: as many
/// decimals as the step needs (none from 1 up), thousands separated by
/// commas, a minus sign (U+2212) before a negative value, "0" for -0.
[[nodiscard]] std::string tick_label(double v, double step);

}  // namespace quelbrook::report
