#include "flow/contacttemperature.h"

#include <algorithm>

#include "domain/fluiddomain.h"
#include "domain/interfmesh.h"
#include "foundation/clock.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

const char kLabel[] = "Temperature in Fluid and Solid Domains";

bool In(const BitVec& b, int row) { return unsigned(row) < b.length() && b(unsigned(row) + 1); }

// Calls f(d, k, r, c) for every position k of the two matrices A[d] (d 0 fluid, 1 solid), with
// its joint row r and column c: the solid's rows and columns follow the fluid's nf.
template <class F>
void EachEntry(SystemSparseMatrix* const (&A)[2], int nf, F f) {
  for (int d = 0; d < 2; ++d) {
    const int shift = d ? nf : 0, *rp = A[d]->row_ptr(0), *ci = A[d]->col_ind(0);
    for (int i = 0; i < A[d]->dim(0); ++i)
      for (int k = rp[i]; k < rp[i + 1]; ++k)
        if (ci[k] >= 0) f(d, k, i + shift, ci[k] + shift);  // a spare slot goes nowhere
  }
}

}  // namespace

ContactTemperature::ContactTemperature(FluidDomain* fluid, FluidDomain* solid, std::vector<InterfMesh*> sets)
    : fluid_(fluid), solid_(solid) {
  for (InterfMesh* m : sets)
    if (m->IsTempInterface()) sets_.push_back(m);
  FindPairs();
  // The joint system is the fluid's, whose convection makes it unsymmetric, with the solid's
  // conduction beside it: the fluid temperature's settings, under its card's name.
  const Solver& like = *fluid_->giveSolver1st();
  solver_ = std::make_unique<Solver>(like, like.Name());
}

// The matrix is made on the pattern and goes first.
ContactTemperature::~ContactTemperature() { matrix_.reset(); }

void ContactTemperature::FindPairs() {
  std::vector<int> pairOfRow(std::size_t(fluid_->numNodes), -1);
  for (InterfMesh* m : sets_) {
    const IntVec& f = m->FluidNumbers();
    const IntVec& s = m->SolidNumbers();
    std::vector<int>& of = pairOf_.emplace_back();
    for (unsigned j = 1; j <= f.length(); ++j) {
      int& p = pairOfRow[std::size_t(f(j) - 1)];
      if (p < 0) {
        p = int(pairs_.size());
        pairs_.push_back(Pair{f(j) - 1, s(j) - 1});
      }
      of.push_back(p);
    }
  }
  pairConductance_.assign(pairs_.size(), 0.0);
}

int ContactTemperature::Targets(int r, int* slot, double* w) const {
  const int p = pairAt_[std::size_t(r)];
  if (p < 0 || !pairs_[std::size_t(p)].joined) {
    slot[0] = r, w[0] = 1;
    return 1;
  }
  // T_f = m + d/2 and T_s = m - d/2: the mean in the fluid row's slot, the jump in the solid's.
  const Pair& q = pairs_[std::size_t(p)];
  slot[0] = q.fluid, w[0] = 1;
  slot[1] = fluidRows_ + q.solid, w[1] = r == q.fluid ? 0.5 : -0.5;
  return 2;
}

void ContactTemperature::BuildPattern() {
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(0), solid_->SystemMatrix(0)};
  fluidRows_ = A[0]->dim(0);
  const int n = fluidRows_ + A[1]->dim(0);
  pairAt_.assign(std::size_t(n), -1);
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    pairs_[p].joined = true;  // the pattern holds every pair's mean and jump
    pairAt_[std::size_t(pairs_[p].fluid)] = pairAt_[std::size_t(fluidRows_ + pairs_[p].solid)] = int(p);
  }
  auto P = std::make_unique<SparseMatrixStruct>(n, n, 1, 1, 0);
  EachEntry(A, fluidRows_, [&](int, int, int r, int c) {
    int sr[2], sc[2];
    double w[2];
    const int nr = Targets(r, sr, w), nc = Targets(c, sc, w);
    for (int a = 0; a < nr; ++a)
      for (int b = 0; b < nc; ++b) P->addPosition(sr[a], sc[b]);
  });
  P->Build();
  for (Pair& q : pairs_) {
    const int s = fluidRows_ + q.solid;
    q.fluidDiag = P->give_uns_position(q.fluid, q.fluid), q.solidDiag = P->give_uns_position(s, s);
    q.fluidToSolid = P->give_uns_position(q.fluid, s), q.solidToFluid = P->give_uns_position(s, q.fluid);
  }
  matrix_.reset();
  pattern_ = std::move(P);
  matrix_ = std::make_unique<SystemSparseMatrix>(pattern_.get());
  x_.resize(unsigned(n), 0.0);
  b_.resize(unsigned(n), 0.0);
  patternOf_[0] = A[0]->structure(), patternOf_[1] = A[1]->structure();
  scatter_[0].start.clear();  // the scatters follow the pairs' flags of the next solve
}

