/*
 * Reads a fluid-solid interface set, builds one boundary mass matrix per side, and applies the
 * contact's flux reactions and heat exchange. The constructor reads the resistance functions from
 * the set card and the optional species and Phi blocks. Once the caller has read the elements,
 * initialiseMesh maps each node to both numberings, fills the mass matrices, derives each node's
 * contact area and registers the set with both domains. The flux, exchange and conductance methods
 * then rely on the node maps, the matrices and area_ that it set up. NoticeUnjoinedContacts
 * separately reports fluid and solid sets that touch without an interface set.
 */
#include "domain/interfmesh.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <string>

#include "domain/elmsets.h"
#include "domain/fluiddomain.h"
#include "domain/resultblock.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/fluidfunction.h"
#include "input/input.h"
#include "mesh/boundarymass.h"
#include "mesh/csr.h"
#include "mesh/elem.h"
#include "mesh/textscan.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

// The first word of the next card, the stream left where it was.
std::string PeekWord(Input* in) {
  std::istream& s = *in->GiveStream();
  const auto at = s.tellg();
  // The card reader's own cut: a word in any comment ("!" or "{ ... }") is none.
  const std::string w = ReadCardWord(s);
  // Resets the flags the look-ahead may have set at the end of the file, so that seekg can still
  // move the stream back.
  s.clear();
  s.seekg(at);
  return w;
}

// Only the key's length is compared, ignoring case, so a word that merely begins with the key also
// matches.
bool StartsWith(const std::string& w, const char* key) { return strncasecmp(w.c_str(), key, std::strlen(key)) == 0; }

// What an interface set card without "ElmType" or "NNode" holds.
const SetKind& InterfaceKind() { return KindOfSet(SetBlock::Total, "Interface"); }

}  // namespace

InterfMesh::InterfMesh(int num, Input* in, FluidDomain* fluid, FluidDomain* solid)
    : Mesh(100, 100, in, InterfaceKind().elemType, InterfaceKind().nnode), fluid_(fluid), solid_(solid), max_(3), min_(3) {
  number_ = num;
  if (!fluid || !solid) OLVU_FATAL("Interface set " << num << " needs both a fluid and a solid domain\n");
  name_ = in->Exist("Name") ? std::string(in->GetWord("Name", nullptr)) : "Interface_" + std::to_string(num);
  if (in->Exist("Rest_Tem")) {
    // The contact conductance: heat per unit area and unit temperature difference.
    thermal_[0].reset(in->GetFluidFunc("Rest_Tem", fluid, HeatFluxReaction));
    thermal_[1].reset(in->GetFluidFunc("Rest_Tem", solid, HeatFluxReaction));
    // The returned value is discarded: for a constant conductance this call only stops the run
    // early when it is negative. Non-constant values are checked node by node when they are
    // evaluated.
    if (thermal_[0]->isConstant()) Conductance(thermal_[0]->evaluate_constant(), 0);
  }
  // The rest of the set card is the element description: any other word is a fault of the data.
  in->ClearLine();
  // Each block is looked for once, in this order: a Phi block placed before a species block leaves
  // the species block unread here.
  ReadBlock(in, "SpeciesProperties", "Rest_Spc", Spc_Flux, species_);
  ReadBlock(in, "VariablesProperties", "Rest_Phi", Phi_Flux, phi_);
  bool any = IsTempInterface();
  // Only the fluid-side tables are checked; lines of "Off" add null entries and count as no data.
  for (const auto& f : species_[0]) any = any || f;
  for (const auto& f : phi_[0]) any = any || f;
  if (!any) OLVU_FATAL("No data found for interface " << name_ << ". Set contacts On.\n");
  // The box stays zero until initialiseMesh fills it from the nodes.
  max_ = 0.0;
  min_ = 0.0;
}

bool InterfMesh::ReadBlock(Input* in, const char* block, const char* word, Magnitude m,
                           std::vector<std::unique_ptr<FluidFunction>>* t) {
  // Elements follow the set card directly when no block is given: look before reading a card.
  if (!StartsWith(PeekWord(in), block)) return false;
  in->ReadCard(block);
  const std::string end = std::string("End") + block;
  for (;;) {
    in->ReadLine();
    // The end word is checked before "Off", so a block ends at its end card whatever else that
    // line holds.
    if (in->Exist(end.c_str())) return true;
    if (in->Exist("Off")) {
      // A null pair keeps entry k-1 aligned with problem k, so Has reports problem k as having no
      // resistance.
      t[0].emplace_back(), t[1].emplace_back();
      in->ClearLine();  // a line of "Off" alone: any other word is a fault of the data
      continue;
    }
    // The same word yields one function per side, and the line's position in the block gives its
    // problem number.
    t[0].emplace_back(in->GetFluidFunc(word, fluid_, m));
    t[1].emplace_back(in->GetFluidFunc(word, solid_, m));
  }
}

