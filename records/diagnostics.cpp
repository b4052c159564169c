//===- records/diagnostics.cpp - Routine stack, messages, error reports ---===//
//
// The routine stack is a fixed table: entering a routine never allocates.
// Frames beyond its capacity are counted but not recorded, so a traceback of
// a very deep stack shows the outer frames and says how many were left out.
//
#include "records/diagnostics.h"

#include "records/console.h"
#include "records/run_end.h"
#include "records/system_calls.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#ifndef QB_SOURCE_ROOT
#define QB_SOURCE_ROOT ""
#endif

namespace quelbrook::records {
namespace {

struct frame {
  const char* routine;
  quelbrook::source_site caller;
};

constexpr int MXFRAME = 64;
std::array<frame, MXFRAME> frames{};
int depth = 0;

void append_site(std::string& s, quelbrook::source_site site) {
  s.append(source_name(site.file_name()));
  s.push_back(':');
  s.append(std::to_string(site.line()));
}

}  // namespace

trace_scope::trace_scope(const char* routine, quelbrook::source_site caller) noexcept {
  if (depth < MXFRAME) frames[static_cast<std::size_t>(depth)] = {routine, caller};
  ++depth;
}

trace_scope::~trace_scope() { --depth; }

const char* current_routine() noexcept {
  if (depth <= 0) return "quelbrook";
  const int top = depth <= MXFRAME ? depth : MXFRAME;
  return frames[static_cast<std::size_t>(top - 1)].routine;
}

std::string_view source_name(const char* file_name) noexcept {
  std::string_view name(file_name);
  const std::string_view root(QB_SOURCE_ROOT);
  if (!root.empty() && name.substr(0, root.size()) == root) name.remove_prefix(root.size());
  return name;
}

void write_traceback(quelbrook::source_site site) {
  std::string s;
  diagnostic_line("Traceback, innermost routine first:");
  const int recorded = depth <= MXFRAME ? depth : MXFRAME;
  if (depth > MXFRAME) {
    diagnostic_line("  (" + std::to_string(depth - MXFRAME) + " inner routines not recorded)");
  }
  // Frame k is active at the line where it called frame k+1; the innermost
  // frame at the site of the message or failure itself.
  quelbrook::source_site at = site;
  for (int k = recorded - 1; k >= 0; --k) {
    s.assign("  ");
    s.append(frames[static_cast<std::size_t>(k)].routine);
    s.append(" at ");
    append_site(s, at);
    diagnostic_line(s);
    at = frames[static_cast<std::size_t>(k)].caller;
  }
  if (recorded == 0) {
    s.assign("  quelbrook at ");
    append_site(s, at);
    diagnostic_line(s);
  }
}

void message(std::string_view text, quelbrook::source_site site) {
  console_line(text);
  write_traceback(site);
}

void error_report(std::string_view failure, std::string_view file, quelbrook::source_site site) {
  error_report_at(failure, file, 0, site);
}

void error_report_at(std::string_view failure, std::string_view file, long long record,
                     quelbrook::source_site site) {
  std::string s(program_name());
  s.append(": error: ");
  s.append(failure);
  if (!file.empty()) {
    s.append(", file \"");
    s.append(file);
    s.push_back('"');
  }
  if (record > 0) {
    s.append(", line ");
    s.append(count_text(record));
  }
  s.append(" (in ");
  s.append(current_routine());
  s.append(" at ");
  append_site(s, site);
  s.push_back(')');
  diagnostic_line(s);
  if (const std::string_view what = current_reading(); !what.empty()) {
    diagnostic_line(std::string(program_name()) + ": while reading " + std::string(what));
  }
  write_traceback(site);
  end_run(exit_status::error);
}

namespace {

constexpr int MXREADING = 8;  ///< reading scopes recorded at once
std::array<std::string_view, MXREADING> readings{};
int reading_depth = 0;
std::string program = "quelbrook";

struct warning_kind {
  std::string kind;
  long long more = 0;  ///< warnings of the kind after the first
};
std::vector<warning_kind>& warnings() {
  static std::vector<warning_kind> given;
  return given;
}

}  // namespace

reading_scope::reading_scope(std::string_view what) noexcept {
  if (reading_depth < MXREADING) readings[static_cast<std::size_t>(reading_depth)] = what;
  ++reading_depth;
}

reading_scope::~reading_scope() { --reading_depth; }

std::string_view current_reading() noexcept {
  if (reading_depth <= 0) return {};
  return readings[static_cast<std::size_t>(std::min(reading_depth, MXREADING) - 1)];
}

void set_program_name(std::string_view name) { program.assign(name); }

std::string_view program_name() noexcept { return program; }

void explain(std::string_view text) {
  diagnostic_line(std::string(program_name()) + ": " + std::string(text));
}

void warn(std::string_view kind, std::string_view text) {
  for (warning_kind& w : warnings()) {
    if (w.kind == kind) {
      ++w.more;
      return;
    }
  }
  warnings().push_back({std::string(kind), 0});
  diagnostic_line(std::string(program_name()) + ": warning: " + std::string(text));
}

void flush_warnings() {
  for (const warning_kind& w : warnings()) {
    if (w.more == 0) continue;
    diagnostic_line(std::string(program_name()) + ": warning: " + count_text(w.more) +
                    " more of the kind \"" + w.kind + "\"");
  }
  warnings().clear();
}

void forget_warnings() noexcept { warnings().clear(); }

std::string quote_text(std::string_view text, std::size_t most) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "\"";
  std::size_t shown = 0;
  for (const char c : text) {
    if (shown >= most) {
      out += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u >= 0x7F) {
      out += "\\x";
      out += HEX[u >> 4];
      out += HEX[u & 0xF];
    } else {
      out += c;
    }
    ++shown;
  }
  out += '"';
  return out;
}

std::string quote_path(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += HEX[u >> 4];
      out += HEX[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string resolved_path(std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  if (p.empty()) return p;
  return detail::absolute_path(p);
}

std::string command_word(std::string_view path) { return detail::command_word(path); }

std::string count_text(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace quelbrook::records
