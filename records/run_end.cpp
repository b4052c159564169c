//===- records/run_end.cpp - Ending a run ---------------------------------===//
//
// The end of a run, and the memory set aside so that a run that runs out of
// memory can still end by unwinding: a new-handler gives it back to the
// allocator at the first failure, then steps aside.
//
#include "records/run_end.h"

#include "records/console.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace quelbrook::records {

namespace {

/// Bytes set aside: room for the exception and the allocations of the way
/// out, many times over.
constexpr std::size_t RESERVE_BYTES = std::size_t{64} * 1024;
std::atomic<void*> reserve{nullptr};

void give_back_reserve() {
  if (void* r = reserve.exchange(nullptr); r != nullptr) {
    std::free(r);
    return;  // the allocation is tried again
  }
  // Nothing left to give: the allocation throws std::bad_alloc.
  std::set_new_handler(nullptr);
}

}  // namespace

void end_run(run_context& ctx, exit_status status) {
  flush_console(ctx);
  throw run_end(status);
}

bool reserve_memory_for_failure() noexcept {
  if (reserve.load() == nullptr) {
    // From the C library's allocator, which operator new takes its memory
    // from: what is freed there is what a failed allocation can have.
    reserve.store(std::malloc(RESERVE_BYTES));
  }
  if (reserve.load() == nullptr) return false;
  std::set_new_handler(give_back_reserve);
  return true;
}

}  // namespace quelbrook::records
