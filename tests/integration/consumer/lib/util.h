/*
 * Declares two functions returning int, so callers compile without seeing their definitions.
 */
#pragma once
int lib_area(int width, int height);
int lib_plain();
