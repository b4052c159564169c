//===- driver/explanations.h - What the driver says on standard error -----===//
//
// The driver's diagnostics beside its console log: where in the parameter
// file a value came from, warnings of tabs where a record is not read as
// value lists are, and the explanation, in terms of the run's input, that a
// failed run-time check gives while it is in force.
//
#pragma once

#include "records/status.h"

#include <string>
#include <string_view>

namespace quelbrook::driver {

/// " (RECORD, line N of "FILE")" for a record of the parameter file (without
/// "RECORD, " when `record` is empty), or empty when its line is not known (0).
[[nodiscard]] std::string record_place(std::string_view record, long long line,
                                       std::string_view file);

/// "1 case", "3 cases": the count and the word for it.
[[nodiscard]] std::string count_of(long long n, std::string_view one, std::string_view many);

/// Warns in the file's run, once per file (repeats are counted), when `text`
/// holds a tab: it
/// was read from the last record of `file` as `what`; `effect` says what
/// becomes of the tab there.
void warn_tab(const records::unit& file, std::string_view text, std::string_view what,
              std::string_view effect);

/// Sets the explanation of the run's failed run-time checks for the lifetime
/// of the scope (empty: none) and takes it back at its end, however the
/// scope is left.
class checks_explained {
 public:
  checks_explained(records::run_context& ctx, std::string_view text);
  ~checks_explained();
  checks_explained(const checks_explained&) = delete;
  checks_explained& operator=(const checks_explained&) = delete;

 private:
  records::run_context& ctx_;
};

}  // namespace quelbrook::driver
