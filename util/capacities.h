//===- util/capacities.h - Fixed capacities and field widths --------------===//
//
// Every limit of a run is a fixed capacity, and every text a field of fixed
// width. They are named here once; code never writes a bare 32 or 24.
//
#pragma once

namespace quelbrook {

inline constexpr int MXCASE = 6;      ///< cases: the reference case and up to five impact cases
inline constexpr int MXRSV = 7;       ///< reservoirs of the reservoir table
inline constexpr int MXACCT = 32;     ///< accounting points
inline constexpr int MXGAGE = 16;     ///< gage slots per accounting point
inline constexpr int MXYEAR = 128;    ///< accounting years (year extent of VOLM)
inline constexpr int MXHYD = 256;     ///< hydrograph series per file
inline constexpr int MXTERM = 50;     ///< terms (matched gage slots) per case
inline constexpr int MXKNOT = 1024;   ///< spline knots
inline constexpr int NSUMACCT = 23;   ///< accounting points of the report's summed block
inline constexpr int NSTEPYEAR = 24;  ///< step records per accounting year

inline constexpr int LENFILE = 256;  ///< path work field of the driver and READSFI
inline constexpr int LENPATH = 128;  ///< paths read from the parameter file
/// Longest path a parameter-file path record may hold; a path longer than
/// its field is kept whole up to here.
inline constexpr int MXPATHLEN = 4096;
inline constexpr int LENLINE = 1024;   ///< one text record as read by the driver
inline constexpr int LENVERSION = 5;   ///< version text
inline constexpr int LENCASE = 32;     ///< case title
inline constexpr int LENDIR = 4;       ///< impact direction as written
inline constexpr int LENRSVNAME = 20;  ///< reservoir name
inline constexpr int LENNAME = 24;     ///< accounting-point name
inline constexpr int LENGAGE = 21;     ///< gage id: sign and series label
inline constexpr int LENLABEL = 20;    ///< hydrograph series label
inline constexpr int LENTOKEN = 256;   ///< token returned by CHARIN

// Auxiliary library (auxlib).
inline constexpr int MXFIELD = 999;      ///< fields of one data record of a zone or flag file
inline constexpr int LENFLAG = 2;        ///< characters of one flag-file field
inline constexpr int LENZONELINE = 256;  ///< characters of a zone file's name record that count
inline constexpr int LENYLABEL = 32;     ///< column label of a yearly table
inline constexpr int LENYLINE = 1024;    ///< one record of a yearly table as read
inline constexpr int LENNUMBER = 32;     ///< field in which INTIN and REALIN read a token
inline constexpr int LENOUTNAME = 256;   ///< file name composed by STOREMONTH

inline constexpr double CUFT_PER_ACFT = 43560.0;  ///< cubic feet in one acre-foot

}  // namespace quelbrook
