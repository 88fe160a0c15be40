#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/file_reading.h"

namespace rfpp {

// The files of one run, each named once from the source name: "prog" gives
// prog.rf, prog.cc, prog.err and prog.o; "prog.rf" is read under that name,
// and the others are formed from the whole of it: prog.rf.cc, prog.rf.err,
// prog.rf.o.
struct RunFiles {
  std::string source;     // read
  std::string generated;  // written with the expansion
  std::string capture;    // the compiler's output
  std::string object;     // the object a compiler may write beside the source
};

RunFiles name_run_files(std::string_view source_name);

// The source file, opened and read under an exclusive advisory lock (flock)
// that is held until this object goes: a second run on the same source waits
// until the first has ended, so that the two never write, compile or remove
// each other's files. On a file system without locks the run goes on.
class LockedSource {
 public:
  explicit LockedSource(const std::string& path);
  ~LockedSource();
  LockedSource(const LockedSource&) = delete;
  LockedSource& operator=(const LockedSource&) = delete;

  FileText& file() { return file_; }

 private:
  int descriptor_ = -1;
  FileText file_;
};

// Removes `outputs`, the files the compiler was asked to write for a failed
// run, where they are regular files (or links to one), except the run's own
// source, generated file or capture file (compared as files, so another name
// for one of them is kept too): directories, devices such as /dev/null, pipes
// and sockets stay.
void remove_compiler_outputs(const RunFiles& files, const std::vector<std::string>& outputs);

// Creates or empties the file at `path`; false when that cannot be done.
bool empty_file(const std::string& path);

// The name the line directives give the source at `path`: the file a
// symbolic link leads to, or `path` itself.
std::string directive_file_name(const std::string& path);

}  // namespace rfpp
