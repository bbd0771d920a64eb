// The L2 projection of a field's Galerkin moments onto the nodes: x with M x = b, M the
// consistent mass. Where the lumped mass is not the row sums of M (flow/lumping.h), m^-1 b is
// not a projection; a stabilisation built on it is neither consistent nor bounded by the terms it
// stabilises, and this one takes its place.
#pragma once

#include <cstddef>

class SymmetricSparseMatrix;

/// Work vectors of a projection, each of the node count.
struct MassProjectionWork {
  double* r;   ///< residual
  double* z;   ///< preconditioned residual
  double* q;   ///< search direction
  double* mq;  ///< M q
};

/// Solves M x = b (n unknowns) by conjugate gradients preconditioned by the lumped mass (inverse
/// im), from the x given, until the residual is below `tol` |b| or after `limit` iterations;
/// returns the iterations taken, or -1 (x then undefined) when M proves not positive definite.
/// Bitwise the same for any thread count; allocates nothing.
int ProjectOntoNodes(const SymmetricSparseMatrix& M, const double* im, const double* b, double* x, std::size_t n,
                     const MassProjectionWork& w, double tol = 1e-12, int limit = 200);
