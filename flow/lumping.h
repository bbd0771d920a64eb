// The lumped mass of an element and the nodal derivatives that go with it, shared by the fluid
// and solid element-matrix assemblies.
//
// An element lumps its mass by the integrals of its shape functions (the row sums of its
// consistent mass) when they are positive. Those of the quadratic triangle's corners are 0, those
// of the 8-node quadrilateral, the 10- and 11-node tetrahedra and the 20-node hexahedron
// negative: such an element lumps by the diagonal of its consistent mass scaled to its volume.
// Under the row sums, m^-1 G p gives the gradient of a linear p at every node, since a row of G
// then sums to the node's weight; under the scaled diagonal it does not (at a corner it takes the
// wrong sign), and a stabilisation or projection built on it is no longer consistent. Such an
// element gives its nodal derivatives through its own projection instead: the rows of
// P = diag(W) Me^-1 G are W times the element's L2 projection of the derivative, exact for a
// linear p, and m^-1 P averages them over the elements of a node by their weights.
#pragma once

#include "input/types.h"

/// True for the element orders whose reference corner weights are 0 or negative.
bool LumpsByScaledDiagonal(ElemOrder eo);

/// The nodal weights of an element of n nodes and volume V: W holds the integrals of its shape
/// functions and is replaced by the diagonal diag[a * stride] of its consistent mass scaled to V
/// when the order lumps so or a weight is not above 1e-14 V (a distorted element). Returns
/// whether W was replaced.
bool LumpElement(ElemOrder eo, int n, double V, const double* diag, int stride, double* W);

/// P[c] = diag(W) Me^-1 G[c] for c < count: Me the element's consistent mass, G[c] and P[c] n x n,
/// all row-major (n at most 27). False, and P unwritten, when Me is not positive definite (the
/// 11-node tetrahedron's rule, whose centre weight is negative, integrates its bubble so).
bool ProjectedDerivatives(int n, const double* Me, const double* W, const double* const* G, int count,
                          double* const* P);
