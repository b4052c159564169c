//===- records/checks.cpp - Failed run-time checks ------------------------===//

#include "records/checks.h"

#include "records/diagnostics.h"
#include "records/run_context.h"

#include <string>

namespace quelbrook::records {

void subscript_failure(run_context& ctx, const char* array, int dim, long long value, long long lo,
                       long long hi, quelbrook::source_site site) {
  if (!ctx.check_explanation.empty()) explain(ctx, ctx.check_explanation);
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
  error_report(ctx, s, {}, site);
}

void explain_checks(run_context& ctx, std::string_view text) { ctx.check_explanation.assign(text); }

void value_failure(run_context& ctx, const char* variable, quelbrook::source_site site) {
  // What the run's input did to bring it about, when the caller knows, says
  // it in the input's terms; the variable's name means nothing to a user then.
  if (!ctx.check_explanation.empty()) {
    error_report(ctx, "value check failed: " + ctx.check_explanation, {}, site);
  }
  std::string s("value check failed: variable ");
  s.append(variable);
  s.append(" is used before it has been given a value");
  error_report(ctx, s, {}, site);
}

}  // namespace quelbrook::records
