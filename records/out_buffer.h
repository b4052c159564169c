//===- records/out_buffer.h - Buffered byte sink --------------------------===//
//
// Internal to the record layer. out_buffer writes a file through a buffer of
// 64 KiB, either in place or through a temporary file beside the target: the
// one atomic output of every writer. The temporary replaces the target only
// when it is complete, so a failed or interrupted run leaves the target as it
// was:
//   - a target that exists and is not a regular file (a device, a FIFO, a
//     socket) is written in place, with no temporary and no rename;
//   - a target the user cannot write is refused as a plain open would be;
//   - a symbolic link is written through: the temporary goes beside the file
//     it resolves to, and that file is replaced;
//   - the temporary takes the existing file's mode, and its owner and group
//     where the system permits (a file owned by someone else becomes the
//     user's own when it cannot be given back);
//   - the temporary is an unnamed file (O_TMPFILE) given a name only at the
//     moment it is renamed, where the system has it, else a file of a unique
//     name (also where the unnamed file cannot be given a name: it is then
//     copied into one); named temporaries are removed on SIGINT, SIGTERM and
//     SIGHUP;
//   - the file is synced before the rename and its directory after it.
// That is so on POSIX (out_buffer_posix.cpp); on Windows
// (out_buffer_windows.cpp) the temporary is a file of a unique name beside
// the target, put in place by MoveFileExW, with the same refusals and no
// modes or owners to keep. A deferred output is finished by close() but put
// in place only when commit_outputs() is called, in the order the outputs
// were closed: a run commits all its outputs at its normal end, or none. The
// deferred outputs waiting are the run's, kept in its context.
//
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {

class run_context;

/// A buffered sink of bytes into a file opened for writing.
class out_buffer {
 public:
  out_buffer() = default;
  /// A plain output is flushed and closed; an atomic one that was not put in
  /// place is abandoned, its temporary removed and the target left as it was.
  ~out_buffer();
  out_buffer(const out_buffer&) = delete;
  out_buffer& operator=(const out_buffer&) = delete;

  /// Creates or replaces `path` in place (cut to nothing). 0 or
  /// IOSTAT_CANNOT_WRITE.
  [[nodiscard]] int open(const std::string& path);
  /// Opens a temporary beside `path` (see the file comment); close() puts it
  /// in place, or, when `deferred`, commit(). 0 or IOSTAT_CANNOT_WRITE.
  [[nodiscard]] int open_atomic(const std::string& path, bool deferred);

  /// Appends bytes. After a failure every later put and the close fail too.
  [[nodiscard]] int put(std::string_view bytes);
  /// Appends a text record and its CR LF; the same as put(record), then
  /// put("\r\n").
  [[nodiscard]] int put_record(std::string_view record);
  /// Writes the buffered bytes to the file.
  [[nodiscard]] int flush();
  /// Flushes and closes. An atomic output is synced and put in place, or
  /// removed when anything failed; a deferred one is synced and waits for
  /// commit(). 0 or IOSTAT_IO.
  [[nodiscard]] int close();
  /// Gives a finished atomic output's temporary the name it is renamed
  /// from: the part of commit() that can fail for want of room, done by
  /// commit() when it was not done before. 0 or IOSTAT_IO (the temporary is
  /// then removed).
  [[nodiscard]] int prepare_commit();
  /// Puts a finished atomic output in place of its target and syncs the
  /// directory. 0 or IOSTAT_IO (the temporary is then removed).
  [[nodiscard]] int commit();

  [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }
  [[nodiscard]] bool deferred() const noexcept { return deferred_; }
  /// The file an atomic output replaces (its links resolved).
  [[nodiscard]] const std::string& target() const noexcept { return target_; }
  /// Reason of the last failure, for diagnostics.
  [[nodiscard]] const std::string& why() const noexcept { return why_; }
  /// What could not be kept of the file it replaces (its owner or group),
  /// or empty.
  [[nodiscard]] const std::string& not_kept() const noexcept { return not_kept_; }

 private:
  int fail(int status, int error);
  int fail_text(int status, std::string_view text);
  int write_all(const char* data, std::size_t n);
  int open_temporary(unsigned mode);
  int name_unnamed();
  int copy_unnamed();
  void abandon() noexcept;

  int fd_ = -1;  ///< the file being written, or a finished unnamed temporary
  int failed_ = 0;
  bool atomic_ = false;
  bool deferred_ = false;
  bool unnamed_ = false;   ///< the temporary is an O_TMPFILE without a name
  bool finished_ = false;  ///< closed, waiting for commit()
  std::string temp_;       ///< the temporary's name, when it has one
  std::string target_;     ///< the file replaced: the target with its links resolved
  std::string dir_;        ///< the target's directory ("." when it has none)
  std::string why_;
  std::string not_kept_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

namespace detail {

/// Opens `out` for writing at `path` (trailing blanks dropped): in place, or
/// through a temporary beside it (atomic, or deferred to commit_outputs()).
/// Sets `name` to the file name and `why` to the reason of a failure.
[[nodiscard]] int open_output(out_buffer& out, std::string_view path, bool atomic, bool deferred,
                              std::string& name, std::string& why);

/// Keeps a closed deferred output among the run's until commit_outputs() or
/// discard_outputs().
void defer_output(run_context& ctx, std::unique_ptr<out_buffer> out);

/// POSIX: the folder whose entries name the process's open files
/// (/proc/self/fd), through which an unnamed temporary is given its name. A
/// test names one that does not exist to take the way of a system without
/// /proc. Forgets that an earlier link failed.
void set_descriptor_links(std::string folder);

}  // namespace detail

/// Puts every deferred output of the run in place, in the order they were
/// closed: first
/// each temporary is given its name (prepare_commit()), and only when all
/// have one are they renamed over their targets. 0, or the status of the
/// first that failed, with its file in `name` and the reason in `why` (the
/// rest are then discarded; when the naming failed, none is in place).
[[nodiscard]] int commit_outputs(run_context& ctx, std::string& name, std::string& why);
/// Removes the temporary of every deferred output of the run; the targets
/// stay as they were.
void discard_outputs(run_context& ctx) noexcept;

}  // namespace quelbrook::records
