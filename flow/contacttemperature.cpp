#include "flow/contacttemperature.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "domain/fluiddomain.h"
#include "domain/interfmesh.h"
#include "foundation/alloc.h"
#include "foundation/clock.h"
#include "solvers/hessenberg.h"
#include "solvers/iterativemethods.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

const char kLabel[] = "Temperature in Fluid and Solid Domains";

// Passes of the joint iteration in one solve at most: what is left goes on in the next iteration.
constexpr int kMaxPasses = 100;
// Passes between restarts at most (the card's Kdim when smaller): each keeps two joint vectors.
constexpr int kMaxRestart = 30;
// Iterations of the card's method in a pass after the first at least (a cycle of its GMRES else).
constexpr int kMinPass = 20;

// Calls f(d, k, r, c) for every position k of the two matrices A[d] (d 0 fluid, 1 solid), with
// its joint row r and column c (row[d] maps a row of A[d] to its joint row).
template <class F>
void EachEntry(SystemSparseMatrix* const (&A)[2], const std::vector<int> (&row)[2], F f) {
  for (int d = 0; d < 2; ++d) {
    const int *rp = A[d]->row_ptr(0), *ci = A[d]->col_ind(0);
    const std::vector<int>& to = row[d];
    for (int i = 0; i < A[d]->dim(0); ++i)
      for (int k = rp[i]; k < rp[i + 1]; ++k)
        if (ci[k] >= 0) f(d, k, to[std::size_t(i)], to[std::size_t(ci[k])]);  // a spare slot goes nowhere
  }
}

// w -= its projections on the basis vectors v[0..i], stored in column i of H; then w normalised,
// its norm at H(i + 1, i), which is returned.
double Orthogonalise(const std::vector<std::vector<double>>& v, int i, double* w, HMatrix& H) {
  const std::size_t n = v[0].size();
  for (int k = 0; k <= i; ++k) {
    const double* vk = v[std::size_t(k)].data();
    double h = 0;
    for (std::size_t l = 0; l < n; ++l) h += w[l] * vk[l];
    H(k, i) = h;
    for (std::size_t l = 0; l < n; ++l) w[l] -= h * vk[l];
  }
  double hn = 0;
  for (std::size_t l = 0; l < n; ++l) hn += w[l] * w[l];
  hn = std::sqrt(hn);
  H(i + 1, i) = hn;
  if (hn > 0)
    for (std::size_t l = 0; l < n; ++l) w[l] /= hn;
  return hn;
}

}  // namespace

/// The joint iteration's settings, which report a system they leave unsolved as a solve would.
struct ContactTemperature::Settings : Solver {
  using Solver::Solver;
  void NotSolved(const char* what, double ratio) const { warn_not_solved(what, ratio); }
};

ContactTemperature::ContactTemperature(FluidDomain* fluid, FluidDomain* solid, std::vector<InterfMesh*> sets)
    : fluid_(fluid), solid_(solid) {
  for (InterfMesh* m : sets)
    if (m->IsTempInterface()) sets_.push_back(m);
  FindPairs();
  // The joint system is the fluid's, whose convection makes it unsymmetric, with the solid's
  // conduction beside it: the fluid temperature's settings, under its card's name.
  const Solver& like = *fluid_->giveSolver1st();
  settings_ = std::make_unique<Settings>(like, like.Name());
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
}

int ContactTemperature::Targets(int r, int* slot, double* w) const {
  const int p = pairAt_[std::size_t(r)];
  if (p < 0 || !pairs_[std::size_t(p)].joined) {
    slot[0] = r, w[0] = 1;
    return 1;
  }
  // T_f = m + d/2 and T_s = m - d/2: the mean in the fluid row's slot, the jump in the solid's.
  const Pair& q = pairs_[std::size_t(p)];
  slot[0] = q.fluidRow, w[0] = 1;
  slot[1] = q.solidRow, w[1] = r == q.fluidRow ? 0.5 : -0.5;
  return 2;
}

