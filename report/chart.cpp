//===- report/chart.cpp - The impacts as a page of charts -----------------===//
//
// The page is a heading, a legend and a grid of panels that wraps to the
// window's width, one SVG element per accounting point. Each line is one
// polyline whose vertices carry the case's marker (a shape and a colour per
// case, so that the lines stay apart in grey too); the markers are defined
// once, in a hidden SVG element at the top, and shrink as the years grow
// more, so that 128 of them still fit a panel (the legend's keep their size). A plot's axis always
// holds 0, so that a volume or an impact is seen against nothing, and its ticks fall on 1, 2 or 5
// times a power of ten.
//
#include "report/chart.h"

#include "records/status.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quelbrook::report {
namespace {

// Panel geometry, in pixels.
constexpr double PANEL_WIDTH = 372;
constexpr double RIGHT_MARGIN = 12;
constexpr double MIN_LEFT_MARGIN = 40;
constexpr double LABEL_CHAR_WIDTH = 6;  ///< width of a tick label's character at 10px
constexpr double PLOT_HEIGHT = 74;
constexpr double TITLE_BASE = 17;     ///< baseline of the panel's title
constexpr double CAPTION_DROP = 14;   ///< from a plot caption's baseline to its plot's top
constexpr double FIRST_CAPTION = 34;  ///< baseline of the upper plot's caption
constexpr double PLOT_GAP = 36;       ///< from the upper plot's bottom to the lower caption
constexpr double YEAR_DROP = 14;      ///< from the lower plot's bottom to the year labels
constexpr double BOTTOM_MARGIN = 8;
constexpr double TICK_LENGTH = 4;
constexpr int VALUE_INTERVALS = 4;  ///< tick intervals wanted on a value axis
constexpr int YEAR_INTERVALS = 8;   ///< tick intervals wanted on the year axis
constexpr int MAX_TICKS = 24;       ///< bound of a tick loop, whatever the step

// Marker size: a share of the room per year, between the two bounds.
constexpr double MARKER_MAX = 7;
constexpr double MARKER_MIN = 3;
constexpr double MARKER_SHARE = 0.8;

constexpr std::size_t NUMBER_ROOM = 400;  ///< room for any double in fixed notation
constexpr int MAX_DECIMALS = 6;

/// A line's colour and its marker's shape, by its place among the cases
/// taking part: the reference case first. Colours from a palette that
/// colour-blind readers tell apart.
struct line_style {
  std::string_view colour;
  std::string_view shape;  ///< the marker's element, drawn in a box of -5 to 5
};
constexpr std::array<line_style, MXCASE> STYLES{{
    {"#222222", "<circle r=\"4\"/>"},
    {"#E69F00", "<rect x=\"-3.6\" y=\"-3.6\" width=\"7.2\" height=\"7.2\"/>"},
    {"#0072B2", "<path d=\"M0,-4.8L4.6,3.4L-4.6,3.4Z\"/>"},
    {"#009E73", "<path d=\"M0,-5L5,0L0,5L-5,0Z\"/>"},
    {"#D55E00", "<path d=\"M0,4.8L4.6,-3.4L-4.6,-3.4Z\"/>"},
    {"#CC79A7", "<path d=\"M-4.6,-1.6H-1.6V-4.6H1.6V-1.6H4.6V1.6H1.6V4.6H-1.6V1.6H-4.6Z\"/>"},
}};

constexpr std::string_view STYLE_SHEET =
    "<style>"
    "body{font-family:sans-serif;margin:16px;color:#222;background:#fff}"
    "h1{font-size:20px;margin:0 0 6px}"
    "p{font-size:13px;margin:0 0 8px;max-width:1100px}"
    ".legend{display:flex;flex-wrap:wrap;gap:4px 20px;font-size:13px;padding:6px 0;"
    "margin-bottom:10px;position:sticky;top:0;background:#fff;border-bottom:1px solid #ccc}"
    ".key{display:inline-flex;align-items:center;gap:6px}"
    ".grid{display:flex;flex-wrap:wrap;gap:10px}"
    ".panel{border:1px solid #ccc}"
    "svg text{font-size:10px;fill:#444}"
    "svg text.name{font-size:12px;font-weight:bold;fill:#222}"
    "svg text.caption{fill:#666}"
    ".grid line{stroke:#e4e4e4}"
    ".grid line.axis{stroke:#888}"
    ".grid line.zero{stroke:#888;stroke-dasharray:3 2}"
    ".line{fill:none;stroke-width:1.4}"
    "</style>";

/// Bytes of the well-formed UTF-8 sequence at s[i] that XML allows, or 0.
std::size_t xml_char_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0U;
  };
  const unsigned c = byte(i);
  if (c < 0x80) return c >= 0x20 || c == '\t' ? 1 : 0;
  std::size_t n = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  // U+FFFE and U+FFFF are no characters of XML.
  if (n == 3 && c == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
  return n;
}

