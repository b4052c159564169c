//===- records/run_end.h - Exit statuses and the end of a run -------------===//
//
// A run that comes to its normal end returns to main(); every other end of
// a run (and a plain stop before the end) is one way only: the condition
// throws run_end, which unwinds to main(). On the way every open file is
// closed by its destructor; main() returns the status carried. Nothing calls
// std::exit or abort, and a run that runs out of memory ends the same way
// (reserve_memory_for_failure).
//
#pragma once

#include <exception>

namespace quelbrook::records {

class run_context;

/// Process exit statuses of a run.
enum class exit_status : int {
  normal = 0,   ///< the run went to its end, or a plain stop
  stopped = 1,  ///< a stop of the system's own making: a refusal or a fatal message
  error = 2,    ///< the record layer's error report: a failed transfer or run-time check
};

/// Thrown to end the run; caught only by main() (and by tests and fuzzers).
class run_end final : public std::exception {
 public:
  explicit run_end(exit_status status) noexcept : status_(status) {}
  [[nodiscard]] int code() const noexcept { return static_cast<int>(status_); }
  [[nodiscard]] const char* what() const noexcept override { return "end of run"; }

 private:
  exit_status status_;
};

/// Ends the run with the given status; writes nothing. The run's console
/// output is flushed.
[[noreturn]] void end_run(run_context& ctx, exit_status status);

/// The plain stop: writes nothing and ends the run with status 0.
[[noreturn]] inline void plain_stop(run_context& ctx) { end_run(ctx, exit_status::normal); }

/// Sets memory aside for a run that runs out of it, first thing in main():
/// throwing std::bad_alloc itself takes a little memory, which the runtime
/// may be unable to find under a tight limit (it then ends the process). The
/// first allocation that fails gives this memory back and is tried again;
/// one that fails after that throws std::bad_alloc, which unwinds to main()
/// as any run-ending condition does. False, with nothing set, when even this
/// memory cannot be had: main() then says so and ends at once.
[[nodiscard]] bool reserve_memory_for_failure() noexcept;

}  // namespace quelbrook::records
