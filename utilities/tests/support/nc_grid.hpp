// Small netCDF grids written byte by byte in the classic (CDF-1) layout, for
// the tests of the programs that sample grids.
#ifndef UTILITIES_TESTS_NC_GRID_HPP
#define UTILITIES_TESTS_NC_GRID_HPP

#include <string>
#include <vector>

namespace ncgrid {

// Coordinate variables x(x) and y(y) (doubles, ascending) and z(y, x)
// (floats, row by row from the first y); NaN marks a node without data.
bool write(const std::string &path, const std::vector<double> &x, const std::vector<double> &y,
           const std::vector<float> &z);

}  // namespace ncgrid

#endif
