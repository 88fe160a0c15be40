// After the run, prog.rf.cc must hold exactly this one declaration.
int x;