void ContactTemperature::Order() {
  // By the problem's node numbers, the fluid's row of a node before the solid's: each domain's
  // rows keep the order of its own matrix, and a contact pair's two rows are neighbours, as the
  // incomplete factorisations want them (a domain's rows after all of the other's would leave the
  // heat that one gives the other to the Krylov iterations alone).
  std::vector<std::pair<long, int>> key;
  FluidDomain* const side[2] = {fluid_, solid_};
  for (int d = 0; d < 2; ++d) {
    const IntVec& global = side[d]->ToGlobal();
    for (unsigned i = 1; i <= global.length(); ++i) key.emplace_back(2L * global(i) + d, int(i) - 1);
    rowOf_[d].assign(global.length(), 0);
  }
  std::sort(key.begin(), key.end());
  for (std::size_t k = 0; k < key.size(); ++k) rowOf_[key[k].first & 1][std::size_t(key[k].second)] = int(k);
}
void ContactTemperature::BuildPattern() {
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(kSolve), solid_->SystemMatrix(kSolve)};
  const int n = A[0]->dim(0) + A[1]->dim(0);
  Order();
  pairAt_.assign(std::size_t(n), -1);
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    Pair& q = pairs_[p];
    q.fluidRow = rowOf_[0][std::size_t(q.fluid)], q.solidRow = rowOf_[1][std::size_t(q.solid)];
    q.joined = true;  // the pattern holds every pair's mean and jump
    pairAt_[std::size_t(q.fluidRow)] = pairAt_[std::size_t(q.solidRow)] = int(p);
  }
  auto P = std::make_unique<SparseMatrixStruct>(n, n, 1, 1, 0);
  EachEntry(A, rowOf_, [&](int, int, int r, int c) {
    int sr[2], sc[2];
    double w[2];
    const int nr = Targets(r, sr, w), nc = Targets(c, sc, w);
    for (int a = 0; a < nr; ++a)
      for (int b = 0; b < nc; ++b) P->addPosition(sr[a], sc[b]);
  });
  P->Build();
  for (Pair& q : pairs_) {
    q.fluidDiag = P->give_uns_position(q.fluidRow, q.fluidRow), q.solidDiag = P->give_uns_position(q.solidRow, q.solidRow);
    q.fluidToSolid = P->give_uns_position(q.fluidRow, q.solidRow), q.solidToFluid = P->give_uns_position(q.solidRow, q.fluidRow);
  }
  matrix_.reset();
  pattern_ = std::move(P);
  matrix_ = std::make_unique<SystemSparseMatrix>(pattern_.get());
  x_.resize(unsigned(n), 0.0);
  b_.resize(unsigned(n), 0.0);
  passB_.resize(unsigned(n), 0.0);
  passX_.resize(unsigned(n), 0.0);
  patternOf_[0] = A[0]->structure(), patternOf_[1] = A[1]->structure();
  scatter_[0].start.clear();  // the scatters follow the pairs' flags of the next solve
}

