#pragma once

namespace rfpp {

// Scans source_text into source_lines, source_mask (sized, all zero) and
// refinements (empty) as examining every character one at a time would: it
// lists the lines in one pass, then looks at 64 characters at a time and
// stops only at those that can change the scan. Returns false, leaving the
// tables partly filled, for a source it leaves to the one-by-one scan: one
// that fails to scan, one with a '}' that closes no brace, or a definition's
// name holding a brace.
bool scan_in_blocks();

}  // namespace rfpp
