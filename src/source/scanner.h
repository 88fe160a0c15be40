#pragma once

#include <string>

#include "driver/stage_result.h"

namespace rfpp {

// Reads <source_name>.rf into the source model. Fails when the file cannot be
// opened, and on malformed source: a function body that closes inside a
// definition, or end of file inside a comment, a literal or a function body.
StageResult scan_source(const std::string& source_name);

// The same for a source held in memory: replaces the source model with the
// scan of `text`.
StageResult scan_text(std::string text);

// scan_text examining every character one at a time, instead of stopping only
// at the characters that can change the scan. It gives the same model and the
// same messages, more slowly; it is the reference the fast path is tested
// against, and the path taken by the sources the fast one leaves to it.
StageResult scan_text_one_by_one(std::string text);

}  // namespace rfpp
