#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "source/source_model.h"

namespace rfpp {

// The generated file while it is written: characters collect in `staged`,
// which goes to `descriptor` whenever it is full; a text too long for it goes
// straight through. With no descriptor (-1) all that is sent collects in
// `buffer`.
struct OutputFile {
  int descriptor = -1;
  std::string buffer;
  int error = 0;  // errno of the first failed write, 0 while all went well
  // Without a descriptor: the most the buffer may hold; more is an error (EFBIG).
  std::size_t memory_limit = static_cast<std::size_t>(-1);
  std::vector<char> staged;  // made when first needed
  std::size_t staged_size = 0;
};

// Entry k: the source line (from 0) of the first character of the generated
// file's line k (from 0), counting only characters written through emit_char.
inline std::vector<Index> line_map;
inline int last_emitted_char = 0;
inline OutputFile output_file;

// Empties the map to its preset state, before a file is written: entry 0,
// source line 0, stands for the first output line.
void reset_line_map();

// Writes `c`, copied from source line `source_line`, to the generated file.
// The character after a newline opens a map entry with its source line.
void emit_char(Index source_line, char c);

// Writes `text`, copied from the source: its first character stands on line
// `first_line` and its last on line `last_line`. Each newline in it moves on
// to the next source line, as writing the characters one by one through
// emit_char with their own lines would.
void emit_source_text(Index first_line, Index last_line, std::string_view text);

// Writes `text` to the generated file unseen by the map.
void emit_unmapped(std::string_view text);

// Writes the marker that stands before the body of a refinement: " /* name */ ",
// unseen by the map.
void emit_marker(std::string_view name);

// Sends the characters staged so far: to the descriptor, or to the buffer.
void flush_output();

// The source line (from 1) that the generated file's line `n` (from 1) came
// from; numbers below 1 give the first entry's line, numbers past the last
// entry give the last entry's.
Index map_output_line(Index n);

}  // namespace rfpp