/// `v` in fixed notation with `decimals` decimals.
std::string fixed(double v, int decimals) {
  std::array<char, NUMBER_ROOM> b{};
  const auto [end, ec] =
      std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed, decimals);
  return ec == std::errc{} ? std::string(b.data(), end) : std::string("?");
}

/// A coordinate: one decimal is finer than a pixel.
std::string coord(double v) { return fixed(v, 1); }

/// A value axis: its lowest and highest tick and the step between ticks.
struct value_axis {
  double lo = 0.0;
  double hi = 1.0;
  double step = 1.0;
};

/// The axis of the finite values among `lines`, with 0 on it.
value_axis axis_of(const std::vector<std::vector<double>>& lines) {
  double lo = 0.0;
  double hi = 0.0;
  for (const std::vector<double>& line : lines) {
    for (const double v : line) {
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  value_axis a;
  a.step = nice_step(hi - lo, VALUE_INTERVALS);
  a.lo = std::floor(lo / a.step) * a.step;
  a.hi = std::ceil(hi / a.step) * a.step;
  // All zero, or beyond what the step can span: 0 in the middle of two steps.
  if (!(a.hi > a.lo) || !std::isfinite(a.hi - a.lo)) {
    a.lo = -1.0;
    a.hi = 1.0;
    a.step = 1.0;
  }
  return a;
}

/// The ticks of an axis, from lo in steps up to hi, at most MAX_TICKS.
std::vector<double> ticks(const value_axis& a) {
  std::vector<double> t;
  for (int i = 0; i < MAX_TICKS; ++i) {
    const double v = a.lo + i * a.step;
    if (v > a.hi + a.step / 2) break;
    t.push_back(v);
  }
  return t;
}

class chart_writer {
 public:
  chart_writer(records::text_out& out, const run_view& run) : out_(out), run_(run) {
    first_ = std::int64_t{run.IYR0} + 1;
    last_ = std::int64_t{run.IYR0} + run.NYEAR;
  }

  void page(const text<LENVERSION>& VERSION);

 private:
  void put(std::string_view text) { records::require(out_.write_record(text), out_); }
  void put_line() { put(line_); }
  /// Starts the next line with the parts given, one after another.
  template <class... Part>
  std::string& begin_all(const Part&... parts) {
    line_.clear();
    (line_.append(parts), ...);
    return line_;
  }
  /// Writes the line of the parts given.
  template <class... Part>
  void put_all(const Part&... parts) {
    put(begin_all(parts...));
  }
  std::string& begin() {
    line_.clear();
    return line_;
  }
  std::string& escaped(std::string_view s) {
    append_escaped(line_, s);
    return line_;
  }

  void markers();
  void legend();
  void panel(int K);
  void plot(const std::vector<std::vector<double>>& lines, std::size_t first_style,
            std::string_view caption, double caption_base, bool years);

  [[nodiscard]] double x_of(std::int64_t year) const {
    if (last_ <= first_) return left_ + width_ / 2;
    return left_ +
           width_ * static_cast<double>(year - first_) / static_cast<double>(last_ - first_);
  }

  records::text_out& out_;
  const run_view& run_;
  std::string line_;
  std::int64_t first_ = 0;  ///< the first accounting year
  std::int64_t last_ = 0;   ///< the last accounting year
  double left_ = MIN_LEFT_MARGIN;
  double width_ = PANEL_WIDTH - MIN_LEFT_MARGIN - RIGHT_MARGIN;
};

void chart_writer::page(const text<LENVERSION>& VERSION) {
  put("<!DOCTYPE html>");
  put("<html lang=\"en\">");
  put("<head>");
  put("<meta charset=\"utf-8\"/>");
  begin() += "<title>Impacts by accounting point, model version ";
  escaped(util::significant(VERSION.view())) += "</title>";
  put_line();
  put(STYLE_SHEET);
  put("</head>");
  put("<body>");
  put("<h1>Impacts by accounting point</h1>");
  begin() += "<p>Model version ";
  escaped(util::significant(VERSION.view())) += ", accounting years ";
  line_.append(std::to_string(first_)).append(" to ").append(std::to_string(last_));
  line_ +=
      ", all values in acre-feet. In each panel the upper plot shows the reference "
      "case&#39;s annual volume at the accounting point, the lower plot each impact "
      "case&#39;s impact: its direction \u00D7 (case \u2212 reference), as in the report&#39;s "
      "tables.</p>";
  put_line();
  markers();
  legend();
  put("<div class=\"grid\">");
  for (int K = 1; K <= run_.NACCT; ++K) panel(K);
  put("</div>");
  put("</body>");
  put("</html>");
}

void chart_writer::markers() {
  const double room = width_ / std::max(1, run_.NYEAR);
  const std::string size = coord(std::clamp(room * MARKER_SHARE, MARKER_MIN, MARKER_MAX));
  put("<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\"><defs>");
  // The lines' markers ("m"), and the legend's ("k"), which keep their size.
  for (const auto& [id, at] : {std::pair{"m", size}, std::pair{"k", coord(MARKER_MAX)}}) {
    for (std::size_t i = 0; i < STYLES.size(); ++i) {
      put_all("<marker id=\"", id, std::to_string(i),
              "\" viewBox=\"-5 -5 10 10\" markerUnits=\"userSpaceOnUse\" markerWidth=\"", at,
              "\" markerHeight=\"", at, "\" fill=\"", std::string(STYLES.at(i).colour), "\">",
              std::string(STYLES.at(i).shape), "</marker>");
    }
  }
  put("</defs></svg>");
}

void chart_writer::legend() {
  put("<div class=\"legend\">");
  for (std::size_t i = 0; i < run_.cases.size(); ++i) {
    const int L = run_.cases[i];
    const std::string m = "url(#k" + std::to_string(i) + ")";
    begin_all(
        "<span class=\"key\"><svg width=\"34\" height=\"14\"><polyline class=\"line\" "
        "points=\"2,7 17,7 32,7\" stroke=\"",
        std::string(STYLES.at(i).colour), "\" marker-mid=\"", m, "\"/></svg>");
    escaped(util::significant0(run_.casename(L).view()));
    if (L == 1) {
      line_ += ": annual volume (upper plots)";
    } else {
      line_ += run_.casedir(L) < 0 ? ": impact, reference \u2212 case"
                                   : ": impact, case \u2212 reference";
    }
    line_ += "</span>";
    put_line();
  }
  put("</div>");
}

void chart_writer::panel(int K) {
  const volume_plane& VOL0 = run_.VOLM.plane(1);
  std::vector<std::vector<double>> reference(1);
  std::vector<std::vector<double>> impacts;
  for (const int L : run_.cases) {
    if (L != 1) impacts.emplace_back();
    for (int IYR = 1; IYR <= run_.NYEAR; ++IYR) {
      const double v = cell_value(L, VOL0, run_.VOLM.plane(L), run_.casedir(L), K, IYR);
      (L == 1 ? reference.front() : impacts.back()).push_back(v);
    }
  }
  // The left margin fits the longest tick label of either plot.
  std::size_t widest = 0;
  for (const auto* lines : {&reference, &impacts}) {
    if (lines->empty()) continue;
    const value_axis a = axis_of(*lines);
    for (const double t : ticks(a)) widest = std::max(widest, tick_label(t, a.step).size());
  }
  left_ =
      std::max(MIN_LEFT_MARGIN, TICK_LENGTH + 4 + LABEL_CHAR_WIDTH * static_cast<double>(widest));
  width_ = PANEL_WIDTH - left_ - RIGHT_MARGIN;

  const double lower_caption = FIRST_CAPTION + CAPTION_DROP + PLOT_HEIGHT + PLOT_GAP;
  const double plots_bottom = impacts.empty() ? FIRST_CAPTION + CAPTION_DROP + PLOT_HEIGHT
                                              : lower_caption + CAPTION_DROP + PLOT_HEIGHT;
  const double height = plots_bottom + YEAR_DROP + BOTTOM_MARGIN;
  const std::string k = std::to_string(K);
  begin_all("<svg class=\"panel\" id=\"point-", k, "\" width=\"", coord(PANEL_WIDTH),
            "\" height=\"", coord(height), "\" viewBox=\"0 0 ", coord(PANEL_WIDTH), " ",
            coord(height), "\" role=\"img\"><title>Accounting point ", k, ": ");
  escaped(head_text(run_.NAME(K))) += "</title>";
  put_line();
  begin_all("<text class=\"name\" x=\"8\" y=\"", coord(TITLE_BASE), "\">", k, "  ");
  escaped(head_text(run_.NAME(K))) += "</text>";
  put_line();
  if (is_mainstem(run_.NAME(K))) {
    put_all("<text class=\"caption\" x=\"", coord(PANEL_WIDTH - RIGHT_MARGIN), "\" y=\"",
            coord(TITLE_BASE), "\" text-anchor=\"end\">mainstem</text>");
  }
  plot(reference, 0, "Reference volume, acre-feet", FIRST_CAPTION, impacts.empty());
  if (!impacts.empty()) plot(impacts, 1, "Impact, acre-feet", lower_caption, true);
  put("</svg>");
}

void chart_writer::plot(const std::vector<std::vector<double>>& lines, std::size_t first_style,
                        std::string_view caption, double caption_base, bool years) {
  const double top = caption_base + CAPTION_DROP;
  const double bottom = top + PLOT_HEIGHT;
  const value_axis a = axis_of(lines);
  const auto y_of = [&](double v) { return bottom - PLOT_HEIGHT * (v - a.lo) / (a.hi - a.lo); };
  const std::string right = coord(left_ + width_);

  put_all("<text class=\"caption\" x=\"", coord(left_), "\" y=\"", coord(caption_base), "\">",
          std::string(caption), "</text>");
  for (const double t : ticks(a)) {
    const std::string y = coord(y_of(t));
    const bool zero = t == 0.0 && t != a.lo;
    put_all("<line", std::string(zero ? " class=\"zero\"" : ""), " x1=\"", coord(left_), "\" y1=\"",
            y, "\" x2=\"", right, "\" y2=\"", y, "\"/>");
    put_all("<text x=\"", coord(left_ - TICK_LENGTH - 2), "\" y=\"", coord(y_of(t) + 3),
            "\" text-anchor=\"end\">", tick_label(t, a.step), "</text>");
  }
  const std::string b = coord(bottom);
  put_all("<line class=\"axis\" x1=\"", coord(left_), "\" y1=\"", coord(top), "\" x2=\"",
          coord(left_), "\" y2=\"", b, "\"/>");
  put_all("<line class=\"axis\" x1=\"", coord(left_), "\" y1=\"", b, "\" x2=\"", right, "\" y2=\"",
          b, "\"/>");
  // Year ticks on every plot, their labels under the lowest.
  const double span = static_cast<double>(last_ - first_);
  const auto step = static_cast<std::int64_t>(std::max(1.0, nice_step(span, YEAR_INTERVALS)));
  const std::int64_t past = (first_ % step + step) % step;  // years past a multiple of step
  const std::int64_t from = past == 0 ? first_ : first_ + step - past;
  for (std::int64_t year = from; year <= last_ && (year - from) / step < MAX_TICKS; year += step) {
    const std::string x = coord(x_of(year));
    put_all("<line class=\"axis\" x1=\"", x, "\" y1=\"", b, "\" x2=\"", x, "\" y2=\"",
            coord(bottom + TICK_LENGTH), "\"/>");
    if (years) {
      put_all("<text x=\"", x, "\" y=\"", coord(bottom + YEAR_DROP), "\" text-anchor=\"middle\">",
              std::to_string(year), "</text>");
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t style = first_style + i;
    const std::string m = "url(#m" + std::to_string(style) + ")";
    begin_all("<polyline class=\"line\" data-case=\"", std::to_string(run_.cases[style]),
              "\" stroke=\"", std::string(STYLES.at(style).colour), "\" marker-start=\"", m,
              "\" marker-mid=\"", m, "\" marker-end=\"", m, "\" points=\"");
    const char* sep = "";
    for (std::size_t y = 0; y < lines[i].size(); ++y) {
      const double v = lines[i][y];
      if (!std::isfinite(v)) continue;
      line_ += sep;
      line_ += coord(x_of(first_ + static_cast<std::int64_t>(y)));
      line_ += ',';
      line_ += coord(y_of(v));
      sep = " ";
    }
    line_ += "\"/>";
    put_line();
  }
}

}  // namespace

void write_chart(records::text_out& out, const run_view& run, const text<LENVERSION>& VERSION) {
  chart_writer(out, run).page(VERSION);
}

void append_escaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = xml_char_length(s, i);
    if (n == 0) {
      out += "\uFFFD";
      ++i;
      continue;
    }
    switch (s[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(s.substr(i, n));
    }
    i += n;
  }
}

double nice_step(double span, int intervals) {
  if (!(span > 0.0) || !std::isfinite(span) || intervals < 1) return 1.0;
  const double rough = span / intervals;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double f = rough / power;
  const double nice = f <= 1.0 ? 1.0 : f <= 2.0 ? 2.0 : f <= 5.0 ? 5.0 : 10.0;
  const double step = nice * power;
  return step > 0.0 && std::isfinite(step) ? step : 1.0;
}

std::string tick_label(double v, double step) {
  int decimals = 0;
  if (step < 1.0 && step > 0.0) {
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, MAX_DECIMALS);
  }
  std::string digits = fixed(std::fabs(v), decimals);
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string label;
  for (std::size_t i = 0; i < point; ++i) {
    if (i > 0 && (point - i) % 3 == 0) label += ',';
    label += digits[i];
  }
  label += digits.substr(point);
  // A value that shows as zero has no sign.
  const bool shows_zero = label.find_first_not_of("0.,") == std::string::npos;
  return v < 0.0 && !shows_zero ? "\u2212" + label : label;
}

}  // namespace quelbrook::report
