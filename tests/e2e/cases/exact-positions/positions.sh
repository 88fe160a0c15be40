#!/bin/sh
# For each source: the position of the first error as rfpp names it, and as
# the compiler names it itself in a file with line directives; "same" when
# they agree.
for source in w tabs wide; do
  plain=$("$RFPP" -compiler "$1" -fsyntax-only $source | grep -o "^$source\.rf:[0-9]*:[0-9]*:" | head -n 1)
  directed=$("$RFPP" --line-directives -compiler "$1" -fsyntax-only $source | grep -o "^$source\.rf:[0-9]*:[0-9]*:" | head -n 1)
  if [ -n "$plain" ] && [ "$plain" = "$directed" ]; then echo "$source same"; else echo "$source: $plain / $directed"; fi
done
