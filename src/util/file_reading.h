#pragma once

#include <string>

namespace rfpp {

// A file read whole: whether it could be opened, whether it was read to its
// end without error, and the characters read.
struct FileText {
  bool opened = false;
  bool complete = false;
  std::string text;
};

FileText read_file(const std::string& path);

}  // namespace rfpp
