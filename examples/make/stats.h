#pragma once

// Mean and population variance of `count` values.
double mean(const double* values, int count);
double variance(const double* values, int count);
