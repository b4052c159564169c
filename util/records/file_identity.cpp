//===- util/records/file_identity.cpp - Which file a path names -----------===//
//
// A file is known by its device and inode numbers, taken with stat(), which
// follows symbolic links.
//
#include "util/records/file_identity.h"

#include "util/records/in_buffer.h"

#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>

namespace quelbrook::records {
namespace {

using identity = std::pair<dev_t, ino_t>;

std::vector<identity>& inputs() {
  static std::vector<identity> noted;
  return noted;
}

bool identify(std::string_view path, identity& id) {
  std::string name;
  if (detail::file_name(path, name) != 0) return false;
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

}  // namespace

void note_input(std::string_view path) {
  identity id;
  if (identify(path, id)) inputs().push_back(id);
}

void forget_inputs() noexcept { inputs().clear(); }

bool names_an_input(std::string_view path) {
  identity id;
  if (!identify(path, id)) return false;
  for (const identity& in : inputs()) {
    if (in == id) return true;
  }
  return false;
}

bool same_file(std::string_view a, std::string_view b) {
  identity ia;
  identity ib;
  return identify(a, ia) && identify(b, ib) && ia == ib;
}

}  // namespace quelbrook::records
