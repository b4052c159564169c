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
// in place only when commit_outputs() is called, with the run's others: a run
// commits all its outputs at its normal end, or none. The commit goes in two
// phases. First every temporary is given its name beside its target, and
// every target is checked (its folder still the one the output was opened
// in, and writable; the target no folder) and the file it names now is kept
// under a second name (a hard link, or a copy where links are impossible).
// Then the temporaries are renamed over their targets, in the order the
// outputs were closed. A failure in either phase puts every earlier file
// back and removes every temporary. The signals that end a run are held off
// during the commit and acted on after it. On POSIX the folder of each
// output is opened with the output and every later step names its files
// through it, so that a folder moved away or swapped for a link mid-run is
// not followed.
// The deferred outputs waiting are the run's, kept in its context.
//
#pragma once

#include "records/status.h"
#include "records/system_calls.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbrook::records {

namespace detail {

/// The steps of one commit that can fail, counted from 1, so that a test can
/// make any one of them fail (set_commit_hook()).
class commit_steps {
 public:
  commit_steps() = default;
  explicit commit_steps(std::function<bool(int)> hook) : hook_(std::move(hook)) {}
  /// Takes the next step: true when it is to fail as if the system had
  /// refused it.
  [[nodiscard]] bool fails() {
    ++taken_;
    return hook_ && hook_(taken_);
  }

 private:
  std::function<bool(int)> hook_;
  int taken_ = 0;
};

}  // namespace detail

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
  /// put("\r\n"). Inline where both fit in the buffer, as they nearly
  /// always do: one copy and no second round of checks.
  [[nodiscard]] int put_record(std::string_view record) {
    if (fd_ >= 0 && !finished_ && failed_ == 0 && record.size() + 2 <= buf_.size() - used_) {
      char* at = buf_.data() + used_;
      if (!record.empty()) std::memcpy(at, record.data(), record.size());
      at[record.size()] = '\r';
      at[record.size() + 1] = '\n';
      used_ += record.size() + 2;
      return IOSTAT_OK;
    }
    return put_record_slowly(record);
  }
  /// Writes the buffered bytes to the file.
  [[nodiscard]] int flush();
  /// Flushes and closes. An atomic output is synced and put in place, or
  /// removed when anything failed; a deferred one is synced and waits for
  /// commit_outputs(). 0 or IOSTAT_IO.
  [[nodiscard]] int close();
  /// The first phase of a commit: gives a finished atomic output's temporary
  /// its name beside the target, checks the target's folder (still the one
  /// the output was opened in, and writable) and the target (no folder) and,
  /// when `keep`, keeps the file the target names now under a second name,
  /// so that restore() can put it back. 0 or IOSTAT_IO; what was made is
  /// removed by the destructor.
  [[nodiscard]] int prepare_commit(detail::commit_steps& steps, bool keep);
  /// The second phase: renames the temporary over the target. 0 or IOSTAT_IO.
  [[nodiscard]] int commit(detail::commit_steps& steps);
  /// After a commit() that a later failure undoes, puts back what the target
  /// named before the commit (the file kept, or no file) when this output
  /// keeps it. Empty, or what could not be put back and where it is.
  [[nodiscard]] std::string restore();
  /// Ends a commit that went through: removes the file kept and, when
  /// `sync_folder`, syncs the target's folder. Failures are not reported:
  /// the new file is in place.
  void finish_commit(bool sync_folder) noexcept;
  /// Where the output goes: the target's folder and name, the same for every
  /// output of one target however it was spelled.
  [[nodiscard]] const detail::output_place& place() const noexcept { return place_; }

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
  /// put_record() where the record and its CR LF do not both fit.
  int put_record_slowly(std::string_view record);
  int open_temporary(unsigned mode);
  int name_unnamed();
  int copy_unnamed();
  int check_folder();
  int keep_earlier(detail::commit_steps& steps, bool regular);
  void abandon() noexcept;

  int fd_ = -1;  ///< the file being written, or a finished temporary not yet named
  int failed_ = 0;
  bool atomic_ = false;
  bool deferred_ = false;
  bool unnamed_ = false;        ///< the temporary is an O_TMPFILE without a name
  bool finished_ = false;       ///< closed, waiting for commit()
  bool keeps_ = false;          ///< restore() puts back what the target named before
  bool committed_ = false;      ///< the temporary was renamed over the target
  int dir_fd_ = -1;             ///< POSIX: the target's folder, opened with the output
  std::string temp_;            ///< the temporary's name, when it has one
  std::string kept_;            ///< the second name of the file the target named, when kept
  std::string target_;          ///< the file replaced: the target with its links resolved
  std::string dir_;             ///< the target's directory ("." when it has none)
  std::string base_;            ///< the target's name in its directory
  detail::output_place place_;  ///< the target's folder, by identity, and its name there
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

/// Puts every output of `outputs` in place, in their order, all or nothing
/// (see the file comment), with the signals held off (hold_signals()), and
/// empties the list. 0, or the status of the first that failed, with its
/// file in `name` and the reason in `why`; every target is then as it was.
[[nodiscard]] int commit_all(std::vector<std::unique_ptr<out_buffer>>& outputs, std::string& name,
                             std::string& why);

/// Holds SIGINT, SIGTERM and SIGHUP off in this thread (on Windows SIGINT,
/// SIGBREAK and SIGTERM), and makes their handler set aside one that comes
/// to another thread meanwhile.
void hold_signals() noexcept;
/// Ends hold_signals(): a signal that came meanwhile ends the process now,
/// as it would have when it came.
void release_signals() noexcept;

/// For the tests: called before each step of every later commit_all(), the
/// signals already held off, with the step's number from 1; true makes that
/// step fail as if the system had refused it (EIO). Empty for none.
void set_commit_hook(std::function<bool(int step)> hook);

/// POSIX: the folder whose entries name the process's open files
/// (/proc/self/fd), through which an unnamed temporary is given its name. A
/// test names one that does not exist to take the way of a system without
/// /proc. Forgets that an earlier link failed.
void set_descriptor_links(std::string folder);

/// For the tests: when `refused`, the earlier file of a target is kept as a
/// copy, as where the file system has no hard links.
void refuse_hard_links(bool refused) noexcept;

}  // namespace detail

/// Puts every deferred output of the run in place, in the order they were
/// closed, all or nothing: 0, or the status of the first that failed, with
/// its file in `name` and the reason in `why` (none is then in place, and
/// every target is as it was).
[[nodiscard]] int commit_outputs(run_context& ctx, std::string& name, std::string& why);
/// Removes the temporary of every deferred output of the run; the targets
/// stay as they were.
void discard_outputs(run_context& ctx) noexcept;

}  // namespace quelbrook::records
