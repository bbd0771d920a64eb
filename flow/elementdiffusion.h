// Diffusion with a coefficient that varies from node to node, element by element: each element's
// Laplacian weighed by the mean coefficient of its nodes, sum_e d_e K_e. The momentum's viscous
// term and the turbulence fields' diffusion take it where their coefficient varies, and the
// pressure's stabilisation, with the projection of the pressure gradient that it stabilises.
//
// It is conservative (every K_e's rows sum to 0, so do the term's) and, unlike the Laplacian with
// the mean coefficient of each node pair (flow/pairdiffusion.h), positive semidefinite on any
// mesh: each K_e is, and each d_e is not negative. The pair form weighs the entries of one element
// with different coefficients; where the element has positive off-diagonal entries (a flat
// element: the trilinear hexahedron 10 m long and wide and 0.01 m high of a wall-law channel, the
// bilinear quadrilateral 10 m by 0.01 m) and the coefficient jumps across it (Spalart-Allmaras
// leaves the eddy viscosity of a wall-law node at its floor, beside the log layer's 1,000 times
// the molecular one), those entries no longer cancel. That channel's pair viscous term had modes
// of negative dissipation, m^-1 V of -6.7 and -1.0 1/s on one layer of hexahedra (-0.17 1/s on its
// 2-D section); at steps of 0.5 s the second doubled each step (1 / (1 - 0.5)) until the pressure
// solve broke down. Spalart-Allmaras' own diffusion of (nu_t + nu) / 0.667, with a molecular
// viscosity rising 1,000-fold to the centre, had one of -2.8 1/s there. For a field that varies
// across the rows of an extruded mesh alone, the two forms agree.
#pragma once

class ElementTable;
class Mesh;
class ReaVec;
class SparseMatrixStruct;

/// Adds sum_e d_e K_e of the table's elements to the values `a` of a general matrix on `pattern`:
/// d_e the mean of d over the element's nodes (0-based by row), K_e the element's Laplacian, n x n
/// for element k of the table at Ke + k n^2. Each thread adds into the rows of its block only, so
/// the sums are those of one thread.
void AddElementDiffusion(const ElementTable& table, const double* Ke, const double* d, const SparseMatrixStruct* pattern,
                         double* a);

/// The projection stabilisation of a field x by its projected gradient v, sum_e d_e (K_e x - Q_e^T
/// v), in one pass: its matrix sum_e d_e K_e into A (as AddElementDiffusion) and its projection
/// part into b, b_i += sum_e d_e sum_c sum_j (Q_c)_ji v_cj (v[c] the nodal field's component along
/// c; null: none, b untouched), Q_c the element's nodal-gradient matrix of the stabilisation: the
/// integral of N_j dN_i/dx_c, or, for an element that lumps by its scaled diagonal, the weight W_j /
/// V of its mean gradient, the integral of dN_i/dx_c. Linear triangles and tetrahedra take
/// closed forms from the coordinates (xyz: those of row r at 3 r); the other kinds read Q_e^T as
/// the system matrices' assembly kept it (Pe, SystemArrays::elementProjection), d the set's space
/// dimension. Both parts take each element's own d_e, so that the term's rows sum to 0 and it
/// vanishes where x is linear in space and v its gradient, on every element kind, whatever d does
/// from node to node. d is a time (the pressure's stabilisation parameter, 1 / (2 |u| / h + 4 nu
/// / h^2) and its bounds), given by its nodal rates 1 / d (`rate`, above 0): the element's rate 1
/// / d_e is the mean of its nodes'.
void AddProjectionStabilisation(Mesh* set, const ElementTable& table, const double* Ke, const double* Pe,
                                const double* xyz, int d, const double* rate, const ReaVec* v,
                                const SparseMatrixStruct* pattern, double* A, double* b);
