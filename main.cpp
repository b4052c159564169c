//===- main.cpp - The quelbrook command -----------------------------------===//
//
// The program is the run driver's library plus this entry point.
//
#include "driver/driver.h"

int main(int argc, char** argv) { return quelbrook::driver::run(argc, argv); }
