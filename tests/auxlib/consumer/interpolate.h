// The shared object's interface: plain numbers, no type of the library.
#pragma once

/// BINFIND in the table of y = 2x + 1 at x = 1, 2, 3.
double qb_linear(double x);

/// The quadratic spline (SPLINE, MODE 2) through the same knots at x.
double qb_spline(double x);

/// BINFIND beyond the table, which ends the run: the exit status it carries.
int qb_status_beyond_table();
