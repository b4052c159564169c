// Prints what the shared object computes; each line is flushed, so that the
// library's own message comes where it is written.
#include "interpolate.h"

#include <iostream>

int main() {
  std::cout << "linear 1.5: " << qb_linear(1.5) << std::endl;
  std::cout << "spline 2.5: " << qb_spline(2.5) << std::endl;
  const int status = qb_status_beyond_table();
  std::cout << "beyond the table: status " << status << std::endl;
  return 0;
}
