/*
 * One pass over the options notes the last named output and whether -c occurs; the choice waits
 * until the end, since an -o after -c still wins.
 */
#include "compile/compiler_outputs.h"

#include <optional>
#include <string_view>

namespace rfpp {

namespace {

// The name after the last '/'.
std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> compiler_outputs(const std::string& object_file, const std::string& generated_file,
                                          const std::vector<std::string>& compiler_options) {
  std::vector<std::string> outputs = {object_file};
  std::optional<std::string> named_output;
  bool compile_only = false;
  for (std::size_t i = 0; i < compiler_options.size(); ++i) {
    const std::string& option = compiler_options[i];
    if (option == "-c") {
      compile_only = true;
    } else if (option == "-o") {
      // Stepping over the file name keeps it from being read as an option.
      if (i + 1 < compiler_options.size()) named_output = compiler_options[++i];
    } else if (option.size() > 2 && option.compare(0, 2, "-o") == 0) {
      named_output = option.substr(2);
    }
  }
  if (named_output) {
    outputs.push_back(*named_output);
  } else if (compile_only) {
    std::string object(base_name(generated_file));
    // With out/prog.cc, prog.cc has 7 characters, so position 4 onward is replaced, giving prog.o;
    // under 3 characters the position would wrap and replace would throw.
    object.replace(object.size() - 3, 3, ".o");
    outputs.push_back(object);
  }
  return outputs;
}

}  // namespace rfpp
