/*
 * The quoted include looks beside this file first, where util.h declares lib_plain.
 */
#include "util.h"
int lib_plain() { return 1; }
