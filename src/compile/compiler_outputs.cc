#include "compile/compiler_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "util/text.h"

namespace rfpp {

namespace {

// The name after the last '/'.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<std::string> compiler_outputs(const std::string& source_name,
                                          const std::vector<std::string>& compiler_options) {
  std::vector<std::string> outputs = {source_name + ".o"};
  std::optional<std::string> named_output;
  bool compile_only = false;
  for (std::size_t i = 0; i < compiler_options.size(); ++i) {
    const std::string& option = compiler_options[i];
    if (option == "-c") {
      compile_only = true;
    } else if (option == "-o") {
      if (i + 1 < compiler_options.size()) named_output = compiler_options[++i];
    } else if (option.size() > 2 && option.compare(0, 2, "-o") == 0) {
      named_output = option.substr(2);
    }
  }
  if (named_output) {
    outputs.push_back(*named_output);
  } else if (compile_only) {
    std::string object(base_name(with_extension(source_name, ".cc")));
    object.replace(object.size() - 3, 3, ".o");
    outputs.push_back(object);
  }
  return outputs;
}

void remove_compiler_outputs(const std::string& source_name,
                             const std::vector<std::string>& compiler_options) {
  // The run's own files, as named and, where a name is a link, as linked to.
  std::vector<struct stat> own_files;
  for (const std::string& own : {with_extension(source_name, ".rf"),
                                 with_extension(source_name, ".cc"),
                                 with_extension(source_name, ".err")}) {
    struct stat info {};
    if (::lstat(own.c_str(), &info) == 0) own_files.push_back(info);
    if (::stat(own.c_str(), &info) == 0) own_files.push_back(info);
  }
  for (const std::string& output : compiler_outputs(source_name, compiler_options)) {
    // Only a regular file, or a link to one: never a directory, a device such
    // as /dev/null, a pipe or a socket.
    struct stat entry {};
    if (::lstat(output.c_str(), &entry) != 0) continue;
    struct stat target = entry;
    if (::stat(output.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) continue;
    bool own = false;
    for (const struct stat& file : own_files) {
      own = own || same_file(file, entry) || same_file(file, target);
    }
    if (!own) ::unlink(output.c_str());
  }
}

}  // namespace rfpp