void ContactTemperature::BuildScatters() {
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(0), solid_->SystemMatrix(0)};
  for (int d = 0; d < 2; ++d) {
    Scatter& s = scatter_[d];
    s.start.assign(std::size_t(A[d]->numnonzeros()) + 1, 0);
    s.pos.clear(), s.weight.clear();
  }
  EachEntry(A, fluidRows_, [&](int d, int k, int r, int c) {
    int sr[2], sc[2];
    double wr[2], wc[2];
    const int nr = Targets(r, sr, wr), nc = Targets(c, sc, wc);
    Scatter& s = scatter_[d];
    for (int a = 0; a < nr; ++a)
      for (int b = 0; b < nc; ++b) {
        s.pos.push_back(pattern_->give_uns_position(sr[a], sc[b]));
        s.weight.push_back(wr[a] * wc[b]);
      }
    s.start[std::size_t(k) + 1] = int(s.pos.size());
  });
  // A spare slot's range is empty: it ends where the entry before it ended.
  for (Scatter& s : scatter_)
    for (std::size_t k = 1; k < s.start.size(); ++k) s.start[k] = std::max(s.start[k], s.start[k - 1]);
}

void ContactTemperature::Assemble() {
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(0), solid_->SystemMatrix(0)};
  matrix_->NullifyMatrix();
  double* c = matrix_->val(0);
  for (int d = 0; d < 2; ++d) {
    const double* a = A[d]->val(0);
    const Scatter& s = scatter_[d];
    for (std::size_t k = 0; k + 1 < s.start.size(); ++k)
      for (int t = s.start[k]; t < s.start[k + 1]; ++t) c[s.pos[std::size_t(t)]] += s.weight[std::size_t(t)] * a[k];
  }
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    sets_[s]->ContactConductances(setConductance_);
    for (std::size_t j = 0; j < setConductance_.size(); ++j) pairConductance_[std::size_t(pairOf_[s][j])] += setConductance_[j];
  }
  const BitVec& fixedF = fluid_->Cond(FixTemp);
  const BitVec& fixedS = solid_->Cond(FixTemp);
  const ReaVec& Tf = fluid_->Var(Temp);
  const ReaVec& Ts = solid_->Var(Temp);
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    const Pair& q = pairs_[p];
    const double h = pairConductance_[p];
    pairConductance_[p] = 0;
    // The contact's h A (T_f - T_s) in the two balances is h A d in the jump's row alone.
    if (q.joined) {
      c[q.solidDiag] += h;
      continue;
    }
    // A row that is no balance takes no heat; a fixed temperature on the other side is known
    // and its share goes to the right-hand side.
    const unsigned fr = unsigned(q.fluid) + 1, sr = unsigned(q.solid) + 1;
    if (fluid_->HeatBalanceRow(fr)) {
      c[q.fluidDiag] += h;
      if (In(fixedS, q.solid)) b_(fr) += h * Ts(sr);
      else c[q.fluidToSolid] = -h;
    }
    if (solid_->HeatBalanceRow(sr)) {
      c[q.solidDiag] += h;
      if (In(fixedF, q.fluid)) b_(unsigned(fluidRows_) + sr) += h * Tf(fr);
      else c[q.solidToFluid] = -h;
    }
  }
}

void ContactTemperature::Transform(bool forward) {
  for (const Pair& q : pairs_) {
    if (!q.joined) continue;
    const unsigned f = unsigned(q.fluid) + 1, s = unsigned(fluidRows_ + q.solid) + 1;
    if (forward) {
      const double bf = b_(f), bs = b_(s), xf = x_(f), xs = x_(s);
      b_(f) = bf + bs, b_(s) = 0.5 * (bf - bs);
      x_(f) = 0.5 * (xf + xs), x_(s) = xf - xs;
    } else {
      const double m = x_(f), d = x_(s);
      x_(f) = m + 0.5 * d, x_(s) = m - 0.5 * d;
    }
  }
}

void ContactTemperature::Solve() {
  Clock clock("Solving Temperature");
  fluid_->AssembleTemperature(false);
  solid_->AssembleTemperature(false);
  const SparseMatrixStruct* now[2] = {fluid_->SystemMatrix(0)->structure(), solid_->SystemMatrix(0)->structure()};
  if (!matrix_ || now[0] != patternOf_[0] || now[1] != patternOf_[1] ||
      scatter_[0].start.size() != std::size_t(fluid_->SystemMatrix(0)->numnonzeros()) + 1 ||
      scatter_[1].start.size() != std::size_t(solid_->SystemMatrix(0)->numnonzeros()) + 1)
    BuildPattern();
  bool changed = scatter_[0].start.empty();
  for (Pair& q : pairs_) {
    const bool joined = fluid_->HeatBalanceRow(unsigned(q.fluid) + 1) && solid_->HeatBalanceRow(unsigned(q.solid) + 1);
    changed = changed || joined != q.joined;
    q.joined = joined;
  }
  if (changed) BuildScatters();
  // The joint vectors, the fluid's entries before the solid's; each domain's right-hand side
  // then keeps its previous temperature, by which it bounds and measures the new one.
  FluidDomain* const side[2] = {fluid_, solid_};
  const auto joint = [&](auto&& entry) {
    unsigned k = 0;
    for (FluidDomain* d : side)
      for (unsigned i = 1; i <= d->Var(Temp).length(); ++i) entry(d->Var(Temp)(i), d->Rhs(0)(i), ++k);
  };
  joint([&](double& T, double& b, unsigned k) { x_(k) = T, b_(k) = b, b = T; });
  Assemble();
  Transform(true);
  solver_->solve(b_, x_, matrix_.get(), 1, kLabel);
  Transform(false);
  joint([&](double& T, double&, unsigned k) { T = x_(k); });
  fluid_->AcceptTemperature(fluid_->Rhs(0), false);
  solid_->AcceptTemperature(solid_->Rhs(0), true);
}
