//===- records/in_buffer_posix.cpp - The byte source's mapped files -------===//
//
// The part of the byte source that maps files, on POSIX. A regular file is
// mapped one window at a time, read-only and private; the window behind is
// unmapped before the next one is mapped, and no window reaches past the size
// the file has when it is mapped, so no byte beyond the end of the file is
// touched. Where a file cannot be mapped, it is read as any other file.
//
// A mapped file that another process cuts shorter while a window of it is
// mapped raises SIGBUS at the first byte read beyond its new end. Every read
// of a window's bytes is made within guarded(), which sets a recovery point
// (sigsetjmp, without the signal mask) in the source's slot of the table the
// handler of SIGBUS looks in. The handler does only what a handler may: it
// finds the slot whose window holds the faulting address, and when that
// slot's recovery point is armed, jumps back to it (siglongjmp). The read
// then fails with IOSTAT_SHRUNK, and the run ends with the error report. The
// guarded reads are copies, comparisons and scans of bytes (memcpy, memcmp,
// memchr: safe where a signal may interrupt them), which hold no lock and no
// object to be destroyed, so that nothing is left half done by the jump. A
// window is entered in the table before it is touched, so a fault can never
// come from a window the handler does not know; a fault outside every
// window, or in one whose recovery point is not armed, is a real fault and
// ends the process as it would have. A cut inside a page leaves the rest of
// that page readable, as zeros, without a fault: the file's size, taken again
// for every window and at the end of the reading (cut_below_reading), tells
// that the file is shorter than what was read, and the reading fails with
// IOSTAT_SHRUNK all the same.
//
#include "records/in_buffer.h"

#include "records/posix_calls.h"
#include "records/status.h"
#include "records/system_calls.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace quelbrook::records {

using detail::close_quietly;
using detail::open_retrying;

namespace {

constexpr std::size_t FAULT_STRIDE_PAGES = 16;     ///< pages between the touches of a new window
constexpr std::uint64_t WINDOWS_PER_MAPPING = 64;  ///< windows one mapping of a file spans

/// The windows mapped now, for the handler of SIGBUS. A slot belongs to one
/// source, read by one thread at a time; its window is written by that thread
/// only while no read of it is under way, and its recovery point is armed only
/// while a guarded read of it is.
struct window_slot {
  std::atomic<bool> taken{false};  ///< the slot belongs to a source
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0};
  std::atomic<bool> armed{false};  ///< a guarded read of the window is under way
  sigjmp_buf recover{};            ///< where the handler sends that read on a fault
};
constexpr std::size_t WINDOW_SLOTS = 16;
std::array<window_slot, WINDOW_SLOTS> windows;
std::atomic<bool> bus_handler_installed{false};
struct sigaction earlier_bus_action {};

extern "C" void on_bus_error(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (window_slot& w : windows) {
    const std::uintptr_t start = w.start.load();
    const std::size_t length = w.length.load();
    if (start == 0 || at < start || at - start >= length) continue;
    if (!w.armed.exchange(false)) break;
    // Back to the guarded read, which fails. SIGBUS is not blocked while
    // this handler runs (SA_NODEFER), so the signal mask stays as it was.
    siglongjmp(w.recover, 1);
  }
  // Not a guarded read of ours: end the process as the signal would have.
  (void)::sigaction(sig, &earlier_bus_action, nullptr);
  (void)context;
  (void)::raise(sig);
}

void install_bus_handler() {
  if (bus_handler_installed.exchange(true)) return;
  struct sigaction act {};
  act.sa_sigaction = on_bus_error;
  act.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&act.sa_mask);
  (void)::sigaction(SIGBUS, &act, &earlier_bus_action);
}

}  // namespace

in_buffer::~in_buffer() {
  unmap();
  if (slot_ < WINDOW_SLOTS) windows[slot_].taken.store(false);
  close_quietly(fd_);
}

