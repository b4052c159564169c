//===- records/checks.cpp - Failed run-time checks ------------------------===//

#include "records/checks.h"

#include "records/diagnostics.h"

#include <string>

namespace quelbrook::records {

namespace {
std::string& pending_explanation() {
  static std::string text;
  return text;
}
}  // namespace

void subscript_failure(const char* array, int dim, long long value, long long lo, long long hi,
                       quelbrook::source_site site) {
  if (!pending_explanation().empty()) explain(pending_explanation());
  std::string s("subscript check failed: subscript ");
  s.append(std::to_string(dim));
  s.append(" of array ");
  s.append(array);
  s.append(" is ");
  s.append(std::to_string(value));
  if (value < lo) {
    s.append(", below its lower bound ");
    s.append(std::to_string(lo));
  } else {
    s.append(", above its upper bound ");
    s.append(std::to_string(hi));
  }
  error_report(s, {}, site);
}

void explain_checks(std::string_view text) { pending_explanation().assign(text); }

void value_failure(const char* variable, quelbrook::source_site site) {
  // What the run's input did to bring it about, when the caller knows, says
  // it in the input's terms; the variable's name means nothing to a user then.
  if (!pending_explanation().empty()) {
    error_report("value check failed: " + pending_explanation(), {}, site);
  }
  std::string s("value check failed: variable ");
  s.append(variable);
  s.append(" is used before it has been given a value");
  error_report(s, {}, site);
}

}  // namespace quelbrook::records
