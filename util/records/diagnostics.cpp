//===- util/records/diagnostics.cpp - Routine stack, messages, error reports ===//
//
// The routine stack is a fixed table: entering a routine never allocates.
// Frames beyond its capacity are counted but not recorded, so a traceback of
// a very deep stack shows the outer frames and says how many were left out.
//
#include "util/records/diagnostics.h"

#include "util/records/console.h"
#include "util/records/run_end.h"

#include <array>
#include <cstring>
#include <string>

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
  std::string s("quelbrook: error: ");
  s.append(failure);
  if (!file.empty()) {
    s.append(", file \"");
    s.append(file);
    s.push_back('"');
  }
  s.append(" (in ");
  s.append(current_routine());
  s.append(" at ");
  append_site(s, site);
  s.push_back(')');
  diagnostic_line(s);
  write_traceback(site);
  end_run(exit_status::error);
}

}  // namespace quelbrook::records
