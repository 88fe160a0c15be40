/*
 * Reads the program's arguments into a CommandLine and holds the help and version texts.
 * read_command_line settles a lone --help or --version first, then walks the words before the
 * last: take_own_option claims rfpp's own flags, and what it refuses goes to the compiler.
 * asks_for_gnu_messages walks the same words separately, so that the form of messages is known
 * even when reading fails. Both walks must agree on which words are options.
 */
#include "driver/command_line.h"

#include "source/messages.h"

namespace rfpp {

namespace {

// Sets the flag of one of rfpp's own options; false for any other word.
bool take_own_option(CommandLine& command_line, const std::string& word) {
  // Whole words only: "--translate-only=1" matches nothing here and so becomes a compiler option.
  if (word == "--translate-only") {
    command_line.translate_only = true;
  } else if (word == "--line-directives") {
    command_line.line_directives = true;
  } else if (word == "--cxx-functions") {
    command_line.cxx_functions = true;
  } else if (word == "--gnu-messages") {
    command_line.gnu_messages = true;
  } else if (word == "--language-server") {
    command_line.language_server = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

Result<CommandLine> read_command_line(const std::vector<std::string>& arguments) {
  // Must come before arguments.size() - 1 below, which would wrap round for an empty list.
  if (arguments.empty()) {
    return usage_failure();
  }
  CommandLine command_line;
  // Beside other words, --help is no option of rfpp and is passed on like any unknown word; the
  // same holds for --version.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    command_line.request = Request::help;
    return command_line;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    command_line.request = Request::version;
    return command_line;
  }
  // Kept apart from compiler_name, so that an empty word after "-compiler" still counts as given.
  bool compiler_given = false;
  const std::size_t last = arguments.size() - 1;
  // The last word is never tested as an option. For "-compiler g++ -O2 --gnu-messages prog", last
  // is 4: g++ becomes the compiler and is skipped, -O2 goes to the compiler's options,
  // --gnu-messages sets its flag, and prog is the source.
  for (std::size_t i = 0; i < last; ++i) {
    if (arguments[i] == "-compiler") {
      // The next word is the compiler, whatever it is, even the last one.
      compiler_given = true;
      // i + 1 is at most last, so it is in range. A second "-compiler" replaces the first.
      command_line.compiler_name = arguments[i + 1];
      ++i;
    } else if (!take_own_option(command_line, arguments[i])) {
      command_line.compiler_options.push_back(arguments[i]);
    }
  }
  command_line.source_name = arguments[last];
  // The language server takes no other word (main starts it when it stands
  // alone).
  if (command_line.language_server) return usage_failure();
  if (!compiler_given && !command_line.translate_only) {
    return missing_compiler_failure();
  }
  return command_line;
}

bool asks_for_gnu_messages(const std::vector<std::string>& arguments) {
  // Written as i + 1 < size so that an empty list needs no test of its own.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-compiler") {
      // Skips the compiler's name as read_command_line does: in "-compiler --gnu-messages prog"
      // the second word is a name, not a request.
      ++i;
    } else if (arguments[i] == "--gnu-messages") {
      return true;
    }
  }
  return false;
}

std::string help_text() {
  // Adjacent literals are joined into one string, so each line carries its own "\n". An option
  // added to take_own_option needs its entry here too.
  return "usage: rfpp -compiler <compiler> [options] <src>\n"
         "       rfpp --translate-only [--line-directives] [--cxx-functions] [--gnu-messages] <src>\n"
         "       rfpp --language-server\n"
         "       rfpp --help | --version\n"
         "\n"
         "Translates <src>.rf (or <src> when it ends in .rf), C++ with refinements, into\n"
         "plain C++ in <src>.cc, runs <compiler> <src>.cc [options] through /bin/sh, and\n"
         "prints the compiler's diagnostics against the lines of the .rf file.\n"
         "\n"
         "Options of rfpp itself (anywhere before <src>; never handed to the compiler):\n"
         "  -compiler <compiler>  the compiler command, e.g. g++ or \"ccache g++\"\n"
         "  --translate-only      write <src>.cc and stop: no compiler, no <src>.err\n"
         "  --line-directives     #line directives in <src>.cc, so that compilers and\n"
         "                        debuggers name the .rf file's lines and columns\n"
         "  --cxx-functions       a '{' after ')' and qualifiers or '-> type' opens a\n"
         "                        function body, closed by its own '}': member\n"
         "                        functions, functions in namespaces, lambdas outside\n"
         "                        functions each have their own refinements;\n"
         "                        names after '.', '->' or '::' are no uses\n"
         "  --gnu-messages        rfpp's own messages as compilers print theirs,\n"
         "                        <file>:<line>:<column>: error: <text>, and everything\n"
         "                        on standard error (standard output stays empty)\n"
         "  --language-server     as the only argument: a language server for editors\n"
         "                        (the Language Server Protocol on standard input and\n"
         "                        output) that knows refinements\n"
         "  --help, --version     as the only argument: this text, or the version\n"
         "Every other word goes to the compiler unchanged.\n"
         "\n"
         "Files a run leaves:\n"
         "  <src>.cc    the generated C++, replaced only when written completely\n"
         "  <src>.err   everything the compiler printed\n"
         "  objects     the compiler's output; removed when the run fails\n"
         "\n"
         "Exit status: 0 when every step ran and the compiler printed nothing; 1 for a\n"
         "malformed command line or source, a file that cannot be read or written, or\n"
         "any compiler output (warnings included) or failure.\n";
}

// Starting from a std::string makes each + join strings; two plain literals cannot be added.
std::string version_text() { return std::string("rfpp ") + RFPP_VERSION + "\n"; }

}  // namespace rfpp
