//===- records/diagnostics.cpp - Routine stack, messages, error reports ---===//
//
// The routine stack of a run is a fixed table in its context: entering a
// routine never allocates.
// Frames beyond its capacity are counted but not recorded, so a traceback of
// a very deep stack shows the outer frames and says how many were left out.
//
#include "records/diagnostics.h"

#include "records/console.h"
#include "records/run_context.h"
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

constexpr int MXFRAME = run_context::MXFRAME;
constexpr int MXREADING = run_context::MXREADING;

// Appends the site as name and line, for example "records/console.h:42", the form shared by
// tracebacks and error reports.
void append_site(std::string& s, quelbrook::source_site site) {
  s.append(source_name(site.file_name()));
  s.push_back(':');
  s.append(std::to_string(site.line()));
}

}  // namespace

trace_scope::trace_scope(run_context& ctx, const char* routine,
                         quelbrook::source_site caller) noexcept
    : ctx_(ctx) {
  // Only the pointer to the routine's name is kept, so the name must outlive the scope; a string
  // literal does. The bound check keeps a deep stack from writing past the table.
  if (ctx_.depth < MXFRAME) ctx_.frames[static_cast<std::size_t>(ctx_.depth)] = {routine, caller};
  // Counted even when the frame was not recorded, so that the destructor can lower the depth
  // unconditionally and the two stay paired.
  ++ctx_.depth;
}

trace_scope::~trace_scope() { --ctx_.depth; }

const char* current_routine(const run_context& ctx) noexcept {
  if (ctx.depth <= 0) return "quelbrook";
  // The depth may exceed the table, so the index is held to the last recorded frame.
  const int top = ctx.depth <= MXFRAME ? ctx.depth : MXFRAME;
  return ctx.frames[static_cast<std::size_t>(top - 1)].routine;
}

std::string_view source_name(const char* file_name) noexcept {
  std::string_view name(file_name);
  const std::string_view root(QB_SOURCE_ROOT);
  // Only a leading root is cut off: with the root "/src/", "/src/records/a.cpp" becomes
  // "records/a.cpp", and a name from elsewhere stays whole. The result is a view into `file_name`,
  // not a copy.
  if (!root.empty() && name.substr(0, root.size()) == root) name.remove_prefix(root.size());
  return name;
}

void write_traceback(run_context& ctx, quelbrook::source_site site) {
  std::string s;
  diagnostic_line(ctx, "Traceback, innermost routine first:");
  const int depth = ctx.depth;
  const int recorded = depth <= MXFRAME ? depth : MXFRAME;
  if (depth > MXFRAME) {
    diagnostic_line(ctx, "  (" + std::to_string(depth - MXFRAME) + " inner routines not recorded)");
  }
  // Frame k is active at the line where it called frame k+1; the innermost
  // frame at the site of the message or failure itself.
  quelbrook::source_site at = site;
  // Each frame stores where it was called from, which is the line active in its caller, so the
  // sites shift by one. With two frames, frames[1] prints with `site` and frames[0] with
  // frames[1].caller; the caller of frames[0] is not printed.
  for (int k = recorded - 1; k >= 0; --k) {
    s.assign("  ");
    s.append(ctx.frames[static_cast<std::size_t>(k)].routine);
    s.append(" at ");
    append_site(s, at);
    diagnostic_line(ctx, s);
    at = ctx.frames[static_cast<std::size_t>(k)].caller;
  }
  if (recorded == 0) {
    s.assign("  quelbrook at ");
    append_site(s, at);
    diagnostic_line(ctx, s);
  }
}

void message(run_context& ctx, std::string_view text, quelbrook::source_site site) {
  console_line(ctx, text);
  write_traceback(ctx, site);
}

void error_report(run_context& ctx, std::string_view failure, std::string_view file,
                  quelbrook::source_site site) {
  error_report_at(ctx, failure, file, 0, site);
}

void error_report_at(run_context& ctx, std::string_view failure, std::string_view file,
                     long long record, quelbrook::source_site site) {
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
  s.append(current_routine(ctx));
  s.append(" at ");
  append_site(s, site);
  s.push_back(')');
  diagnostic_line(ctx, s);
  if (const std::string_view what = current_reading(ctx); !what.empty()) {
    diagnostic_line(ctx, std::string(program_name()) + ": while reading " + std::string(what));
  }
  write_traceback(ctx, site);
  // Must stay last: it ends the run, and the function is declared [[noreturn]].
  end_run(ctx, exit_status::error);
}

namespace {

// Shared by all runs of the process. program_name() returns a view into it, so setting a new name
// can invalidate views taken earlier.
std::string program = "quelbrook";

}  // namespace

reading_scope::reading_scope(run_context& ctx, std::string_view what) noexcept : ctx_(ctx) {
  if (ctx_.reading_depth < MXREADING) {
    // The text itself is not copied, only the view of it. Past MXREADING the depth still counts,
    // as in trace_scope, so that the destructor balances it.
    ctx_.readings[static_cast<std::size_t>(ctx_.reading_depth)] = what;
  }
  ++ctx_.reading_depth;
}

reading_scope::~reading_scope() { --ctx_.reading_depth; }

std::string_view current_reading(const run_context& ctx) noexcept {
  if (ctx.reading_depth <= 0) return {};
  return ctx.readings[static_cast<std::size_t>(std::min(ctx.reading_depth, MXREADING) - 1)];
}

void set_program_name(std::string_view name) { program.assign(name); }

std::string_view program_name() noexcept { return program; }

void explain(run_context& ctx, std::string_view text) {
  diagnostic_line(ctx, std::string(program_name()) + ": " + std::string(text));
}

void warn(run_context& ctx, std::string_view kind, std::string_view text) {
  // The kinds already seen are searched one by one. The first warning of a kind is printed and
  // entered with a count of 0; later ones only raise the count, and their text is dropped. Five
  // warnings of one kind thus give one line now and "4 more" from flush_warnings().
  for (run_context::warning_kind& w : ctx.warnings) {
    if (w.kind == kind) {
      ++w.more;
      return;
    }
  }
  ctx.warnings.push_back({std::string(kind), 0});
  diagnostic_line(ctx, std::string(program_name()) + ": warning: " + std::string(text));
}

void flush_warnings(run_context& ctx) {
  for (const run_context::warning_kind& w : ctx.warnings) {
    if (w.more == 0) continue;
    diagnostic_line(ctx, std::string(program_name()) + ": warning: " + count_text(w.more) +
                             " more of the kind \"" + w.kind + "\"");
  }
  // Forgetting the kinds means the next warning of any kind is printed in full again.
  ctx.warnings.clear();
}

std::string quote_text(std::string_view text, std::size_t most) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out = "\"";
  std::size_t shown = 0;
  for (const char c : text) {
    // The limit counts bytes of `text`, not characters written, so escapes can make the result
    // longer than `most`. A text of exactly `most` bytes ends the loop without the dots.
    if (shown >= most) {
      out += "...";
      break;
    }
    // Unsigned, because a plain char may be negative for bytes from 0x80 on, which would spoil the
    // range test and the index into HEX. Byte 0xE9 gives HEX[14] and HEX[9], written \xE9.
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
    // Bytes from 0x80 on pass unchanged, unlike in quote_text, so a UTF-8 name stays readable.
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
  // A path that is empty or all blanks comes back empty instead of being resolved.
  if (p.empty()) return p;
  return detail::absolute_path(p);
}

std::string command_word(std::string_view path) { return detail::command_word(path); }

std::string count_text(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: for 1234567,
    // before index 1 (six left) and index 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace quelbrook::records
