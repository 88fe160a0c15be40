/*
 * Finds the command that checks a source's translation, and turns what the compiler prints into
 * problems. compile_command_for() searches the folders from the source's upwards for a compilation
 * database; entry_for() picks the entry whose generated file names the source in its first #line
 * directive, and checking_command() makes a syntax check of that entry's command. Without such an
 * entry a fallback command serves. compiler_problems() works on the output of a finished check and
 * places the messages about the source in the scanned text.
 */
#include "server/compile_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "compile/positions.h"

namespace rfpp {

namespace fs = std::filesystem;

namespace {

std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }

// The name a "#line 1" directive at the start of `text` gives, its escapes
// undone; nothing without one.
std::optional<std::string> first_directive_name(std::string_view text) {
  constexpr std::string_view opening = "#line 1 \"";
  if (text.substr(0, opening.size()) != opening) return std::nullopt;
  std::string name;
  for (std::size_t at = opening.size(); at < text.size() && text[at] != '\n'; ++at) {
    if (text[at] == '"') return name;
    if (text[at] != '\\' || at + 1 >= text.size()) {
      name += text[at];
    } else if (text[at + 1] >= '0' && text[at + 1] <= '7') {
      // Up to three octal digits make one byte: \303 goes 3, 24, 195. The loop leaves at on the
      // last digit, and the outer loop steps past it.
      int value = 0;
      std::size_t digits = 0;
      for (; digits < 3 && at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '7'; ++digits, ++at) {
        value = value * 8 + (text[at + 1] - '0');
      }
      name += static_cast<char>(value);
    } else {
      name += text[++at];
    }
  }
  // The line or the text ended before the closing quote, so the name may be cut short and is not
  // used.
  return std::nullopt;
}

// The most bytes of a compile database read.
constexpr std::size_t database_limit = std::size_t{64} << 20;

bool same_file(const Workspace& workspace, const fs::path& a, const fs::path& b) {
  // Resolved paths are compared, so that a link and its target count as one file.
  return workspace.real_path(a.string()) == workspace.real_path(b.string());
}

// The entry of the compilation database at `database` whose file is a
// translation of `source`, as a check.
std::optional<CompileCommand> entry_for(const Workspace& workspace, const std::string& database_text,
                                        const std::string& source) {
  // The false turns exceptions off: text that is not JSON gives a discarded value, which is not an
  // array.
  const nlohmann::json entries = nlohmann::json::parse(database_text, nullptr, false);
  if (!entries.is_array()) return std::nullopt;
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string() || !entry.contains("directory") ||
        !entry["directory"].is_string()) {
      continue;
    }
    const fs::path directory = entry["directory"].get<std::string>();
    const std::string entry_file = entry["file"].get<std::string>();
    // An absolute entry_file replaces the directory here; a relative one is joined to it.
    const fs::path generated = directory / entry_file;
    const std::optional<std::string> named =
        first_directive_name(workspace.read(generated.string(), 4096).value_or(""));
    // A generated file that cannot be read counts as empty, so its entry is passed over too.
    if (!named) continue;
    const fs::path name = *named;
    // A relative name is tried from the entry's directory, then from the generated file's folder.
    // With directory /p/build, file gen/a.cc and the name ../a.x, that is /p/a.x and then
    // /p/build/a.x.
    if (!(name.is_absolute() ? same_file(workspace, name, source)
                             : same_file(workspace, directory / name, source) ||
                                   same_file(workspace, generated.parent_path() / name, source))) {
      continue;
    }
    std::vector<std::string> arguments;
    // These are separate words already; only a command, which is one shell line, needs splitting.
    if (entry.contains("arguments") && entry["arguments"].is_array()) {
      for (const nlohmann::json& word : entry["arguments"]) {
        if (word.is_string()) arguments.push_back(word.get<std::string>());
      }
    } else if (entry.contains("command") && entry["command"].is_string()) {
      arguments = split_command(entry["command"].get<std::string>());
    }
    // checking_command() takes the first word unasked, so an empty list must not reach it.
    if (arguments.empty()) continue;
    CompileCommand command = checking_command(workspace, std::move(arguments), directory.string(), entry_file, source);
    command.entry_file = fs::absolute(generated).lexically_normal().string();
    return command;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> split_command(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && at + 1 < command.size()) {
      word += command[++at];
    } else if (c == '\'') {
      // Nothing is escaped between single quotes. Without a closing quote the rest of the command
      // belongs to the word, and at goes to the end to stop the loop.
      const std::size_t end = command.find('\'', at + 1);
      word += command.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
      at = end == std::string_view::npos ? command.size() : end;
    } else if (c == '"') {
      for (++at; at < command.size() && command[at] != '"'; ++at) {
        // Between double quotes a backslash escapes only these four characters: before a $ it
        // goes, before an n it stays.
        if (command[at] == '\\' && at + 1 < command.size() &&
            std::string_view("\"\\$`").find(command[at + 1]) != std::string_view::npos) {
          ++at;
        }
        word += command[at];
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

CompileCommand checking_command(const Workspace& workspace, std::vector<std::string> arguments,
                                const std::string& directory, const std::string& entry_file,
                                const std::string& source) {
  CompileCommand command;
  command.directory = directory;
  // Options that write files, with the word after them when they take one.
  static const char* const with_value[] = {"-o", "-MF", "-MT", "-MQ", "-MJ"};
  static const char* const alone[] = {"-c", "-MD", "-MMD"};
  const std::vector<std::string> options(arguments.begin() + 1, arguments.end());
  command.arguments.push_back(arguments.front());
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& word = options[i];
    if (std::find(std::begin(with_value), std::end(with_value), word) != std::end(with_value)) {
      // The option's value goes with it, or it would be left behind as an input file.
      ++i;
      continue;
    }
    if (std::find(std::begin(alone), std::end(alone), word) != std::end(alone)) continue;
    // The generated file is taken out under any spelling that resolves to it, not just the entry's
    // own, so that it is not checked beside the file that gets the last argument.
    if (word == entry_file || same_file(workspace, fs::path(directory) / word, fs::path(directory) / entry_file)) {
      continue;
    }
    command.arguments.push_back(word);
  }
  command.unit = compiler_column_unit(arguments.front(), options);
  // Quoted includes that lie next to the source or the generated file are found even if the file
  // checked is in another folder. The source's folder is searched first of the two.
  for (const std::string& folder : {folder_of(source), folder_of((fs::path(directory) / entry_file).string())}) {
    command.arguments.push_back("-iquote");
    command.arguments.push_back(folder);
  }
  command.arguments.push_back("-fsyntax-only");
  // The last argument is left empty and its index kept: it is the place for the path of the file
  // to check.
  command.file_argument = command.arguments.size();
  command.arguments.emplace_back();
  return command;
}

CompileCommand compile_command_for(const Workspace& workspace, const std::string& source,
                                   const std::vector<std::string>& fallback) {
  std::string refused;
  // For /p/src/a.x the order is /p/src, /p/src/build, /p, /p/build, / and /build, so the nearest
  // database with an entry wins.
  for (fs::path folder = fs::path(source).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    for (const fs::path& database : {folder / "compile_commands.json", folder / "build" / "compile_commands.json"}) {
      const std::optional<std::string> text = workspace.read(database.string(), database_limit);
      if (!text) continue;
      // Its commands are run: one that another user may have put there (in
      // a shared temporary folder, say) is not.
      if (const std::optional<std::string> why = workspace.foreign(database.string())) {
        // The first refusal is kept, the one nearest to the source. It goes out only with the
        // fallback command: an entry found further up is returned without it.
        if (refused.empty()) refused = "rfpp: " + database.string() + " is not used: " + *why;
        continue;
      }
      // A database without an entry for the source does not end the search.
      if (std::optional<CompileCommand> found = entry_for(workspace, *text, source)) return *found;
    }
    // The root is its own parent, so without this the loop would not end.
    if (folder == folder.root_path()) break;
  }
  CompileCommand command;
  command.refused = std::move(refused);
  command.directory = folder_of(source);
  command.arguments = fallback.empty() ? std::vector<std::string>{"c++"} : fallback;
  command.unit = compiler_column_unit(command.arguments.front(),
                                      std::vector<std::string>(command.arguments.begin() + 1, command.arguments.end()));
  command.arguments.push_back("-fsyntax-only");
  // The folder of the source is searched for includes, as no entry says where they are.
  command.arguments.push_back("-I");
  command.arguments.push_back(command.directory);
  command.file_argument = command.arguments.size();
  command.arguments.emplace_back();
  return command;
}

std::vector<Problem> compiler_problems(std::string_view coloured, bool failed, const std::string& source,
                                       std::string_view scanned_text, ColumnUnit unit) {
  // Colours that a compiler was told to print (-fdiagnostics-color=always,
  // as CMake's CMAKE_COLOR_DIAGNOSTICS asks) go: ESC '[' ... letter.
  std::string plain;
  plain.reserve(coloured.size());
  for (std::size_t at = 0; at < coloured.size(); ++at) {
    // Left in, these bytes would stand before the file name and the prefix test below would miss
    // the line. The loop's own step passes the closing letter.
    if (coloured[at] == '\x1b' && at + 1 < coloured.size() && coloured[at + 1] == '[') {
      at += 2;
      while (at < coloured.size() &&
             !((coloured[at] >= 'A' && coloured[at] <= 'Z') || (coloured[at] >= 'a' && coloured[at] <= 'z')))
        ++at;
      continue;
    }
    plain += coloured[at];
  }
  std::string_view output = plain;
  std::vector<Problem> problems;
  // The offsets where the scanned text's lines begin, made on demand.
  std::vector<std::size_t> line_begins{0};
  for (std::size_t at = scanned_text.find('\n'); at != std::string_view::npos; at = scanned_text.find('\n', at + 1)) {
    line_begins.push_back(at + 1);
  }
  const std::string prefix = source + ':';
  std::string_view first_line;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    // Kept for a check that fails without a message about the source: it is then the only thing to
    // show.
    if (first_line.empty()) first_line = line;
    // Messages placed in other files are passed over, and so are the excerpts printed under a
    // message.
    if (line.substr(0, prefix.size()) != prefix) continue;
    // "<line>:<column>: <kind>: <text>"
    std::string_view rest = line.substr(prefix.size());
    std::size_t number_end = 0;
    const auto number = [&](std::string_view text) {
      std::size_t value = 0;
      number_end = 0;
      // The bound keeps value from overflowing. Of 12345678901 nine digits are read, no colon
      // follows them, and the line is then skipped.
      while (number_end < text.size() && text[number_end] >= '0' && text[number_end] <= '9' && value < 100000000) {
        value = value * 10 + static_cast<std::size_t>(text[number_end++] - '0');
      }
      return value;
    };
    const std::size_t line_number = number(rest);
    if (number_end == 0 || rest.substr(number_end, 1) != ":") continue;
    rest.remove_prefix(number_end + 1);
    std::size_t column = number(rest);
    // A message may have no column: after "12:" in "12: error: x" no digit follows, so the problem
    // is put at column 1.
    if (number_end > 0 && rest.substr(number_end, 1) == ":") {
      rest.remove_prefix(number_end + 1);
    } else {
      column = 1;
    }
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    Problem::Severity severity = Problem::Severity::error;
    if (rest.substr(0, 9) == "warning: ") {
      severity = Problem::Severity::warning;
      rest.remove_prefix(9);
    } else if (rest.substr(0, 7) == "error: ") {
      rest.remove_prefix(7);
    } else if (rest.substr(0, 13) == "fatal error: ") {
      rest.remove_prefix(13);
    } else {
      continue;  // notes, and whatever else
    }
    // A line number outside the text is brought to its first or last line: with 3 lines, 0 gives
    // index 0 and 9 gives index 2.
    const std::size_t index = std::min(std::max<std::size_t>(line_number, 1), line_begins.size()) - 1;
    const std::size_t begin = line_begins[index];
    // The newline is left out, so the column is sought within this line alone.
    const std::size_t line_end = index + 1 < line_begins.size() ? line_begins[index + 1] - 1 : scanned_text.size();
    const std::size_t at = begin + offset_of_column(scanned_text.substr(begin, line_end - begin), column, unit);
    // A body expanded at several uses repeats its diagnostics: each is said
    // once.
    const bool repeated = std::any_of(problems.begin(), problems.end(), [&](const Problem& p) {
      return p.begin == at && p.severity == severity && p.message == rest;
    });
    if (!repeated) problems.push_back({severity, at, problem_end(scanned_text, at), std::string(rest), {}, 0, {}});
  }
  // A failed check must not look like one without problems, say when the compiler itself could not
  // run. Its first line of output then becomes one error at the start of the text.
  if (problems.empty() && failed && !first_line.empty()) {
    problems.push_back({Problem::Severity::error, 0, 0, "the check failed: " + std::string(first_line), {}, 0, {}});
  }
  return problems;
}

}  // namespace rfpp
