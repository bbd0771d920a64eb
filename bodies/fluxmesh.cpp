/*
 * Reads and applies the flux boundary conditions of one body set. The constructor reads the set's
 * name, its species and Phi flux and reaction functions, and its initial-value functions, and it
 * stops at the old heat-flux word. BuildBoundaryMass measures the set's node box and builds the
 * set's boundary mass matrix. Each flux method fills nodal values and adds that matrix times them
 * to a right-hand side, so initialiseMesh must run before any of them. Nodes are indexed by their
 * number in slot slot_.
 */
#include "bodies/fluxmesh.h"

#include <strings.h>

#include <cmath>
#include <memory>
#include <string>

#include "domain/elmsets.h"
#include "domain/fluiddomain.h"
#include "domain/phiproblem.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/fluidfunction.h"
#include "input/input.h"
#include "mesh/boundarymass.h"
#include "mesh/csr.h"
#include "mesh/elem.h"
#include "solvers/sparsematrix.h"

namespace {

// The lines of one flux block up to `end`: per line the flux and the reaction, of magnitude m,
// appended to f and r; then the line after the block.
void ReadFluxLines(Input* in, FluidDomain* d, const char* end, const char* flux, const char* reaction, Magnitude m,
                   OwningPlex<FluidFunction>& f, OwningPlex<FluidFunction>& r) {
  // Each line up to the end word gives one flux and one reaction, so f and r grow together and
  // entry k of one pairs with entry k of the other.
  for (in->ReadLine(); !in->Exist(end); in->ReadLine()) {
    f.Adopt(std::unique_ptr<FluidFunction>(in->GetFluidFunc(flux, d, m)));
    r.Adopt(std::unique_ptr<FluidFunction>(in->GetFluidFunc(reaction, d, m)));
  }
  // Steps past the end word, so the caller's next read starts after the block.
  in->ReadLine();
}

// What a body set card without "ElmType" or "NNode" holds.
const SetKind& BodyKind() { return KindOfSet(SetBlock::Fluid, "Body"); }

}  // namespace

void RefuseOldHeatFlux() {
  OLVU_FATAL("Old fashioned Olvu format data file found\n\tA set's heat flux is no word of its card: give it as "
             "\"Function HeatFlux\" in the set's PhysicalPropertiesFunctions block, the flux into the domain: "
             "Function HeatFlux \"500\" [W/m2]; and for a convective edge, h (T_e - T), \"Function HeatFlux\" h T_e with "
             "\"Function HeatFluxReaction\" h: Function HeatFlux \"200\" [W/m2]; Function HeatFluxReaction \"10\" "
             "[W/m2.Gt]; The set's card names its wall type (None_Wall for heat alone).\n");
}

// With read 0 only the number is set: no name, no flux functions and no mass matrix until the set
// is built some other way.
FluxMesh::FluxMesh(FluidDomain* d, int num, Input* in, int slot, int read)
    : Mesh(100, 100, in, BodyKind().elemType, BodyKind().nnode),
      domain_(d),
      max_(3),
      min_(3),
      functions_(std::make_unique<FluidFuncTbl>(46, InternalUnits, d)),
      phiFlux_(1, "Phi_Flux"),
      phiReac_(1, "Phi_Reaction"),
      spcFlux_(1, "Spc_Flux"),
      spcReac_(1, "Spc_Reaction"),
      slot_(slot) {
  number_ = num;
  if (!read) return;
  // An unnamed set is named by its number: set 4 becomes FluxBoundary_4.
  name_ = in->Exist("Name") ? std::string(in->GetWord("Name", nullptr)) : "FluxBoundary_" + std::to_string(num);
  if (in->Holds("Heat_Flux")) RefuseOldHeatFlux();
  in->ClearLine();
  ReadFluxBlocks(in);
  in->ReadCard("InitialValuesFunctions");
  functions_->readFrom(in, "EndInitialValuesFunctions", name_.c_str());
}

FluxMesh::~FluxMesh() = default;

const char* FluxMesh::Name() { return name_.empty() ? Type() : name_.c_str(); }

int FluxMesh::AreYou(const char* text) { return strcasecmp(text, Type()) == 0 ? 1 : Mesh::AreYou(text); }

void FluxMesh::printTo(std::ostream& out) {
  out << "\n" << Type() << " " << number_ << ";\n";
  int i = 0;
  while (Elem* e = elems_->next(i)) e->PrintTo(out, 0, 0);
}

