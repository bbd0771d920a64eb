// The shape-function gradients of the linear simplices, in closed form: the one formula the
// convective assembly and the two-fluid terms share.
#pragma once

/// Gradients of the linear triangle (N = 3, in the xy plane) or tetrahedron (N = 4) with corners
/// p: B[k][a] = dN_a/dx_k, rows of any width W >= N; returns det J (0 when exactly singular, B
/// then untouched).
template <int N, int W>
double LinearGradients(const double* const* p, double (*B)[W]) {
  if constexpr (N == 3) {
    const double j11 = p[1][0] - p[0][0], j12 = p[1][1] - p[0][1], j21 = p[2][0] - p[0][0], j22 = p[2][1] - p[0][1];
    const double det = j11 * j22 - j12 * j21;
    if (det == 0) return 0;
    const double r = 1 / det;
    B[0][0] = (p[1][1] - p[2][1]) * r, B[0][1] = (p[2][1] - p[0][1]) * r, B[0][2] = (p[0][1] - p[1][1]) * r;
    B[1][0] = (p[2][0] - p[1][0]) * r, B[1][1] = (p[0][0] - p[2][0]) * r, B[1][2] = (p[1][0] - p[0][0]) * r;
    return det;
  } else {
    // J has the edges from the first corner as rows; B = J^-1 D through its cofactors.
    double J[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) J[r][c] = p[r + 1][c] - p[0][c];
    const double c00 = J[1][1] * J[2][2] - J[1][2] * J[2][1], c01 = J[1][2] * J[2][0] - J[1][0] * J[2][2],
                 c02 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
    const double det = J[0][0] * c00 + J[0][1] * c01 + J[0][2] * c02;
    if (det == 0) return 0;
    const double r = 1 / det;
    const double inv[3][3] = {{c00 * r, (J[0][2] * J[2][1] - J[0][1] * J[2][2]) * r, (J[0][1] * J[1][2] - J[0][2] * J[1][1]) * r},
                              {c01 * r, (J[0][0] * J[2][2] - J[0][2] * J[2][0]) * r, (J[0][2] * J[1][0] - J[0][0] * J[1][2]) * r},
                              {c02 * r, (J[0][1] * J[2][0] - J[0][0] * J[2][1]) * r, (J[0][0] * J[1][1] - J[0][1] * J[1][0]) * r}};
    for (int k = 0; k < 3; ++k) {
      B[k][1] = inv[k][0], B[k][2] = inv[k][1], B[k][3] = inv[k][2];
      B[k][0] = -(inv[k][0] + inv[k][1] + inv[k][2]);
    }
    return det;
  }
}
