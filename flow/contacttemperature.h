// The temperatures of the fluid and the solid domain solved as one system with the contacts
// between them.
#pragma once

#include <memory>
#include <vector>

#include "foundation/reavec.h"

class FluidDomain;
class InterfMesh;
class SparseMatrixStruct;
class SystemSparseMatrix;

/// Heat conduction across the fluid-solid contacts, solved with both domains' temperatures at
/// once. Each interface node joins a fluid row and a solid row, which exchange h A (T_other - T),
/// h the contact conductance and A the node's contact area. In one system the heat the contact
/// takes from one side is the heat it gives the other in every solve, whatever h; an iteration
/// that hands each side the other's last temperature gains only about 1/(h A) of the difference
/// per pass, so that a good contact stalls far from its answer.
///
/// A pair whose two rows are heat balances is solved for its mean temperature m = (T_f + T_s)/2
/// and its jump d = T_f - T_s: their rows are the sum and the half difference of the pair's rows,
/// in which h A stands on the diagonal of the jump alone, so that the joint system is as well
/// conditioned at a near-perfect contact as at a poor one, for every solver and preconditioner
/// (in the pair's own rows h A would face the conductances on both sides and, at h A much larger
/// than them, leave the mean temperature to rounding).
///
/// The joint system is solved with the method and preconditioner of the fluid's "NonSymmetric"
/// card. Where that solve stalls, flexible GMRES goes on over such solves: a solid that only its
/// contact holds, of a conductivity far above the fluid's, has a few slow directions (its level
/// against the fluid's) that restarted GMRES may leave untouched.
class ContactTemperature {
 public:
  /// Joins the temperature systems of `fluid` and `solid` through the interface sets `sets`
  /// (borrowed, initialised; those without a thermal resistance add nothing).
  ContactTemperature(FluidDomain* fluid, FluidDomain* solid, std::vector<InterfMesh*> sets);
  ~ContactTemperature();
  ContactTemperature(const ContactTemperature&) = delete;
  ContactTemperature& operator=(const ContactTemperature&) = delete;

  /// One temperature solve of both domains: assembles their systems, joins them at the contacts,
  /// solves the joint system with the settings of the fluid temperature's solver, and hands each
  /// domain its temperature to bound and to measure its change by.
  void Solve();

 private:
  /// One fluid-solid node pair in contact: its rows (0-based) in the two domains' systems, whether
  /// it is solved for its mean and jump, and its positions in the joint matrix.
  struct Pair {
    int fluid = 0, solid = 0, fluidRow = 0, solidRow = 0;  // rows of the domains' and of the joint system
    double h = 0;                                          // h A, summed over the pair's sets
    bool joined = false;
    int fluidDiag = 0, solidDiag = 0, fluidToSolid = 0, solidToFluid = 0;
  };
  /// Where an entry of a domain's matrix goes in the joint one: positions pos[start[k]] ..
  /// pos[start[k + 1]] - 1 with their weights, for the domain's entry k.
  struct Scatter {
    std::vector<int> start, pos;
    std::vector<double> weight;
  };
  /// The node pairs of the sets, each once, and which pair each set's node is.
  void FindPairs();
  /// The joint row of every row of the two domains' systems.
  void Order();
  /// The joint pattern of the two domains' rows, with every pair's rows and columns able to hold
  /// its mean and jump.
  void BuildPattern();
  /// The scatters of the two domains' matrices for the pairs' present `joined` flags.
  void BuildScatters();
  /// Slots and weights of joint row (or column) r: (r, 1), or the mean's and the jump's slots.
  int Targets(int r, int* slot, double* w) const;
  /// The joint matrix from the domains' matrices, and the contacts' terms in it and in b_.
  void Assemble();
  /// The mean and jump of the joined pairs in b_ and x_ (forward), or their temperatures back
  /// in x_.
  void Transform(bool forward);
  /// Solves the joint system for x_: the card's solve, then, where it stalls, flexible GMRES over
  /// such solves (Pass); warns and counts the system unsolved when it stops short of the card's
  /// tolerance and of the residual's rounding.
  void Iterate();
  /// z = the card's solve of the joint system for the right-hand side v, of at most `limit`
  /// iterations and without warnings; its status (0 solved).
  int Pass(const double* v, double* z, int limit);
  /// r = b_ - A x_ of the joint system; returns its norm, and in `floor` the norm its rounding
  /// may leave.
  double Residual(double* r, double& floor) const;

  FluidDomain* fluid_;
  FluidDomain* solid_;
  std::vector<InterfMesh*> sets_;
  std::vector<Pair> pairs_;
  std::vector<int> rowOf_[2];             // joint row of each row of the fluid's and the solid's system
  std::vector<int> pairAt_;               // per joint row, its pair or -1
  std::vector<std::vector<int>> pairOf_;  // per set, the pair of each of its nodes
  std::vector<double> setConductance_;    // h A of the nodes of one set (work)
  Scatter scatter_[2];                    // of the fluid's and the solid's matrix
  const SparseMatrixStruct* patternOf_[2] = {nullptr, nullptr};  // the domains' patterns it was built for
  std::unique_ptr<SparseMatrixStruct> pattern_;
  std::unique_ptr<SystemSparseMatrix> matrix_;
  struct Settings;
  std::unique_ptr<Settings> settings_;    // the fluid card's, for the joint iteration
  std::vector<std::vector<double>> basis_;  // the Krylov basis, then the passes' images
  ReaVec passB_, passX_;                  // a pass's right-hand side and solution
  ReaVec x_, b_;  // joint unknowns and right-hand side
};
