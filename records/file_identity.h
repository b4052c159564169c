//===- records/file_identity.h - Which file a path names ------------------===//
//
// A run reads its inputs from the files as they were: no output may replace
// one of them, however its path is spelled. The inputs of a run are noted in
// its context as the run learns their paths; an output's path is then checked
// against them before the output is opened. Files are the same when they are
// the same file of the same device (links and other spellings included). Two
// outputs are the same when they name one file, whether it exists yet or not.
//
#pragma once

#include <string_view>

namespace quelbrook::records {

class run_context;

/// Notes the file that `path` names (trailing blanks dropped) as an input of
/// the run. A path that names no file is not noted.
void note_input(run_context& ctx, std::string_view path);
/// True when `path` names an existing file that is one of the run's inputs
/// noted.
[[nodiscard]] bool names_an_input(const run_context& ctx, std::string_view path);
/// True when both paths name the same existing file.
[[nodiscard]] bool same_file(std::string_view a, std::string_view b);
/// True when both paths (trailing blanks dropped) name one output, however
/// they are spelled and whether its file exists yet or not: the same name in
/// the same folder (the folder known by its identity, a link to a file
/// followed to the file), or the same existing file.
[[nodiscard]] bool same_output_file(std::string_view a, std::string_view b);

}  // namespace quelbrook::records