// The diagonal of the node box, for example 5 for a box of 3 by 4 by 0; it holds only after
// BuildBoundaryMass has filled max_ and min_.
double FluxMesh::Diameter() const {
  double s = 0;
  for (unsigned c = 1; c <= 3; ++c) s += (max_(c) - min_(c)) * (max_(c) - min_(c));
  return std::sqrt(s);
}

void FluxMesh::BuildBoundaryMass() {
  NodeBox(max_, min_);
  // Later calls keep the sparse pattern and only zero the matrix before CalcBodyMatrixes refills
  // it.
  if (massMatrix_) {
    massMatrix_->NullifyMatrix();
  } else {
    pattern_.reset(createSparseMatrixStruct(&domain_->nodes, this, slot_));
    massMatrix_ = std::make_unique<SystemSparseMatrix>(pattern_.get());
  }
  CalcBodyMatrixes(this, massMatrix_, slot_);
}

void FluxMesh::initialiseMesh() { BuildBoundaryMass(); }

void FluxMesh::Flux(int kind, ReaVec& values, ReaVec& rhs) {
  if (!functions_->exists(kind)) return;
  FluidFunction* f = functions_->FFunc(kind);
  if (functions_->isConstant(kind)) {
    const double v = f->evaluate_constant();
    // A constant below 1e-14 in magnitude adds nothing; any other constant fills every entry of
    // values.
    if (std::fabs(v) < 1e-14) return;
    values = v;
  } else {
    // Only this set's nodes are written; the other entries keep what they held.
    int i = 0;
    while (Node* nd = nodes_->next(i)) values(unsigned(nd->num[slot_])) = f->evaluate(nd->num[slot_]);
  }
  massMatrix_->add_mult(values, rhs);
}

void FluxMesh::evalFlux(ReaVec& values, ReaVec& rhs) { Flux(int(DofType::HeatFlux), values, rhs); }

void FluxMesh::evalFluxReaction(ReaVec& values, ReaVec& rhs) { Flux(int(DofType::HeatFluxReaction), values, rhs); }

void FluxMesh::ReadFluxBlocks(Input* in) {
  FluidDomain* d = domain_;
  in->ReadLine();
  if (in->Exist("SpeciesProperties"))
    ReadFluxLines(in, d, "EndSpeciesProperties", "Flux_Spc", "Reac_Spc", Spc_Flux, spcFlux_, spcReac_);
  // Every species needs a line of its own: fewer lines is fatal, and the message names the
  // highest-numbered one.
  if (spcReac_.count < d->number_of_species())
    OLVU_FATAL("Properties of species " << d->GiveSpecies(d->SpcProblems().high)->Name() << " not found in set "
                                        << Name() << "\n");
  if (in->Exist("VariablesProperties"))
    ReadFluxLines(in, d, "EndVariablesProperties", "Flux_Phi", "Reac_Phi", Phi_Flux, phiFlux_, phiReac_);
  if (phiReac_.count < d->number_of_phivariables())
    OLVU_FATAL("Properties of species " << d->GiveVariable(d->PhiProblems().high)->Name() << " not found in set "
                                        << Name() << "\n");
  // Keeps the line after the blocks for the constructor's read of the initial-value card.
  in->HoldLine();
}

void FluxMesh::AddFlux(FluidFunction* f, ReaVec& values, ReaVec& rhs) {
  // A function not yet initialised is first asked whether it is constant and temporal, then bound
  // before being evaluated node by node.
  if (!f->Initialised()) f->isConstant(), f->isTemporal();
  f->bind();
  int i = 0;
  while (Node* nd = nodes_->next(i)) values(unsigned(nd->num[slot_])) = f->at(nd->num[slot_]);
  massMatrix_->add_mult(values, rhs);
}

void FluxMesh::ProblemFlux(bool species, int index, ReaVec& w1, ReaVec& w2, ReaVec& F, ReaVec& G) {
  FluidFunction* q = (species ? spcFlux_ : phiFlux_).get_at(index);
  FluidFunction* g = (species ? spcReac_ : phiReac_).get_at(index);
  // When the flux or the reaction is non-null, both are added: the flux into F through w1, the
  // reaction into G through w2.
  if (q->isNull() && g->isNull()) return;
  AddFlux(q, w1, F);
  AddFlux(g, w2, G);
}

void FluxMesh::addBodyIntegral(const ReaVec& f, ReaVec& r) { massMatrix_->add_mult(f, r); }

void FluxMesh::subBodyIntegral(const ReaVec& f, ReaVec& r) { massMatrix_->sub_mult(f, r); }