// The set's elements, which its reader made, are its own.
InterfMesh::~InterfMesh() { DeleteEntries(*elems_); }

int InterfMesh::AreYou(const char* text) { return strcasecmp(text, Type()) == 0 ? 1 : Mesh::AreYou(text); }

void InterfMesh::printTo(std::ostream& out) {
  out << "\nInterfMesh " << number_ << ";\n";
  int i = 0;
  while (Elem* e = giveNextElm(i)) out << *e;
}

void InterfMesh::initialiseMesh() {
  nodeCount_ = nodes_->count;
  int i = 0;
  Node* first = nodes_->next(i);
  if (!first) first = nodes_->get_at(1);  // an empty set ends with the table's own message
  for (unsigned c = 1; c <= 3; ++c) max_(c) = min_(c) = (*first)(c);
  fluidNum_.resize(unsigned(nodeCount_), 0);
  solidNum_.resize(unsigned(nodeCount_), 0);
  i = 0;
  unsigned k = 0;
  while (Node* nd = nodes_->next(i)) {
    for (unsigned c = 1; c <= 3; ++c) {
      if ((*nd)(c) > max_(c)) max_(c) = (*nd)(c);
      if ((*nd)(c) < min_(c)) min_(c) = (*nd)(c);
    }
    // num[1] and num[2] are the node's fluid and solid numbers, a value of 0 or below meaning the
    // domain lacks the node; num[0] is the problem-wide number used in the message.
    if (nd->num[1] <= 0)
      OLVU_FATAL("Interface set " << number_ << ": node " << nd->num[0] << " is not a node of the fluid domain\n");
    if (nd->num[2] <= 0)
      OLVU_FATAL("Interface set " << number_ << ": node " << nd->num[0] << " is not a node of the solid domain\n");
    // k counts nodes in node-table order, so entry j of both maps and of area_ belongs to the same
    // node.
    fluidNum_(++k) = nd->num[1];
    solidNum_(k) = nd->num[2];
  }
  FluidDomain* side[2] = {fluid_, solid_};
  // The pattern and the matrices are built only once; later calls only zero and refill the values,
  // which assumes the set's nodes have not changed.
  if (!mass_[0])
    for (int s = 0; s < 2; ++s) {
      pattern_[s].reset(createSparseMatrixStruct(&side[s]->nodes, this, s + 1));
      mass_[s] = std::make_unique<SystemSparseMatrix>(pattern_[s].get());
    }
  for (int s = 0; s < 2; ++s) {
    mass_[s]->NullifyMatrix();
    CalcBodyMatrixes(this, mass_[s].get(), s + 1);
  }
  // Contact area per node: the fluid-side row sums.
  area_.resize(unsigned(nodeCount_), 0.0);
  // Row r is the node's zero-based fluid row. For a boundary mass matrix, a row sum is the
  // integral of that node's shape function, so with linear elements each end of an edge of length
  // L gets L/2 from that edge.
  for (unsigned j = 1; j <= unsigned(nodeCount_); ++j) {
    const int r = fluidNum_(j) - 1;
    const double* v = mass_[0]->val_vec(r);
    double s = 0;
    for (int q = 0; q < mass_[0]->row_size(r); ++q) s += v[q];
    area_(j) = s;
  }
  // AddInterface skips a set already registered, so calling initialiseMesh again adds no
  // duplicate.
  fluid_->AddInterface(this);
  solid_->AddInterface(this);
}

void InterfMesh::FluxReaction(int side, ReaVec& work, ReaVec& out, int kind, int index) {
  FluidFunction* f = nullptr;
  if (kind == 1) f = thermal_[side].get();
  else if (kind == 2 && Has(species_[side], index)) f = species_[side][std::size_t(index - 1)].get();
  else if (kind == 3 && Has(phi_[side], index)) f = phi_[side][std::size_t(index - 1)].get();
  if (!f || f->isNull()) return;
  if (f->isConstant()) {
    const double v = f->evaluate_constant();
    // A constant near zero adds nothing. Otherwise every entry of work takes the value, and
    // add_mult adds the matrix times work to out.
    if (std::fabs(v) < 1e-14) return;
    work = v;
  } else {
    const IntVec& num = side == 0 ? fluidNum_ : solidNum_;
    f->bind();
    for (unsigned j = 1; j <= num.length(); ++j) work(unsigned(num(j))) = f->at(num(j));
  }
  mass_[side]->add_mult(work, out);
}

void InterfMesh::solveFluidFluxReaction(ReaVec& work, ReaVec& out, int kind, int index) {
  FluxReaction(0, work, out, kind, index);
}

void InterfMesh::solveSolidFluxReaction(ReaVec& work, ReaVec& out, int kind, int index) {
  FluxReaction(1, work, out, kind, index);
}