void ContactTemperature::BuildScatters() {
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(kSolve), solid_->SystemMatrix(kSolve)};
  for (int d = 0; d < 2; ++d) {
    Scatter& s = scatter_[d];
    s.start.assign(std::size_t(A[d]->numnonzeros()) + 1, 0);
    s.pos.clear(), s.weight.clear();
  }
  EachEntry(A, rowOf_, [&](int d, int k, int r, int c) {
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
  SystemSparseMatrix* const A[2] = {fluid_->SystemMatrix(kSolve), solid_->SystemMatrix(kSolve)};
  matrix_->NullifyMatrix();
  double* c = matrix_->val(0);
  for (int d = 0; d < 2; ++d) {
    const double* a = A[d]->val(0);
    const Scatter& s = scatter_[d];
    for (std::size_t k = 0; k + 1 < s.start.size(); ++k)
      for (int t = s.start[k]; t < s.start[k + 1]; ++t) c[s.pos[std::size_t(t)]] += s.weight[std::size_t(t)] * a[k];
  }
  for (Pair& q : pairs_) q.h = 0;
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    sets_[s]->ContactConductances(setConductance_);
    for (std::size_t j = 0; j < setConductance_.size(); ++j) pairs_[std::size_t(pairOf_[s][j])].h += setConductance_[j];
  }
  const BitVec& fixedF = fluid_->Cond(FixTemp);
  const BitVec& fixedS = solid_->Cond(FixTemp);
  const ReaVec& Tf = fluid_->Var(Temp);
  const ReaVec& Ts = solid_->Var(Temp);
  for (const Pair& q : pairs_) {
    const double h = q.h;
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
      if (In(fixedS, sr)) b_(unsigned(q.fluidRow) + 1) += h * Ts(sr);
      else c[q.fluidToSolid] = -h;
    }
    if (solid_->HeatBalanceRow(sr)) {
      c[q.solidDiag] += h;
      if (In(fixedF, fr)) b_(unsigned(q.solidRow) + 1) += h * Tf(fr);
      else c[q.solidToFluid] = -h;
    }
  }
}

