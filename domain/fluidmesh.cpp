/*
 * Each FluidMesh is one set of fluid elements. Its constructor reads the set's card: the name, the
 * species and variable property lines, and then the PhysicalPropertiesFunctions block into a
 * function table owned by the set. The domain later calls initialiseMesh to take the set's
 * bounding extremes. It calls initialiseLN_N at each assembly to gather a domain-wide nodal vector
 * into the set's own node order. That gather goes through domainNodes_, which NumberNodes rebuilds
 * from each node's number in slot_ whenever the set's node count has changed.
 */
#include "domain/fluidmesh.h"

#include <strings.h>

#include <memory>
#include <string>

#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "domain/phiproblem.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "foundation/threads.h"
#include "input/fluidfunction.h"
#include "input/input.h"

FluidMesh::FluidMesh(FluidDomain* d, int num, Input* in, int, ElemType type, int nnode, int slot, int read)
    : Mesh(100, 100, in, type, nnode),
      domain_(d),
      slot_(slot),
      phiF_{{1, "Phi_F1"}, {1, "Phi_F1"}, {1, "Phi_F2"}, {1, "Phi_F3"}, {1, "Phi_F4"}},
      spcF_{{1, "Spc_F1"}, {1, "Spc_F2"}, {1, "Spc_F3"}, {1, "Spc_F4"}, {1, "Spc_F5"}},
      max_(3),
      min_(3) {
  number_ = num;
  functions_ = std::make_unique<FluidFuncTbl>(46, InternalUnits, d);
  // With read at 0, only the empty tables are built and no input is read.
  if (!read) return;

  // Without a Name word, the set is named from its number, as "Fluid Element Set_3".
  name_ = in->Exist("Name") ? std::string(in->GetWord("Name", nullptr))
                            : "Fluid Element Set_" + std::to_string(num);
  if (in->Holds("Density"))
    OLVU_FATAL("Old fashioned Olvu format data file found\n\tA set's density is no word of its card: give it as "
               "\"Function Density\" in the set's PhysicalPropertiesFunctions block, with its other materials: "
               "Function Density \"1000\" [Kg/m3];\n");
  // Every word of the set card is the set's, the element description's or the block's: any other
  // (a misspelt keyword above all) is a fault of the data.
  in->ClearLine();

  // The species and variable lines are read before the block card.
  ReadProblemProperties(in);
  in->ReadCard("PhysicalPropertiesFunctions");
  functions_->readFrom(in, "EndPhysicalPropertiesFunctions", name_->c_str());

  // Two fluids of the pseudoconcentration have a density that varies by their nature.
  if (!d->Solves(PCompressibility) && !TwoFluids(*d) && functions_->exists(int(DofType::Density)) &&
      !functions_->isConstant(int(DofType::Density)))
    OLVU_WARNING(2, "Variable density found in set " << *name_ << " running uncompressible problem.");
}

FluidMesh::~FluidMesh() = default;

void FluidMesh::CheckProperties(int have, int problems, const char* last) {
  if (have < problems) OLVU_FATAL("Properties of species " << last << " not found in set " << Name() << "\n");
}

void FluidMesh::ReadProblemProperties(Input* in) {
  FluidDomain* d = domain_;
  in->ReadLine();
  if (in->Exist("SpeciesProperties")) {
    for (int i = 1;; ++i) {
      in->ReadLine();
      if (in->Exist("EndSpeciesProperties")) break;
      const Magnitude mags[5] = {Undimensional, Spc_F2, Spc_F3, Spc_F3, Spc_F5};
      for (int k = 0; k < 5; ++k) {
        const std::string key = "F" + std::to_string(k + 1);
        // Each species line adopts one function into each of the five tables, so a table's count
        // equals the lines read.
        spcF_[k].Adopt(std::unique_ptr<FluidFunction>(in->GetFluidFunc(key.c_str(), d, mags[k])));
      }
      // Line i creates species problem i unless it already exists.
      if (d->SpcProblems().free(i)) d->CreateSpcProblem(i);
    }
    in->ReadLine();
  }
  // Fewer lines than species stop the run, naming the highest species.
  if (d->number_of_species() > 0)
    CheckProperties(spcF_[0].count, d->number_of_species(), d->GiveSpecies(d->SpcProblems().high)->Name());
  if (in->Exist("VariablesProperties")) {
    for (int i = 1;; ++i) {
      in->ReadLine();
      if (in->Exist("EndVariablesProperties")) break;
      const char* keys[5] = {"F1t", "F1c", "F2", "F3", "F4"};
      const Magnitude mags[5] = {Phi_F1, Phi_F1, Phi_F2, Phi_F3, Phi_F3};
      for (int k = 0; k < 5; ++k)
        phiF_[k].Adopt(std::unique_ptr<FluidFunction>(in->GetFluidFunc(keys[k], d, mags[k])));
      if (d->PhiProblems().free(i)) d->CreatePhiProblem(i);
    }
    in->ReadLine();
  }
  if (d->number_of_phivariables() > 0)
    CheckProperties(phiF_[0].count, d->number_of_phivariables(), d->GiveVariable(d->PhiProblems().high)->Name());
  // The last line read is held, so the next card reader sees it again.
  in->HoldLine();
}

const char* FluidMesh::Name() { return name_ ? name_->c_str() : Type(); }

int FluidMesh::AreYou(const char* text) { return strcasecmp(text, Type()) == 0 ? 1 : Mesh::AreYou(text); }

void FluidMesh::printTo(std::ostream& out) { out << "\nFluidMesh " << number_ << ";\n"; }

void FluidMesh::initialiseMesh() {
  int i = 0;
  Node* first = nodes_->next(i);
  if (!first) first = nodes_->get_at(1);  // an empty set ends with the table's own message
  // The extremes start from the first node's coordinates and are then widened by every node.
  for (int c = 1; c <= 3; ++c) max_(unsigned(c)) = min_(unsigned(c)) = (*first)(unsigned(c));
  i = 0;
  while (Node* nd = nodes_->next(i))
    for (unsigned c = 1; c <= 3; ++c) {
      if ((*nd)(c) > max_(c)) max_(c) = (*nd)(c);
      if ((*nd)(c) < min_(c)) min_(c) = (*nd)(c);
    }
}

void FluidMesh::NumberNodes() {
  // Entry k holds the domain number, in slot_, of the set's k-th node, starting at 1.
  domainNodes_.resize(unsigned(nodes_->count), 0);
  int i = 0, k = 0;
  while (Node* nd = nodes_->next(i)) domainNodes_(unsigned(++k)) = nd->num[slot_];
}

void FluidMesh::initialiseLN_N(ReaVec& v) {
  // The numbering is rebuilt only when the set's node count has changed.
  if (int(domainNodes_.length()) != nodes_->count) NumberNodes();
  lnn_.resize(unsigned(nodes_->count), 0.0);
  // Runs at every system assembly: shared among the threads like the assembly itself.
  const IntVec& dn = domainNodes_;
  const double* from = v.GivePointer();
  double* to = lnn_.GivePointer();
  // Each k writes only its own entry, so the threads never share a target. Domain numbers start at
  // 1, hence the -1.
  ParallelFor(dn.length(), [&dn, from, to](std::size_t k) { to[k] = from[dn[unsigned(k)] - 1]; });
}
