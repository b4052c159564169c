//===- records/in_buffer_windows.cpp - The byte source's files, Windows ---===//
//
// On Windows every file is read with plain reads into the source's buffer:
// no file is mapped, so a file that another process cuts shorter while it is
// read is found by the reads themselves, at their end.
//
#include "records/in_buffer.h"

#include "records/status.h"
#include "records/system_calls.h"

#include <cerrno>

namespace quelbrook::records {

in_buffer::~in_buffer() { detail::close_quietly(fd_); }

int in_buffer::open(const std::string& path, std::unique_ptr<in_buffer>& result, std::string& why,
                    bool map) {
  (void)map;
  result.reset();
  int fd = -1;
  if (const int e = detail::open_for_reading(path, fd); e != 0) {
    why = detail::system_text(e);
    return IOSTAT_NOT_FOUND;
  }
  detail::file_facts facts;
  if (const int e = detail::facts_of(fd, facts); e != 0) {
    why = detail::system_text(e);
    detail::close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  if (facts.directory) {
    why = detail::system_text(EISDIR);
    detail::close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  result.reset(new in_buffer(source::stream, fd, facts.regular));
  return IOSTAT_OK;
}

void in_buffer::unmap() noexcept {}

bool in_buffer::watch_window() noexcept { return false; }

bool in_buffer::run_guarded(guarded_call fn, void* arg) noexcept {
  fn(arg);
  return true;
}

int in_buffer::map_window(std::uint64_t at) { return fall_back_to_reading(at); }

}  // namespace quelbrook::records
