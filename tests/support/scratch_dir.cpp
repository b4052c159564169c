//===- tests/support/scratch_dir.cpp - A scratch directory per test -------===//

#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace quelbrook::testing {

// Gives a test a directory of its own and the means to fill and read files in it. The constructor
// makes the directory under a random name, write_file and put fill it, slurp and entries read it
// back, and the destructor removes it unless the test has failed by then.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only at that point still sets the state
  // checked next.
  out.close();
  EXPECT_FALSE(out.fail()) << "cannot write " << file;
}

scratch_dir::scratch_dir() {
  // A name of its own: tests of several processes run at once.
  static std::mt19937_64 gen{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::array<char, 16> digits{};
    // The shift leaves 36 bits, at most 7 digits in base 36, so the 16 characters always suffice.
    const auto made = std::to_chars(digits.data(), digits.data() + digits.size(), gen() >> 28, 36);
    const std::filesystem::path dir = base / ("qb-test-" + std::string(digits.data(), made.ptr));
    std::error_code ec;
    // False without an error means that the directory exists already: another name is tried, and
    // only a real error throws.
    if (std::filesystem::create_directory(dir, ec)) {
      dir_ = dir;
      return;
    }
    if (ec) throw std::system_error(ec, "cannot make " + dir.string());
  }
  throw std::system_error(std::make_error_code(std::errc::file_exists),
                          "cannot make a directory in " + base.string());
}

scratch_dir::~scratch_dir() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept the files of the failed test in %s\n", dir_.string().c_str());
    return;
  }
  // With an error code the removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> scratch_dir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string scratch_test::put(std::string_view leaf, std::string_view bytes) const {
  std::string p = path(leaf);
  write_file(p, bytes);
  return p;
}

}  // namespace quelbrook::testing
