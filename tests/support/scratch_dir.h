//===- tests/support/scratch_dir.h - A scratch directory per test ---------===//
//
// A fresh empty directory under the system's temporary directory for the
// files one test reads and writes. It goes, with everything in it, when the
// test ends; the directory of a failed test is kept for a look, and its path
// printed on standard error.
//
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::testing {

/// The whole content of a file; "" when it cannot be read.
std::string slurp(const std::filesystem::path& file);

/// Writes `bytes` to a file, replacing what it held; fails the test when it cannot.
void write_file(const std::filesystem::path& file, std::string_view bytes);

/// The directory itself, made when constructed and removed when destroyed.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return dir_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view leaf) const { return dir_ / leaf; }
  /// Names of the entries of the directory, sorted.
  [[nodiscard]] std::vector<std::string> entries() const;

 private:
  std::filesystem::path dir_;
};

/// A fixture whose tests each get a scratch directory, `dir_`, with
/// shorthands for the files in it.
class scratch_test : public ::testing::Test {
 protected:
  /// The path of `leaf` in the directory.
  [[nodiscard]] std::string path(std::string_view leaf) const { return (dir_ / leaf).string(); }
  /// Writes `bytes` to `leaf` in the directory; returns its path.
  std::string put(std::string_view leaf, std::string_view bytes) const;
  [[nodiscard]] std::vector<std::string> entries() const { return dir_.entries(); }
  static std::string slurp(const std::filesystem::path& file) { return testing::slurp(file); }

  scratch_dir dir_;
};

}  // namespace quelbrook::testing
