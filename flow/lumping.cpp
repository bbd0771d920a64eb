/*
 * Lumps element masses and projects element derivative matrices. LumpElement keeps the weights W
 * unless the element order lumps by scaled diagonal or some weight is not above 1e-14 V.
 * ProjectedDerivatives factors Me once and solves against each G[c].
 */
#include "flow/lumping.h"

#include <cmath>

#include "flow/shapegrad.h"

bool LumpsByScaledDiagonal(ElemOrder eo) {
  return eo == Triangle6 || eo == Quadrilateral8 || eo == Tetrahedra10 || eo == Tetrahedra11 || eo == Hexahedra20;
}

bool LumpElement(ElemOrder eo, int n, double V, const double* diag, int stride, double* W) {
  bool positive = !LumpsByScaledDiagonal(eo);
  // The loop stops at the first weight at or below 1e-14 V, and that one weight is enough to
  // replace all of them.
  for (int a = 0; a < n && positive; ++a) positive = W[a] > 1e-14 * V;
  if (positive) return false;
  double sum = 0;
  for (int a = 0; a < n; ++a) sum += diag[a * stride];
  // Example: diag 1, 1, 2 with V = 4 gives sum 4 and W = 1, 1, 2, which adds up to V.
  for (int a = 0; a < n; ++a) W[a] = diag[a * stride] * V / sum;
  return true;
}

bool ProjectedDerivatives(int n, const double* Me, const double* W, const double* const* G, int count,
                          double* const* P) {
  // Cholesky factor L (lower, row-major) of Me.
  double L[kMaxElemNodes * kMaxElemNodes];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = Me[i * n + j];
      for (int k = 0; k < j; ++k) s -= L[i * n + k] * L[j * n + k];
      // The test `!(s > 0)` also catches NaN. It returns false before P is written.
      if (i == j && !(s > 0)) return false;
      L[i * n + j] = i == j ? std::sqrt(s) : s / L[j * n + j];
    }
  double y[kMaxElemNodes];
  for (int c = 0; c < count; ++c)
    for (int col = 0; col < n; ++col) {
      // Column col of Me^-1 G[c]: forward, then backward substitution.
      for (int i = 0; i < n; ++i) {
        double s = G[c][i * n + col];
        for (int k = 0; k < i; ++k) s -= L[i * n + k] * y[k];
        y[i] = s / L[i * n + i];
      }
      for (int i = n - 1; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < n; ++k) s -= L[k * n + i] * y[k];
        y[i] = s / L[i * n + i];
      }
      // Each P[c] is diag(W) Me^-1 G[c].
      for (int i = 0; i < n; ++i) P[c][i * n + col] = W[i] * y[i];
    }
  return true;
}
