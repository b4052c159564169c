//===- records/file_identity.cpp - Which file a path names ----------------===//
//
// A file is known by the system's numbers of its device and of the file on
// it (on POSIX the device and inode numbers, taken by stat(), which follows
// symbolic links; on Windows the volume serial number and the file index).
// An output that need not exist yet is known by its folder's numbers and its
// name in the folder.
//
#include "records/file_identity.h"

#include "records/in_buffer.h"
#include "records/run_context.h"
#include "records/system_calls.h"

#include <string>
#include <vector>

namespace quelbrook::records {
namespace {

using identity = detail::file_id;

bool identify(std::string_view path, identity& id) {
  std::string name;
  if (detail::file_name(path, name) != 0) return false;
  return detail::identify_file(name, id);
}

}  // namespace

void note_input(run_context& ctx, std::string_view path) {
  identity id;
  if (identify(path, id)) ctx.inputs.push_back(id);
}

bool names_an_input(const run_context& ctx, std::string_view path) {
  identity id;
  if (!identify(path, id)) return false;
  for (const identity& in : ctx.inputs) {
    if (in == id) return true;
  }
  return false;
}

bool same_file(std::string_view a, std::string_view b) {
  identity ia;
  identity ib;
  return identify(a, ia) && identify(b, ib) && ia == ib;
}

bool same_output_file(std::string_view a, std::string_view b) {
  std::string na;
  std::string nb;
  if (detail::file_name(a, na) != 0 || detail::file_name(b, nb) != 0) return false;
  detail::output_place pa;
  detail::output_place pb;
  if (detail::place_of(na, pa) && detail::place_of(nb, pb) && pa == pb) return true;
  // Two names of one file (hard links) are one output too.
  return same_file(a, b);
}

}  // namespace quelbrook::records
