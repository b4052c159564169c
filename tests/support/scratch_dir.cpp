//===- tests/support/scratch_dir.cpp - A scratch directory per test -------===//

#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quelbrook::testing {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_FALSE(out.fail()) << "cannot write " << file;
}

scratch_dir::scratch_dir() {
  std::string name = (std::filesystem::temp_directory_path() / "qb-test-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + name);
  }
  dir_ = name;
}

scratch_dir::~scratch_dir() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept the files of the failed test in %s\n", dir_.c_str());
    return;
  }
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
