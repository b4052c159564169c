//===- records/run_context.h - The state of one run -----------------------===//
//
// What a run gathers as it goes lives in one object that the run owns and
// hands by reference to whatever needs it: the console it writes to, the
// routines active and what is being read (for the traceback and the error
// report), the warnings given, the explanation a failed run-time check gives,
// the inputs noted and the deferred outputs waiting to be put in place. Two
// contexts share none of it, so that two runs can be made in one process, one
// after the other or side by side in two threads. Only the names of the
// temporaries that a signal handler removes belong to the process.
//
// The members are kept by the layer's own functions (console.h,
// diagnostics.h, checks.h, file_identity.h and the outputs' commit); a caller
// makes a context, passes it on and leaves its members alone.
//
#pragma once

#include "records/console.h"
#include "records/source_site.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {

class out_buffer;
namespace detail {
struct file_id;
}  // namespace detail

/// The state of one run.
class run_context {
 public:
  /// A run whose console is the process's standard output and error.
  run_context();
  /// A run whose console lines go to `out` and its diagnostics to `err`,
  /// which outlive the context.
  run_context(sink& out, sink& err);
  /// Removes the temporaries of deferred outputs not put in place.
  ~run_context();
  run_context(const run_context&) = delete;
  run_context& operator=(const run_context&) = delete;

  /// A routine active in the run, and where it was called from.
  struct frame {
    const char* routine;
    quelbrook::source_site caller;
  };
  static constexpr int MXFRAME = 64;   ///< routines recorded at once
  static constexpr int MXREADING = 8;  ///< reading scopes recorded at once

  /// A kind of warning given, and how many more of it came after the first.
  struct warning_kind {
    std::string kind;
    long long more = 0;
  };

  // The console: the sinks written to now, and the process's standard
  // streams, which the context has its own handles of (so that a refused
  // write is noted for this run alone).
  std::unique_ptr<sink> std_out;
  std::unique_ptr<sink> std_err;
  sink* out = nullptr;
  sink* err = nullptr;
  bool out_failed = false;  ///< a write to the process's standard output was refused

  // The routine stack; frames beyond MXFRAME are counted, not recorded.
  std::array<frame, MXFRAME> frames{};
  int depth = 0;
  std::array<std::string_view, MXREADING> readings{};
  int reading_depth = 0;

  std::vector<warning_kind> warnings;
  std::string check_explanation;  ///< what a failed run-time check means, or empty
  std::vector<detail::file_id> inputs;
  std::vector<std::unique_ptr<out_buffer>> deferred_outputs;  ///< in the order closed
};

}  // namespace quelbrook::records
