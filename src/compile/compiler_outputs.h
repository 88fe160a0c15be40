#pragma once

#include <string>
#include <vector>

namespace rfpp {

// The files the compiler may have been asked to write for a run, which a
// failed run removes so that no build tool takes them for up to date:
// <src>.o; the file of the last "-o FILE" or "-oFILE" among the options; and
// with "-c" and no "-o", the object the compiler writes in the current
// directory, the generated file's base name with ".cc" replaced by ".o".
std::vector<std::string> compiler_outputs(const std::string& source_name,
                                          const std::vector<std::string>& compiler_options);

// Removes the compiler outputs of a failed run that are regular files (or
// links to one), except the run's own source, generated file or capture file
// (compared as files, so another name for one of them is kept too):
// directories, devices such as /dev/null, pipes and sockets stay.
void remove_compiler_outputs(const std::string& source_name,
                             const std::vector<std::string>& compiler_options);

}  // namespace rfpp