void ContactTemperature::Transform(bool forward) {
  for (const Pair& q : pairs_) {
    if (!q.joined) continue;
    const unsigned f = unsigned(q.fluidRow) + 1, s = unsigned(q.solidRow) + 1;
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
  const SparseMatrixStruct* now[2] = {fluid_->SystemMatrix(kSolve)->structure(), solid_->SystemMatrix(kSolve)->structure()};
  if (!matrix_ || now[0] != patternOf_[0] || now[1] != patternOf_[1] ||
      scatter_[0].start.size() != std::size_t(fluid_->SystemMatrix(kSolve)->numnonzeros()) + 1 ||
      scatter_[1].start.size() != std::size_t(solid_->SystemMatrix(kSolve)->numnonzeros()) + 1)
    BuildPattern();
  bool changed = scatter_[0].start.empty();
  for (Pair& q : pairs_) {
    const bool joined = fluid_->HeatBalanceRow(unsigned(q.fluid) + 1) && solid_->HeatBalanceRow(unsigned(q.solid) + 1);
    changed = changed || joined != q.joined;
    q.joined = joined;
  }
  if (changed) BuildScatters();
  // The joint vectors; each domain's right-hand side
  // then keeps its previous temperature, by which it bounds and measures the new one.
  FluidDomain* const side[2] = {fluid_, solid_};
  const auto joint = [&](auto&& entry) {
    for (int d = 0; d < 2; ++d)
      for (unsigned i = 1; i <= side[d]->Var(Temp).length(); ++i)
        entry(side[d]->Var(Temp)(i), side[d]->Rhs(0)(i), unsigned(rowOf_[d][i - 1]) + 1);
  };
  joint([&](double& T, double& b, unsigned k) { x_(k) = T, b_(k) = b, b = T; });
  Assemble();
  Transform(true);
  Iterate();
  Transform(false);
  joint([&](double& T, double&, unsigned k) { T = x_(k); });
  fluid_->AcceptTemperature(fluid_->Rhs(0), false);
  solid_->AcceptTemperature(solid_->Rhs(0), true);
}

int ContactTemperature::Pass(const double* v, double* z, int limit) {
  // At most `limit` iterations of the card's own method and preconditioner on the joint system,
  // quietly: the outer iteration judges the result.
  const int n = int(x_.length());
  for (int k = 0; k < n; ++k) passB_[unsigned(k)] = v[k], passX_[unsigned(k)] = 0;
  AllocReset();
  const int status = settings_->iterate(passB_, passX_, matrix_.get(), limit);
  AllocReset();
  for (int k = 0; k < n; ++k) z[k] = passX_[unsigned(k)];
  return status;
}

double ContactTemperature::Residual(double* r, double& floor) const {
  // Also the residual's own rounding: a residual below some hundred times it holds no more.
  const int n = int(x_.length());
  const int* rp = matrix_->row_ptr(0);
  const int* ci = matrix_->col_ind(0);
  const double* a = matrix_->val(0);
  const double* x = x_.GivePointer();
  double sum = 0, round = 0;
  for (int i = 0; i < n; ++i) {
    double ax = 0, mag = std::fabs(b_[unsigned(i)]);
    for (int k = rp[i]; k < rp[i + 1]; ++k) ax += a[k] * x[ci[k]], mag += std::fabs(a[k] * x[ci[k]]);
    r[i] = b_[unsigned(i)] - ax;
    sum += r[i] * r[i], round += mag * mag;
  }
  floor = 100 * std::numeric_limits<double>::epsilon() * std::sqrt(round);
  return std::sqrt(sum);
}

void ContactTemperature::Iterate() {
  // The card's own solve of the joint system, from the residual of each restart: where it converges
  // it is the answer. Where it stalls (a solid whose temperature the fluid alone holds: restarted
  // GMRES can leave its level untouched), flexible GMRES goes on over such solves of m passes, in
  // which the stalled directions are few and soon found.
  const int n = int(x_.length()), m = std::max(1, std::min({settings_->give_kdim(), kMaxRestart, n}));
  const std::size_t mm = std::size_t(m);
  const int passes = kMaxPasses, first = settings_->give_max_iter(), then = std::min(first, std::max(m, kMinPass));
  if (basis_.size() != 2 * mm + 1 || basis_[0].size() != std::size_t(n)) basis_.assign(2 * mm + 1, std::vector<double>(std::size_t(n)));
  HMatrix H(m);
  std::vector<double> g(mm + 1), cs(mm), sn(mm), y(mm + 1);
  std::vector<double*> z(mm);
  for (std::size_t k = 0; k < mm; ++k) z[k] = basis_[mm + 1 + k].data();
  const double normb = std::max(b_.norm(), 1e-300), tol = settings_->give_tol() * normb;
  settings_->matrix(matrix_.get());
  settings_->preconditione(1);
  double floor = 0, beta = Residual(basis_[0].data(), floor);
  bool solved = false;
  for (int done = 0; !solved && beta > std::max(tol, floor) && done < passes;) {
    for (double& v : basis_[0]) v /= beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int i = 0;
    bool end = false;
    while (i < m && done < passes && !end) {
      const std::size_t k = std::size_t(i);
      solved = Pass(basis_[k].data(), z[k], done == 0 ? first : then) == 0 && i == 0;
      if (solved) {
        for (int l = 0; l < n; ++l) x_[unsigned(l)] += beta * z[0][l];
        break;
      }
      matrix_->mult(z[k], basis_[k + 1].data());
      const double hn = Orthogonalise(basis_, i, basis_[k + 1].data(), H);
      for (int l = 0; l < i; ++l) ApplyPlaneRotation(H(l, i), H(l + 1, i), cs[std::size_t(l)], sn[std::size_t(l)]);
      GeneratePlaneRotation(H(i, i), H(i + 1, i), cs[k], sn[k]);
      ApplyPlaneRotation(H(i, i), H(i + 1, i), cs[k], sn[k]);
      ApplyPlaneRotation(g[k], g[k + 1], cs[k], sn[k]);
      end = std::fabs(g[k + 1]) <= tol || hn == 0 || H(i, i) == 0;
      ++i, ++done;
    }
    if (solved) break;
    // A pass that adds no direction (a breakdown of the card's method) ends the columns before it.
    const bool stalled = H(i - 1, i - 1) == 0;
    if (i > int(stalled)) Update(x_.GivePointer(), i - 1 - int(stalled), H, g.data(), z.data(), n, y.data());
    beta = Residual(basis_[0].data(), floor);
    if (stalled && i == 1) break;
  }
  if (!solved && beta > std::max(tol, floor)) settings_->NotSolved(kLabel, beta / normb);
}
