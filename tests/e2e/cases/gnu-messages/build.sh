#!/bin/sh
# Runs rfpp with --gnu-messages on every source as a build would, standard
# error captured in build.log; prints each run's status and how many bytes it
# wrote on standard output. Then Vim, headless, reads build.log with its
# default errorformat and lists what its quickfix list holds: file, line and
# column of each entry it takes for a location, and the kind its text names.
: > build.log
for source in open lit char comment brace twice rec nofile; do
  "$RFPP" --gnu-messages --translate-only $source > out 2>> build.log
  echo "$source: status $?, $(wc -c < out) bytes on standard output"
done
"$RFPP" --gnu-messages -compiler "$1" -fsyntax-only prog > out 2>> build.log
echo "prog: status $?, $(wc -c < out) bytes on standard output"
"$RFPP" --gnu-messages prog > out 2>> build.log
echo "no compiler: status $?, $(wc -c < out) bytes on standard output"
vim -Es -u NONE -i NONE -N -c 'set errorformat&' -c 'cfile build.log' \
  -c 'call writefile(map(filter(getqflist(), "v:val.valid"), "bufname(v:val.bufnr) . \":\" . v:val.lnum . \":\" . v:val.col . \": \" . matchstr(v:val.text, \"error\\\\|warning\\\\|note\")"), "quickfix")' \
  -c 'qa!'
cat quickfix
