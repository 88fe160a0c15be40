#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/document_analysis.h"
#include "server/workspace.h"
#include "util/display_columns.h"

namespace rfpp {

// How a saved .rf document's C++ is checked: a compiler command run with
// -fsyntax-only on a translation with line directives, in a folder.
struct CompileCommand {
  std::string directory;
  // The command's words; the word at `file_argument` is replaced by the
  // name of the file that holds the translation.
  std::vector<std::string> arguments;
  std::size_t file_argument = 0;
  ColumnUnit unit;
  // The entry's file (absolute), the translation the build makes; empty
  // for a command made without an entry.
  std::string entry_file;
  // Why a compile database that was found was not used (it may have been
  // put there by someone else: its commands are not run); empty otherwise.
  std::string refused;
};

// Which check of which document, of which of its texts: given with a check
// and returned with its result, so that a result about a text since changed
// is known as such and its columns are counted as its compiler counts them.
struct CheckTicket {
  std::string uri;
  std::uint64_t check = 0;
  std::uint64_t changes = 0;
  ColumnUnit unit;
  std::string note;  // what the check says besides the compiler's output
};

// A compiler check that a save asks for: the command, and the translation
// to put in the file it checks.
struct CheckRequest {
  CheckTicket ticket;
  CompileCommand command;
  std::string translation;
};

// What a check printed (standard output and error), and whether it failed.
struct CheckResult {
  CheckTicket ticket;
  std::string output;
  bool failed = false;
};

// The words of a command line as a POSIX shell splits them, without
// expansions: blanks separate words, quotes and backslashes quote.
std::vector<std::string> split_command(std::string_view command);

// The command that checks the .rf file at the absolute path `source`: the
// entry of a compile_commands.json (in the source's folder or one above it,
// or in a build/ folder there) whose file begins with a #line 1 directive
// naming the source, turned into a check; else `fallback` (the words of a
// compiler command, "c++" when empty) with the source's folder as include
// folder. A database that may have been put there by someone else (see
// Workspace::foreign) is not used, and the command says why (`refused`).
CompileCommand compile_command_for(const Workspace& workspace, const std::string& source,
                                   const std::vector<std::string>& fallback);

// An entry's words turned into a check of `file`: no output (-o, -c and the
// dependency files' options go), -fsyntax-only, and the folders of the
// source and of the entry's file searched for quoted includes.
CompileCommand checking_command(const Workspace& workspace, std::vector<std::string> arguments,
                                const std::string& directory, const std::string& entry_file, const std::string& source);

// The problems the compiler reported at lines of the source (named
// `source` in the line directives): "<source>:<line>:<column>: error: ..."
// and warnings; notes and other files' lines are left out. When the check
// failed and named no line, its first line as an error at the start.
std::vector<Problem> compiler_problems(std::string_view output, bool failed, const std::string& source,
                                       std::string_view scanned_text, ColumnUnit unit);

}  // namespace rfpp
