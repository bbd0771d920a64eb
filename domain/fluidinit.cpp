// Sizing, initialisation and material fields of the fluid domain.
#include <cmath>

#include "domain/fluiddomain.h"
#include "domain/materialcheck.h"
#include "domain/fluidmesh.h"
#include "domain/phiproblem.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/fluidfunction.h"
#include "mesh/csr.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

// Largest |v|; 0 for an empty vector.
double MaxAbs(const ReaVec& v) { return v.length() ? v.max_abs() : 0.0; }
// Smallest |v|, likewise 0 for an empty vector, so a field that was never sized gives 0 instead of
// reading an entry that is not there.
double MinAbs(const ReaVec& v) { return v.length() ? v.min_abs() : 0.0; }

// Sets the out-of-plane velocity w and its previous-step twin w0 to 0; the count of nodes where
// either was not 0.
int ClearOutOfPlane(ReaVec& w, ReaVec& w0) {
  // Each node counts once even when both twins held a value there: w=(0,2) and w0=(1,3,5) give 3.
  int count = 0;
  // The loop runs to the longer length, so two vectors sized differently are both cleared to their
  // ends.
  for (unsigned i = 1; i <= w.length() || i <= w0.length(); ++i) {
    bool held = false;
    for (ReaVec* v : {&w, &w0})
      if (i <= v->length() && (*v)(i) != 0.0) held = true, (*v)(i) = 0.0;
    count += held;
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------- sizing

void FluidDomain::InitialiseData() {
  // These conditions are sized whatever the problem solves; the fields and conditions below only
  // when their problem is solved.
  for (int c : {FixKEnergy, FixTurbVar, FreeTurb, FixBeta, WallLawNodes, FixGradient, SymmPlaneNodes, FreeSurfNodes,
                FieldVelX, FieldVelY, FieldVelZ})
    SizeCond(c);
  for (int v : {Dens, ElemSize, TauV, TauEq, VelX, VelY, VelZ, VelWorkX, VelWorkY, VelWorkZ}) Size(v);
  // One viscosity entry per node, starting at 0.
  nu_.resize(unsigned(numNodes), 0.0);
  if (Solves(PVelocity)) {
    for (int v : {VelX0, VelY0, VelZ0, Visc, KVisc, WallFactor, BodyForceX, BodyForceY, BodyForceZ}) Size(v);
    for (int c : {FixVelX, FixVelY, FixVelZ, CondVelNodes, NormalVelNodes, LineVelNodes, DeltNodes, RemoveCondNodes})
      SizeCond(c);
  }
  if (Solves(PPressure)) {
    for (int v : {Pres, PresWork, Pres0}) Size(v);
    for (int c : {FixPres, FieldPres, CondPresNodes}) SizeCond(c);
  }
  if (Solves(PTemperature)) {
    for (int v : {Temp, Temp0, Conduct, SpHeat}) Size(v);
    for (int c : {FixTemp, FieldTemp, CondTempNodes}) SizeCond(c);
  }
  if (Solves(PPseudo)) {
    Size(Pseudo), Size(Pseudo0);
    SizeCond(FixPseudo), SizeCond(FieldPseudo);
  }
  if (Solves(PCompressibility)) Size(Compress), Size(DensCopy);
  if (Solves(PEnergy)) {
    Size(EnergyV), Size(EnergyV0);
    SizeCond(FullFixVel), SizeCond(Cond26);
  }
  // Beta is needed by the transpiration problem and also whenever any free mesh exists, even
  // without transpiration.
  if (Solves(PTranspiration) || freeMeshes_.count > 0) Size(Beta);
  if (Solves(PTurbulence)) Size(TurbLength), Size(KEnergy), Size(TVisc);
  if (Solves(PSmagorinsky)) Size(WallDist);
  if (Solves(PKinetic)) Size(KEnergy0), Size(KProduction);
  if (Solves(PKinetic2L)) Size(WallDist);
  if (Solves(PKKT)) Size(KEnergy0), Size(KTau), Size(KTau0), Size(KProduction);
  if (Solves(PKEpsilon) || Solves(PKEps2L)) Size(KEnergy0), Size(Epsilon), Size(Epsilon0), Size(KProduction);
  // Entry 18 of the results selection is the DISTANCE result.
  const bool distanceResult = WriteResultsData.length() >= 18 && WriteResultsData(18) != 0;
  // Several models and the DISTANCE result all need WallDist, so it is sized when any of them
  // asks. The length check keeps a short results selection from being read past its end.
  if (Solves(PKEpsLB) || Solves(PKEpsLS) || Solves(PKEps2L) || distanceResult) Size(WallDist);
  if (Solves(PKOmega)) Size(KEnergy0), Size(Omega), Size(Omega0), Size(Vorticity), Size(KProduction);
  if (Solves(PKOmegaSST))
    Size(KEnergy0), Size(Omega), Size(Omega0), Size(Vorticity), Size(WallDist), Size(KProduction);
  if (Solves(PSpalart)) Size(SAVar), Size(SAVar0), Size(WallDist), Size(Vorticity);
  if (Solves(PBaldwin)) Size(WallDist);
  if (Solves(PMeshDeform)) {
    // The loop takes every index from MeshX to MeshZ0, so the mesh variables must stay consecutive
    // in their enumeration.
    for (int v = MeshX; v <= MeshZ0; ++v) vars_[v].resize(unsigned(numNodes));
    SizeCond(FixMeshField), SizeCond(FixMeshNull), SizeCond(MeshNoFix);
    if (meshDefType_ == DeformationAlgorithm::ByFunctions) {
      OLVU_NOTICE("Fluid mesh deformation given by function");
      // Assigned without an index, the whole mask is set, so the function drives the mesh motion
      // at every node.
      conds_[FixMeshField].assign(1);
    }
  }

  // A single sparsity pattern is built from the nodes and fluid meshes and shared by every system,
  // Laplacian and mass matrix below, so they all have the same nonzero layout.
  pattern_.reset(createSparseMatrixStruct(nodes, fluidMeshes_, kind_));
  for (int k : {kSolve, kMomentum, kGradX, kGradY, kGradZ}) {
    sys_[k] = std::make_unique<SystemSparseMatrix>(pattern_);
  }
  lap_ = std::make_unique<SymmetricSparseMatrix>(pattern_);
  mass_ = std::make_unique<SymmetricSparseMatrix>(pattern_);
  sys_[kConvection] = std::make_unique<SystemSparseMatrix>(pattern_);
  sys_[kStreamline] = std::make_unique<SystemSparseMatrix>(pattern_);
  // The lumped vector and its inverse start at 0. EvalDomainFunction later scales by invLumped_.
  lumped_.resize(unsigned(numNodes), 0.0);
  invLumped_.resize(unsigned(numNodes), 0.0);
  // The node array is refreshed before the scalar problems and the matrices are set up, and
  // InitialiseUnknowns indexes nodeArray_ by node number.
  RefreshNodeArray();
  EachScalarProblem(*this, [](PhiProblem& p) { p.InitialisePhi(); });
  // Assembly comes last, after every matrix it fills has been created above.
  CalcSystemMatrixes();
}

// ---------------------------------------------------------------- initialisation

void FluidDomain::InitialiseDomain(std::ostream&) {
  // Every mesh is initialised before the box corners and the sets are read below.
  int i = 0;
  while (Mesh* m = meshes.next(i)) m->initialiseMesh();
  // The box diagonal: corners (0,0,0) and (2,1,2) give (2,1,2), with norm 3.
  const ReaVec diag = [&] {
    ReaVec d(3);
    for (unsigned c = 1; c <= 3; ++c) d(c) = maxCorner(c) - minCorner(c);
    return d;
  }();
  // With no reference point for the total pressure, the box's maximum corner is used.
  if (FStatic.length() == 0) {
    OLVU_WARNING(3, "Giving a reference for the total pressure is recommended\n\tNow taken in " << maxCorner(1) << " "
                                                                                              << maxCorner(2) << " "
                                                                                              << maxCorner(3));
    FStatic = maxCorner;
  }
  parts_->InitialiseSets();
  // The default length is a tenth of the diagonal: a norm of 3 gives 0.3. The 1e-14 keeps it above
  // 0 for a degenerate box.
  if (Char_Length == 0) Char_Length = 0.1 * diag.norm() + 1e-14;
  // A plane problem has no Z velocity: one given by initial data, a restart file or a boundary
  // line would only feed the speed, the wall laws and the vorticity with a value that is not there.
  if (Dimension_Olvu == 2)
    if (const int n = ClearOutOfPlane(vars_[VelZ], vars_[VelZ0]))
      OLVU_NOTICE(name_ << ": The Z velocity given at " << n << " node(s) is ignored in a two-dimensional problem");
  if (Solves(PVelocity)) {
    // Nodes in DeltNodes are removed from every velocity mask, and this happens before the
    // conditions are checked.
    for (int c : {FixVelX, FieldVelX, FixVelY, FieldVelY, FixVelZ, FieldVelZ, NormalVelNodes, LineVelNodes})
      conds_[c].andn_vec(conds_[DeltNodes]);
    // In a plane problem, Z is fixed at every node.
    if (Dimension_Olvu == 2) conds_[FixVelZ].assign(1);
    CheckBoundaryConditions();
  }
  // The smoothed start is built first, and then the variables are brought up to date with it.
  InitialiseUnknowns();
  UpdateVariables(1.0);
  if (Solves(PVelocity)) {
    // Max_Velocity is the largest nodal speed plus 1e-14, so it is never 0 for the divisions that
    // follow.
    ReaVec& s = Nodal(work_.speed);
    s.norm(vars_[VelX], vars_[VelY], vars_[VelZ]);
    Max_Velocity = MaxAbs(s) + 1e-14;
    const double nu = MaxAbs(vars_[KVisc]);
    if (nu > 0) {
      // The Reynolds number uses the largest kinematic viscosity: U=2, L=0.3 and nu=1e-6 give 6e5,
      // which warns when no turbulence model is selected.
      ReynoldsN = Max_Velocity * Char_Length / nu;
      if (ReynoldsN > 10000 && !Solves(PTurbulence))
        OLVU_WARNING(2, "Turbulence effects may appear but they won't be simulated.\n\t"
                        << "You should select a turbulence model from Data->Modules Data->QUELMA.");
    }
  } else {
    // Without a velocity problem both values are set tiny, and the boundary layer below becomes
    // Char_Length/sqrt(2e-14).
    Max_Velocity = ReynoldsN = 1e-14;
  }
  // The boundary layer thickness is L/sqrt(Re): L=0.3 and Re=6e5 give about 3.9e-4. The 1e-14
  // guards against Re=0.
  BoundlayerT = Char_Length / std::sqrt(ReynoldsN + 1e-14);
  // The initial pressure is the first solve that divides by the density: a density at or below 0
  // is refused with its value and place here, not met as a singular system. The solid domain
  // checks its own fields at its first step.
  if (kind_ != 2) {
    CheckFluidMaterials(*this, MaterialStage::Initial);
    WarnOfInviscidWalls(*this);
  }
  SolveInitialPressure();
  // The flag is 1 when any node carries a normal or a line velocity condition.
  normalCond_ = HasMembers(conds_[NormalVelNodes]) || HasMembers(conds_[LineVelNodes]) ? 1 : 0;
  i = 0;
  // Every free mesh marks its nodes in the free-surface mask and, only when FixPres has been sized
  // (pressure solved), in FixPres.
  while (Mesh* m = freeMeshes_.next(i)) {
    m->MarkNodes(conds_[FreeSurfNodes], kind_);
    if (conds_[FixPres].length()) m->MarkNodes(conds_[FixPres], kind_);
  }
  // A turbulence model with a maximum viscosity below 1e-14 only warns here; ReferenceValues is
  // where a zero viscosity stops the run.
  if (Solves(PTurbulence) && MaxAbs(vars_[Visc]) < 1e-14)
    OLVU_WARNING(0, "Turbulence has been defined will null viscosity");
  for (int j = 0; Mesh* m = meshes.next(j);) m->PostinitialiseMesh();
  parts_->StartSurfacePressure();
  // The kept vorticity of the velocity the run starts from, as each step's end keeps that of its
  // velocity (a restart file's, when it gave it, stands).
  if (vars_[Vorticity].length() && !vorticityRestored_) CalcVorticity(vars_[Vorticity]);
}

// The layout is: entry 1 is the largest eddy viscosity; entries 2/3, 4/5 and 6/7 are the largest
// and smallest |value| of Epsilon, Omega and KTau; entry 8 is the largest KEnergy. Fields that
// were never sized give 0.
ReaVec TurbulenceExtremesOf(FluidDomain& d) {
  ReaVec e(FluidDomain::kTurbulenceExtremes, 0.0);
  e(1) = MaxAbs(d.Var(TVisc));
  const int vars[3] = {Epsilon, Omega, KTau};
  for (unsigned m = 0; m < 3; ++m) e(2 + 2 * m) = MaxAbs(d.Var(vars[m])), e(3 + 2 * m) = MinAbs(d.Var(vars[m]));
  e(8) = MaxAbs(d.Var(KEnergy));
  return e;
}

void FluidDomain::ReferenceValues() {
  // A slot writes the entry one above it, so slot 10 fills entry 11.
  auto setSlot = [](unsigned slot, double lo, double hi, double mid) {
    MinValue(slot + 1) = lo, MaxValue(slot + 1) = hi, MedValue(slot + 1) = mid;
  };
  auto viscosityCheck = [&] {
    if (vars_[Visc].length() && MinAbs(vars_[Visc]) < 1e-14)
      OLVU_FATAL("Turbulence can not be solved if physical viscosity is zero somewhere\n");
  };
  // The limit tables grow to 23 entries when they are shorter.
  if (MinValue.length() < 23) MinValue.resize(23, 0.0), MaxValue.resize(23, 0.0), MedValue.resize(23, 0.0);
  // The extremes of the fields as the run started: a restarted run's fields are the restored ones,
  // and its restart file gives the extremes the run it continues set its limits from.
  ReaVec& e = turbulenceExtremes_;
  // The extremes are recomputed only when they do not already have the expected length.
  if (e.length() != kTurbulenceExtremes) e = TurbulenceExtremesOf(*this);
  const double vt = e(1);
  // The eddy viscosity limits scale its largest start value: vt=2 with ratios 0.01 and 100 gives
  // about 0.02 and 200. The midpoint is set just after.
  setSlot(10, vt * TVscMinimum + 1e-14, vt * TVscMaximum + 1e-14, 0);
  MedValue(11) = 0.5 * (MinValue(11) + MaxValue(11));
  if (Solves(PTemperature) && vars_[Temp].length()) {
    // Temperature limits are only widened by the field, never narrowed.
    if (MinAbs(vars_[Temp]) < MinValue(3)) MinValue(3) = MinAbs(vars_[Temp]);
    if (MaxAbs(vars_[Temp]) > MaxValue(3)) MaxValue(3) = MaxAbs(vars_[Temp]);
    MedValue(3) = 0.5 * (MinValue(3) + MaxValue(3));
  }
  struct Model {
    bool on;
    unsigned extreme;  // entry of the largest |value| in the extremes, the smallest next
    unsigned slot;
    double maxR, minR;
    bool tiny;
  };
  // Each row names its extremes entry and its slot: Epsilon uses entries 2/3 and writes entry 7,
  // Omega 4/5 and entry 8, KTau 6/7 and entry 9.
  const Model models[3] = {{Solves(PKEpsilon) || Solves(PKEps2L), 2, 6, EpslMaximum, EpslMinimum, true},
                           {Solves(PKOmega) || Solves(PKOmegaSST), 4, 7, OmegMaximum, OmegMinimum, true},
                           {bool(Solves(PKKT)), 6, 8, KtauMaximum, KtauMinimum, false}};
  for (const Model& m : models) {
    if (!m.on) continue;
    const double mx = e(m.extreme);
    // The limits are the largest |value| times the ratios: mx=10, minR=1e-3 and maxR=1e3 give 0.01
    // and 1e4. The middle is the smallest |value|.
    setSlot(m.slot, mx * m.minR + 1e-14, mx * m.maxR + 1e-14, e(m.extreme + 1) + (m.tiny ? 1e-14 : 0));
    // Every active model stops the run when the physical viscosity is 0 at any node.
    viscosityCheck();
  }
  if (!Solves(PTurbulence)) return;
  const double k = e(8);
  // Entry 6 holds the K limits. Its middle keeps its old value until it is replaced further down.
  setSlot(5, k * KenrMinimum + 1e-14, k * KenrMaximum + 1e-14, MedValue(6));
  const char* ending = " ) of given Eddy Viscosity maximum limit.\n\tCheck data in PROBLEM->Turbulence.";
  if (Solves(PKEpsilon) || Solves(PKEps2L)) {
    // Here 0.09·kmin²/εmin is the eddy viscosity the minimum limits imply, taken against the
    // maximum eddy viscosity. kmin=0.01, εmin=1e-4 and a maximum of 1 give 0.09, which does not
    // warn. The 1e-14 in the limits keeps the divisors above 0.
    const double F = 0.09 * MinValue(6) * MinValue(6) / MinValue(7) / MaxValue(11);
    if (F > 0.1) OLVU_WARNING(3, "K and Epsilon minimum limits correspond to a high value ( Factor = " << F << ending);
  }
  if (Solves(PKOmega) || Solves(PKOmegaSST)) {
    // Here kmin/ωmin is the eddy viscosity the minimum limits imply: kmin=0.01, ωmin=0.05 and a
    // maximum of 1 give 0.2, which warns.
    const double F = MinValue(6) / MinValue(8) / MaxValue(11);
    if (F > 0.1) OLVU_WARNING(3, "K and Omega minimum limits correspond to a high value ( Factor = " << F << ending);
  }
  MedValue(6) = 0.5 * (MinValue(6) + MaxValue(6));
  viscosityCheck();
}

// The solve matrix is overwritten with the Laplacian, and the right side is zeroed. Nodes that are
// far, fixed, or carry a normal or line condition keep their values, and the rest become the
// Laplace interpolation between them. comp picks VelX+comp, so VelX, VelY and VelZ must stay
// consecutive.
void FluidDomain::SmoothComponent(int comp, const BitVec& fixed, const BitVec& far) {
  SystemSparseMatrix* A = sys_[kSolve];
  A->copy_val(lap_);
  ReaVec& rhs = Rhs(comp);
  rhs = 0.0;
  ReaVec& u = vars_[VelX + comp];
  const BitVec& normal = conds_[NormalVelNodes];
  const BitVec& line = conds_[LineVelNodes];
  BitVec imposed = far;
  for (int k = 1; k <= numNodes; ++k) {
    const unsigned i = unsigned(k);
    // Each mask is tested only when it is sized, since it may not be in use.
    if ((fixed.length() && fixed(i)) || (normal.length() && normal(i)) || (line.length() && line(i)))
      imposed.assign(i, 1);
  }
  A->Fix_Eliminate(imposed, u, rhs);
  solver1_->solve(rhs, u, A, 1, "Smoothing initial velocity");
}

void FluidDomain::InitialiseUnknowns() {
  // A smooth start is made only when it is asked for, there are nodes, and velocity is solved.
  if (!Smooth_Field || numNodes == 0 || !Solves(PVelocity)) return;
  ReaVec centre(3);
  double radius = 0;
  for (unsigned c = 1; c <= 3; ++c) centre(c) = 0.5 * (maxCorner(c) + minCorner(c));
  {
    ReaVec d(3);
    for (unsigned c = 1; c <= 3; ++c) d(c) = maxCorner(c) - minCorner(c);
    // The imposed ring starts at 0.3 of the diagonal from the box centre: a diagonal of 3 gives
    // 0.9.
    radius = 0.3 * d.norm();
  }
  BitVec far{unsigned(numNodes)};
  for (int k = 1; k <= numNodes; ++k) {
    // nodeArray_ is 0-based while node numbers start at 1.
    const ReaVec& p = *nodeArray_[std::size_t(k - 1)];
    double d2 = 0;
    for (unsigned c = 1; c <= 3; ++c) d2 += (p(c) - centre(c)) * (p(c) - centre(c));
    if (std::sqrt(d2) > radius) far.assign(unsigned(k), 1);
  }
  // The three components are solved one after another, each reloading the Laplacian into the same
  // solve matrix.
  SmoothComponent(0, conds_[FixVelX], far);
  SmoothComponent(1, conds_[FixVelY], far);
  SmoothComponent(2, conds_[FixVelZ], far);
}

// ---------------------------------------------------------------- material fields

void FluidDomain::EvalDomainFunction(DofType kind, ReaVec& out) {
  // A field that is not sized per node is left untouched, because it is not in use.
  if (int(out.length()) != numNodes) return;
  out = 0.0;
  const int k = int(kind);
  // With a single set, its function fills the nodes directly with no weighting. A set without the
  // function leaves the field at 0.
  if (fluidMeshes_.count == 1) {
    int i = 0;
    auto* m = static_cast<FluidMesh*>(fluidMeshes_.next(i));
    if (FluidFunction* f = m->funtions()->FFunc(k)) {
      // Before first use, the function's constant and temporal queries are run.
      if (!f->Initialised()) f->isConstant(), f->isTemporal();
      f->fill(out);
    }
    return;
  }
  int i = 0;
  while (Mesh* mesh = fluidMeshes_.next(i)) {
    auto* m = static_cast<FluidMesh*>(mesh);
    FluidFunction* f = m->funtions()->FFunc(k);
    // Sets lacking the function add nothing, and nodes reached only by such sets stay at 0.
    if (!f) continue;
    if (!f->Initialised()) f->isConstant(), f->isTemporal();
    const IntVec& ids = m->DomainNodes();
    // The function adds its values at the set's domain nodes, weighted by the set's LN_N entries.
    f->addWeighted(out, &ids[0], m->LN_N().GivePointer(), int(ids.length()));
  }
  // The sum is multiplied node by node by invLumped_.
  out.product(invLumped_);
}

void FluidDomain::UpdateDomainFunction(DofType kind, ReaVec& out) {
  // A field whose function does not vary in time is kept as it is.
  if (int(out.length()) != numNodes || !VariesInTime(kind)) return;
  if (fluidMeshes_.count == 1) {
    int i = 0;
    // With one set, a refill needs no weighting or lumping.
    static_cast<FluidMesh*>(fluidMeshes_.next(i))->funtions()->FFunc(int(kind))->fill(out);
    return;
  }
  // Several sets need the full weighted re-evaluation.
  EvalDomainFunction(kind, out);
}

// The answer is true as soon as any set's function for the kind is temporal.
bool FluidDomain::VariesInTime(DofType kind) {
  int i = 0;
  while (Mesh* mesh = fluidMeshes_.next(i)) {
    FluidFunction* f = static_cast<FluidMesh*>(mesh)->funtions()->FFunc(int(kind));
    if (f && f->isTemporal()) return true;
  }
  return false;
}