int in_buffer::open(const std::string& path, std::unique_ptr<in_buffer>& result, std::string& why,
                    bool map) {
  result.reset();
  const int fd = open_retrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    why = detail::system_text(errno);
    return IOSTAT_NOT_FOUND;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = detail::system_text(errno);
    close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  if (S_ISDIR(st.st_mode)) {
    why = detail::system_text(EISDIR);
    close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  const bool regular = S_ISREG(st.st_mode);
  const long page = ::sysconf(_SC_PAGESIZE);
  // A regular file of size 0 may still give bytes to read() (some system
  // files do), so only a file with bytes is mapped.
  if (map && regular && st.st_size > 0 && page > 0) {
    result.reset(new in_buffer(source::mapped, fd, true));
    result->size_ = static_cast<std::uint64_t>(st.st_size);
    result->page_ = static_cast<std::size_t>(page);
  } else {
    result.reset(new in_buffer(source::stream, fd, regular));
  }
  return IOSTAT_OK;
}

void in_buffer::unmap() noexcept {
  if (map_ != nullptr) {
    if (slot_ < WINDOW_SLOTS) {
      windows[slot_].length.store(0);
      windows[slot_].start.store(0);
    }
    ::munmap(map_, map_len_);
  }
  map_ = nullptr;
  map_len_ = 0;
}

bool in_buffer::watch_window() noexcept {
  install_bus_handler();
  if (slot_ >= WINDOW_SLOTS) {
    for (std::size_t i = 0; i < WINDOW_SLOTS; ++i) {
      if (!windows[i].taken.exchange(true)) {
        slot_ = i;
        break;
      }
    }
  }
  if (slot_ >= WINDOW_SLOTS) return false;
  windows[slot_].length.store(0);
  windows[slot_].start.store(reinterpret_cast<std::uintptr_t>(map_));
  windows[slot_].length.store(map_len_);
  return true;
}

bool in_buffer::run_guarded(guarded_call fn, void* arg) noexcept {
  if (kind_ != source::mapped || slot_ >= WINDOW_SLOTS) {
    fn(arg);
    return true;
  }
  window_slot& w = windows[slot_];
  // Nothing that changes between here and a jump back is read after it.
  if (sigsetjmp(w.recover, 0) != 0) {
    shrunk_ = true;
    return false;
  }
  w.armed.store(true);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fn(arg);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  w.armed.store(false);
  return true;
}

int in_buffer::map_window(std::uint64_t at) {
  // The size the file has now: the window never reaches past it, so a file
  // cut shorter since the last window ends the reading there, not in a fault.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    return IOSTAT_IO;
  }
  size_ = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  if (at > size_) {
    // Cut below bytes already read: those of the last page beyond the cut
    // may have read as zeros.
    shrunk_ = true;
    unmap();
    cur_ = lim_ = nullptr;
    return IOSTAT_SHRUNK;
  }
  if (at == size_) {
    unmap();
    cur_ = lim_ = nullptr;
    return IOSTAT_END;
  }
  // A window of whole pages starts at the multiple of its size at or below
  // `at`, so that a 2 MiB window holds one whole 2 MiB folio of the page
  // cache, which the kernel maps in one step (it places a mapping of 2 MiB
  // or more at an address of that alignment); a window of a few bytes (set
  // by a test) starts at `at` itself.
  const bool whole_pages = window_ % page_ == 0;
  const std::uint64_t start = whole_pages ? at / window_ * window_ : at;
  const std::uint64_t map_start = start / page_ * page_;
  const std::uint64_t end = std::min(size_, start + window_);
  const std::uint64_t map_end = std::min(size_, (end + page_ - 1) / page_ * page_);
  if (map_ == nullptr || map_start < map_off_ || map_end > map_off_ + map_len_) {
    // One mapping spans many windows (up to the file's size now): the next
    // window within it costs no mapping and unmapping, only the giving back
    // of the pages behind.
    unmap();
    const std::uint64_t span_end =
        whole_pages ? std::min(size_, start + window_ * WINDOWS_PER_MAPPING) : map_end;
    auto len = static_cast<std::size_t>(span_end - map_start);
    void* p = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(map_start));
    if (p == MAP_FAILED && span_end > map_end) {
      // Where the address space is tight, the window alone.
      len = static_cast<std::size_t>(map_end - map_start);
      p = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE, fd_, static_cast<off_t>(map_start));
    }
    if (p == MAP_FAILED) return fall_back_to_reading(at);
    map_ = p;
    map_len_ = len;
    map_off_ = map_start;
    given_back_ = map_start;
    // With every slot of the handler's table taken (more sources mapped at
    // once than a run has), the file is read instead.
    if (!watch_window()) return fall_back_to_reading(at);
  } else if (map_start > given_back_) {
    // The pages behind the new window are given back, so that the memory
    // held stays that of a window or two however far the mapping reaches;
    // read again, they would come back from the page cache.
    char* behind = static_cast<char*>(map_) + (given_back_ - map_off_);
    (void)::madvise(behind, static_cast<std::size_t>(map_start - given_back_), MADV_DONTNEED);
    given_back_ = map_start;
  }
  // One touch per 16 pages maps the window up front in a few faults (the
  // kernel maps the pages around a faulting one too), so the prefetches
  // find their pages mapped. The window is known to the handler by now.
  cur_ = lim_ = nullptr;
  char* window = static_cast<char*>(map_) + (map_start - map_off_);
  auto touch = [window, len = map_end - map_start, stride = FAULT_STRIDE_PAGES * page_]() noexcept {
    const volatile char* bytes = window;
    for (std::size_t o = 0; o < len; o += stride) (void)bytes[o];
  };
  if (!guarded(touch)) return IOSTAT_SHRUNK;
  const char* base = static_cast<const char*>(map_);
  cur_ = base + (at - map_off_);
  lim_ = base + (end - map_off_);
  next_ = end;
  return IOSTAT_OK;
}

}  // namespace quelbrook::records