void InterfMesh::communicateReaVec(ReaVec& fluid, ReaVec& solid) {
  for (unsigned j = 1; j <= fluidNum_.length(); ++j) {
    const unsigned a = unsigned(fluidNum_(j)), b = unsigned(solidNum_(j));
    // The fluid value is saved before it is overwritten, so both sides receive the original sum:
    // fluid 2 and solid 5 both become 7.
    const double x = fluid(a);
    fluid(a) = x + solid(b);
    solid(b) = x + solid(b);
  }
}

double InterfMesh::Conductance(double h, int node) const {
  // A negative conductance drives heat from the colder side into the warmer one: refused, as a
  // negative conductivity is.
  if (!(h >= 0)) {
    std::ostringstream at;
    if (node > 0) at << " at node " << node;
    OLVU_FATAL("Wrong contact conductance (Rest_Tem < 0.0) found in interface " << name_ << ": "
               << h * OutputFactor(HeatFluxReaction) << at.str() << ".\n\tCheck material data.\n");
  }
  return h;
}

void InterfMesh::HeatExchange(FluidDomain* d, SystemSparseMatrix* A, ReaVec& b) {
  // Any domain other than fluid_ is handled as the solid side.
  const int side = d == fluid_ ? 0 : 1;
  FluidFunction* R = thermal_[side].get();
  ReaVec& other = (side == 0 ? solid_ : fluid_)->Var(Temp);
  if (!R || other.length() == 0 || R->isNull()) return;
  const IntVec& mine = side == 0 ? fluidNum_ : solidNum_;
  const IntVec& theirs = side == 0 ? solidNum_ : fluidNum_;
  const bool constant = R->isConstant();
  const double r0 = constant ? R->evaluate_constant() : 0;
  if (!constant) R->bind();
  for (unsigned j = 1; j <= mine.length(); ++j) {
    const int a = mine(j);
    // h is the node's conductance times its area: a conductance of 10 over an area of 0.5 adds 5
    // to the diagonal and 5 times the other side's temperature to b.
    const double h = (constant ? r0 : Conductance(R->at(a), GlobalOf(side, j))) * area_(j);
    // A is indexed from zero, while b and the IntVec maps are indexed from one.
    A->diag(a - 1) += h;
    b(unsigned(a)) += h * other(unsigned(theirs(j)));
  }
}

void InterfMesh::ContactConductances(std::vector<double>& hA) {
  hA.assign(std::size_t(nodeCount_), 0.0);
  for (int side = 0; side < 2; ++side) {
    FluidFunction* R = thermal_[side].get();
    if (!R || R->isNull()) continue;
    const IntVec& num = side == 0 ? fluidNum_ : solidNum_;
    const bool constant = R->isConstant();
    const double r0 = constant ? R->evaluate_constant() : 0;
    if (!constant) R->bind();
    for (unsigned j = 1; j <= num.length(); ++j)
      hA[j - 1] += 0.5 * (constant ? r0 : Conductance(R->at(num(j)), GlobalOf(side, j))) * area_(j);
  }
}

void FluidDomain::AddInterface(InterfMesh* m) {
  if (std::find(interfaces_.begin(), interfaces_.end(), m) == interfaces_.end()) interfaces_.push_back(m);
}

void NoticeUnjoinedContacts(FluidDomain& fluid, FluidDomain& solid, const std::vector<InterfMesh*>& contacts) {
  // By problem node: held by a contact, and the last solid set (counted from 1) that holds it.
  const std::size_t n = GlobalToFluid.length() + 1;
  std::vector<char> joined(n, 0);
  std::vector<int> inSolid(n, 0);
  for (InterfMesh* m : contacts) {
    int i = 0;
    while (Node* nd = m->giveNextNode(i)) joined[std::size_t(nd->num[0])] = 1;
  }
  int ks = 0, stamp = 0;
  while (Mesh* s = solid.giveNextDomainMesh(ks)) {
    // Each solid set marks its nodes with a new stamp, so marks left by earlier sets never match
    // and the vector need not be cleared between sets.
    ++stamp;
    int i = 0;
    while (Node* nd = s->giveNextNode(i)) inSolid[std::size_t(nd->num[0])] = stamp;
    int kf = 0;
    while (Mesh* f = fluid.giveNextDomainMesh(kf)) {
      int shared = 0, j = 0;
      while (Node* nd = f->giveNextNode(j)) shared += inSolid[std::size_t(nd->num[0])] == stamp && !joined[std::size_t(nd->num[0])];
      if (shared)
        OLVU_NOTICE("Fluid set " << f->Name() << " and solid set " << s->Name() << " share " << shared
                                 << " nodes that no interface set joins: without an interface set no heat crosses them.");
    }
  }
}
