// Writes the two-variable netCDF of gdalFixtures.h in the folder given, for
// the command line's tests, and prints its path.
#include <stdio.h>

#include "tests/gdalFixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string path = twoVariableNetcdf(argv[1]);
  if (path.empty()) return 1;
  printf("%s\n", path.c_str());
  return 0;
}
