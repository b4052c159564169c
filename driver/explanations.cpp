//===- driver/explanations.cpp - What the driver says on standard error ---===//

#include "driver/explanations.h"

#include "records/checks.h"
#include "records/diagnostics.h"

#include <string>

namespace quelbrook::driver {

// The leading blank and the empty result for an unknown line let READACCT join this straight
// between a quoted path and the colon after it.
std::string record_place(std::string_view record, long long line, std::string_view file) {
  if (line <= 0) return {};
  std::string s(" (");
  if (!record.empty()) {
    s.append(record);
    s.append(", ");
  }
  s.append("line ");
  s.append(records::count_text(line));
  s.append(" of \"");
  s.append(file);
  s.append("\")");
  return s;
}

// Only exactly 1 takes the singular, so 0 takes `many`.
std::string count_of(long long n, std::string_view one, std::string_view many) {
  std::string s = records::count_text(n);
  s.push_back(' ');
  s.append(n == 1 ? one : many);
  return s;
}

// The line reported is that of the last record read, so call this before reading the next one.
void warn_tab(const records::unit& file, std::string_view text, std::string_view what,
              std::string_view effect) {
  if (text.find('\t') == std::string_view::npos) return;
  std::string s("a tab in file \"");
  s.append(file.name());
  s.append("\", line ");
  s.append(records::count_text(file.record_number()));
  s.append(" (");
  s.append(what);
  s.append("): ");
  s.append(effect);
  records::warn(file.context(), "a tab in " + file.name(), s);
}

checks_explained::checks_explained(records::run_context& ctx, std::string_view text) : ctx_(ctx) {
  records::explain_checks(ctx_, text);
}

// This sets an empty text, not the one in force before, so when an inner scope ends, the
// explanation of an enclosing scope does not come back.
checks_explained::~checks_explained() { records::explain_checks(ctx_, {}); }

}  // namespace quelbrook::driver
