//===- records/system_calls.h - The calls that differ by system -----------===//
//
// Internal to the record layer: the file calls that the byte source and sink,
// the console and the file identities make, on descriptors of the C runtime.
// Each system has its own definitions, chosen by the build: system_posix.cpp
// (POSIX descriptors) and system_windows.cpp (the Windows runtime's, whose
// files are opened through the wide-character calls, a path's bytes taken as
// UTF-8). Failures come back as errno values, as the POSIX calls give them.
//
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::records::detail {

/// The longest file name accepted, in bytes.
extern const std::size_t PATH_BYTES;

/// Opens an existing file for reading into `fd`. 0, or an errno value.
[[nodiscard]] int open_for_reading(const std::string& path, int& fd);
/// Creates a file, or cuts an existing one to nothing, for writing in place
/// into `fd`. 0, or an errno value.
[[nodiscard]] int open_for_writing(const std::string& path, int& fd);

/// What the layer needs to know of an open file.
struct file_facts {
  bool regular = false;    ///< a regular file (not a device, a pipe or a directory)
  bool directory = false;  ///< a directory
  std::uint64_t size = 0;  ///< bytes, of a regular file
};
/// 0, or an errno value.
[[nodiscard]] int facts_of(int fd, file_facts& facts);

/// One read of up to n bytes: the count read, 0 at the end of the file, or
/// -1 with errno set.
[[nodiscard]] std::int64_t read_some(int fd, void* dst, std::size_t n);
/// As read_some(), from byte `offset` of the file, without moving its offset.
[[nodiscard]] std::int64_t read_some_at(int fd, void* dst, std::size_t n, std::uint64_t offset);
/// One write of up to n bytes: the count written, or -1 with errno set.
[[nodiscard]] std::int64_t write_some(int fd, const void* src, std::size_t n);
/// Moves the file offset as lseek() does (whence SEEK_SET, SEEK_CUR or
/// SEEK_END): the new offset, or -1 with errno set.
[[nodiscard]] std::int64_t seek(int fd, std::int64_t offset, int whence);
/// Writes the file's data through to its device. 0, or an errno value.
[[nodiscard]] int sync_file(int fd);
/// Closes. 0, or an errno value of a failure (the descriptor is closed all
/// the same).
[[nodiscard]] int close_file(int fd);
/// Closes when nothing can be done about a failure (a negative fd is left).
void close_quietly(int fd) noexcept;

/// The path made absolute against the current folder, as a message shows
/// it: a path that is absolute already, or when the current folder cannot
/// be told, is given back as it stands.
[[nodiscard]] std::string absolute_path(const std::string& path);

/// The path as one word of a command line of the system's shell.
[[nodiscard]] std::string command_word(std::string_view path);

/// Which file a path names: equal for the same file, whatever the path.
struct file_id {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const file_id&, const file_id&) = default;
};
/// The identity of the existing file `path` names (links followed). False
/// when there is none.
[[nodiscard]] bool identify_file(const std::string& path, file_id& id);

/// Where an output goes, whether its file exists yet or not: the folder that
/// holds it, by identity, and its name there (on Windows in capitals, as
/// names there are the same in either case). Equal for one output however
/// its path is spelled.
struct output_place {
  file_id folder;
  std::string name;
  friend bool operator==(const output_place&, const output_place&) = default;
};
/// The place of the file `path` names, a link to a file followed to the file
/// it names. False when the folder does not exist, or the path names no
/// file of a folder ("", ".", "..", a trailing separator).
[[nodiscard]] bool place_of(const std::string& path, output_place& place);

}  // namespace quelbrook::records::detail
