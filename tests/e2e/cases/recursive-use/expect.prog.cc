// After the run, prog.cc must hold just this one word.
earlier
