#pragma once

#include <string>
#include <vector>

namespace rfpp {

// The files the compiler may have been asked to write for a run, which a
// failed run removes so that no build tool takes them for up to date:
// `object_file` (<src>.o); the file of the last "-o FILE" or "-oFILE" among
// the options; and with "-c" and no "-o", the object the compiler writes in
// the current directory, the base name of `generated_file` (which ends in
// ".cc") with ".cc" replaced by ".o".
std::vector<std::string> compiler_outputs(const std::string& object_file, const std::string& generated_file,
                                          const std::vector<std::string>& compiler_options);

}  // namespace rfpp
