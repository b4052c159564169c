//===- auxlib/spline.h - Spline fit and table search ----------------------===//
//
// SPLINE fits straight lines (MODE 1) or a quadratic spline with continuous
// slope (any other MODE) through NK knots and evaluates it at NE abscissae in
// the same call. On interval i, from XK(i) to XK(i+1), the fit is
// YK(i) + SLOPE(i) * d + CURV(i) * d * d with d = x - XK(i); the first interval
// of the quadratic spline is the straight line of the first chord. An abscissa
// equal to a knot takes the interval that begins there (the last knot takes
// the last interval); abscissae outside the knots are extrapolated with the
// first or last interval. The knot abscissae must increase strictly and a
// table's abscissae must increase; neither is checked.
//
// BINFIND finds the interval of a table that holds an abscissa by bisection
// and interpolates linearly.
//
#pragma once

#include "records/run_context.h"
#include "records/source_site.h"

#include <span>

namespace quelbrook::auxlib {

/// Fits the knots XK, YK (1 to NK) and sets YE(k) to the fit at XE(k) for k
/// from 1 to NE; XK and YK must hold NK values when NK is 1 to 1024, XE and YE
/// NE values. Problems give a message and the routine goes on: NK below 2
/// gives "Cannot fit spline to one point" (with NK 1 every YE(k) is YK(1); with
/// NK 0 or less YE is left as it was), NK above 1024 "Too many points to fit
/// spline" (YE left as it was), and each XE(k) outside XK(1) to XK(NK) "Spline
/// eval data out of range" (the value is extrapolated).
void SPLINE(records::run_context& ctx, std::span<const double> XK, std::span<const double> YK,
            int NK, std::span<const double> XE, std::span<double> YE, int NE, int MODE,
            quelbrook::source_site caller = quelbrook::source_site::current());

/// The ordinate at XVAL, interpolated linearly in the table XTAB, YTAB (1 to
/// NTAB); an exact hit of a table abscissa returns its ordinate. XVAL outside
/// XTAB(1) to XTAB(NTAB), or NTAB below 1, ends the run through ERRORDBL with
/// "Value out of range in BINFIND" and XVAL.
[[nodiscard]] double BINFIND(records::run_context& ctx, double XVAL, std::span<const double> XTAB,
                             std::span<const double> YTAB, int NTAB,
                             quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib
