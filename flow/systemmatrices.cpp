// The geometric system matrices of the fluid domain: Laplacian, mass, gradients, lumped mass and
// element sizes, assembled set by set on the shared pattern.
#include "domain/fluiddomain.h"
#include "domain/fluidmesh.h"
#include "flow/assembler.h"
#include "flow/lumping.h"
#include "foundation/clock.h"
#include "foundation/declarations.h"
#include "foundation/threads.h"
#include "mesh/elementtable.h"
#include "solvers/sparsematrix.h"

// Assembles one fluid set into the global matrices that the caller nulled. SystemArrays points at
// their raw value arrays and at the lumped mass, element sizes and a zeroed volume share, so each
// set adds to what earlier sets left.
void FluidDomain::CalcSystemMatrixesSet(FluidMesh* set) {
  ReaVec& share = Nodal(work_.volumeShare);
  share = 0.0;
  SystemArrays out;
  out.pattern = pattern_;
  out.laplacian = lap_->sval(0);
  out.mass = mass_->sval(0);
  out.gx = sys_[kGradX]->val(0);
  out.gy = sys_[kGradY]->val(0);
  out.gz = sys_[kGradZ]->val(0);
  out.lumped = lumped_.GivePointer();
  out.size = vars_[ElemSize].GivePointer();
  out.share = share.GivePointer();
  // The nodal and stabilisation gradients exist only where NodalGradientMatrices created them;
  // otherwise their pointers are left unset here.
  if (nodalGrad_[0]) out.px = nodalGrad_[0]->val(0), out.py = nodalGrad_[1]->val(0), out.pz = nodalGrad_[2]->val(0);
  if (stabilisationGrad_[0])
    out.qx = stabilisationGrad_[0]->val(0), out.qy = stabilisationGrad_[1]->val(0), out.qz = stabilisationGrad_[2]->val(0);
  const ElementTable& table = SetTable(set);
  const std::size_t k = SetIndex(set);
  // Per-set element Laplacians, indexed by SetIndex, grow on demand and hold one nodes-by-nodes
  // block per element: 100 four-node elements take 1600 values.
  if (k >= elementLaplacians_.size()) elementLaplacians_.resize(k + 1);
  std::vector<double>& laplacians = elementLaplacians_[k];
  laplacians.resize(std::size_t(table.Elements()) * std::size_t(table.Nodes()) * std::size_t(table.Nodes()));
  out.elementLaplacian = laplacians.data();
  if (k >= elementProjections_.size()) elementProjections_.resize(k + 1);
  std::vector<double>& projections = elementProjections_[k];
  projections.resize(ElementProjectionLength(set, table));
  // An empty projection buffer and an empty inversion message are both passed as null.
  out.elementProjection = projections.empty() ? nullptr : projections.data();
  const std::string inverted = InvertedByMeshMotion(*this);
  AssembleSystemSet(set, set->Name(), table, out, false, inverted.empty() ? nullptr : inverted.c_str());
  // share is zeroed at each set, so it holds only this set's elements' contributions when the set
  // receives it.
  set->initialiseLN_N(share);
}

// Allocates both gradient triples on the shared pattern and zeroes them only when some fluid set's
// element order lumps by its scaled diagonal.
void FluidDomain::NodalGradientMatrices() {
  bool own = false;
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i)) own = own || LumpsByScaledDiagonal(m->GiveElemOrder());
  if (!own) return;
  for (Owned<SystemSparseMatrix>* set : {nodalGrad_, stabilisationGrad_})
    for (int c = 0; c < 3; ++c) {
      Owned<SystemSparseMatrix>& g = set[c];
      if (!g) g = std::make_unique<SystemSparseMatrix>(pattern_);
      g->NullifyMatrix();
    }
}

void FluidDomain::CalcSystemMatrixes() {
  Clock clock("Assembling System Matrixes");
  // Every global matrix and accumulator is zeroed first, because each set's assembly adds into
  // them.
  lap_->NullifyMatrix();
  for (int k : {kGradX, kGradY, kGradZ}) sys_[k]->NullifyMatrix();
  mass_->NullifyMatrix();
  NodalGradientMatrices();
  ReaVec& h = vars_[ElemSize];
  h = 0.0;
  lumped_ = 0.0;
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i)) CalcSystemMatrixesSet(static_cast<FluidMesh*>(m));
  // The lumped mass is the sum of the element weights: the row sums of M, except where an
  // element lumps by its scaled diagonal.
  const double* m = lumped_.GivePointer();
  double* inv = invLumped_.GivePointer();
  double* hp = h.GivePointer();
  // Stores the inverse lumped mass and divides each node's accumulated size by its lumped mass.
  ParallelFor(std::size_t(numNodes), [m, inv, hp](std::size_t k) {
    inv[k] = 1.0 / m[k];
    hp[k] /= m[k];
  });
  // With no nodes, Max_Length and Min_Length keep their previous values.
  if (numNodes > 0) {
    Max_Length = h.max_val();
    Min_Length = h.min_val();
  }
  // Med_Length leans toward the smallest size: Max 1 and Min 0.1 give 0.19.
  Med_Length = 0.1 * Max_Length + 0.9 * Min_Length;
  Fluid_Volume = lumped_.sum();
  // The volume-share vector is reused as scratch for lumped mass times size, so AverLength is the
  // mass-weighted mean element size.
  ReaVec& w = Nodal(work_.volumeShare);
  w.product(lumped_, h);
  AverLength = w.sum() / Fluid_Volume;
}
