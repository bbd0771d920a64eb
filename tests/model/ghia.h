// The lid-driven cavity at Re 100 after Ghia, Ghia & Shin (1982): the centreline velocities of
// their table, and the nodal values of a uniform grid's centreline read at their points.
#pragma once

#include <algorithm>
#include <vector>

namespace olvu_test {

// Ghia, Ghia & Shin (1982), Re 100: u on the vertical centreline at y, v on the horizontal
// centreline at x.
inline const double kGhiaU[17][2] = {{1.0, 1.0},       {0.9766, 0.84123},  {0.9688, 0.78871},  {0.9609, 0.73722},
                                     {0.9531, 0.68717}, {0.8516, 0.23151},  {0.7344, 0.00332},  {0.6172, -0.13641},
                                     {0.5, -0.20581},   {0.4531, -0.2109},  {0.2813, -0.15662}, {0.1719, -0.1015},
                                     {0.1016, -0.06434}, {0.0703, -0.04775}, {0.0625, -0.04192}, {0.0547, -0.03717},
                                     {0.0, 0.0}};
inline const double kGhiaV[17][2] = {{1.0, 0.0},        {0.9688, -0.05906}, {0.9609, -0.07391}, {0.9531, -0.08864},
                                     {0.9453, -0.10313}, {0.9063, -0.16914}, {0.8594, -0.22445}, {0.8047, -0.24533},
                                     {0.5, 0.05454},     {0.2344, 0.17527},  {0.2266, 0.17507},  {0.1563, 0.16077},
                                     {0.0938, 0.12317},  {0.0781, 0.1089},   {0.0703, 0.10091},  {0.0625, 0.09233},
                                     {0.0, 0.0}};

// Linear interpolation of nodal values along a line of n cells of the unit length at s.
inline double Along(const std::vector<double>& values, double s) {
  const int n = int(values.size()) - 1;
  const int i = std::min(int(s * n), n - 1);
  const double f = s * n - i;
  return values[i] * (1 - f) + values[i + 1] * f;
}

}  // namespace olvu_test
