/*
 * Solves the consistent-mass system M x = b by conjugate gradients, using the inverse lumped mass
 * im as a diagonal preconditioner. Vector updates run through ParallelFor and dot products through
 * ReduceSum, with the caller's four work vectors.
 */
#include "flow/massprojection.h"

#include "foundation/threads.h"
#include "solvers/sparsematrix.h"

int ProjectOntoNodes(const SymmetricSparseMatrix& M, const double* im, const double* b, double* x, std::size_t n,
                     const MassProjectionWork& w, double tol, int limit) {
  double *r = w.r, *z = w.z, *q = w.q, *mq = w.mq;
  // The residual starts from the x given, so x must already hold a usable guess.
  M.mult(x, mq);
  ParallelFor(n, [=](std::size_t i) {
    r[i] = b[i] - mq[i];
    z[i] = im[i] * r[i];
    q[i] = z[i];
  });
  const double bb = ReduceSum(n, [b](std::size_t i) { return b[i] * b[i]; });
  double rz = ReduceSum(n, [r, z](std::size_t i) { return r[i] * z[i]; });
  int it = 0;
  for (; it < limit; ++it) {
    const double rr = ReduceSum(n, [r](std::size_t i) { return r[i] * r[i]; });
    // Squares are compared to avoid roots, e.g. tol 1e-12 and |b| 3 stops once |r| is at most
    // 3e-12.
    if (!(rr > tol * tol * bb)) break;  // a NaN stops as well
    M.mult(q, mq);
    const double qmq = ReduceSum(n, [q, mq](std::size_t i) { return q[i] * mq[i]; });
    if (!(qmq > 0)) return -1;  // M is not positive definite
    const double a = rz / qmq;
    ParallelFor(n, [=](std::size_t i) {
      x[i] += a * q[i];
      r[i] -= a * mq[i];
      z[i] = im[i] * r[i];
    });
    const double rz1 = ReduceSum(n, [r, z](std::size_t i) { return r[i] * z[i]; });
    const double beta = rz1 / rz;
    rz = rz1;
    ParallelFor(n, [=](std::size_t i) { q[i] = z[i] + beta * q[i]; });
  }
  // A return equal to limit leaves convergence unchecked.
  return it;
}
