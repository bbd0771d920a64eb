/*
 * Reads a solid element set and supplies the isotropic elasticity matrices for a structural solve
 * of it. The constructor names the set and refuses material words on its card. It then builds two
 * tables of seven property functions, one for Phi problems and one for species, holding the
 * capacity and the six conductivity components. Next it reads the species block, then the Phi
 * block, then the set's PhysicalPropertiesFunctions block, in that order. Each property block also
 * places reaction and source functions into the base set's tables and creates any problem the
 * domain lacks. D_Matrix and B_Matrix build the stress-strain and strain-displacement matrices for
 * the element kind that the dimension selects.
 */
#include "domain/solidmesh.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "domain/elmsets.h"
#include "domain/phiproblem.h"
#include "domain/soliddomain.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/fluidfunction.h"
#include "input/input.h"
#include "mesh/elem.h"

namespace {

// Fixed elastic constants: D_Matrix takes no material data from the set.
constexpr double kYoung = 1e10;
constexpr double kPoisson = 0.3;

// Row 0 holds the Phi tables and row 1 the species tables; column 0 is the capacity F1 and columns
// 1 to 6 are the conductivity components in SolidComponent order, matching kKeys in
// ReadSolidProperties.
const char* const kSolidTableNames[2][7] = {
    {"Phi_F1", "Phi_F2xx", "Phi_F2xy", "Phi_F2yy", "Phi_F2xz", "Phi_F2yz", "Phi_F2zz"},
    {"Spc_F1", "Spc_F2xx", "Spc_F2xy", "Spc_F2yy", "Spc_F2xz", "Spc_F2yz", "Spc_F2zz"}};

[[noreturn]] void NotImplemented(CMType k) { OLVU_FATAL("Case " << int(k) << " not implemented\n"); }

// What a solid set card without "ElmType" or "NNode" holds.
const SetKind& SolidKind() { return KindOfSet(SetBlock::Solid, "Solid"); }

}  // namespace

// A plane problem is treated as plane stress and a three-dimensional one as ThreeDim.
SolidMesh::SolidMesh(FluidDomain* d, int num, Input* in)
    : FluidMesh(d, num, in, 3, SolidKind().elemType, SolidKind().nnode, 2, 0), kind_(Dimension_Olvu == 3 ? ThreeDim : PlaneStress) {
  const std::string name =
      in->Exist("Name") ? std::string(in->GetWord("Name", nullptr)) : "Solid Element Set_" + std::to_string(num);
  name_ = name;
  // Material data comes as field functions; words of the old card format are refused.
  if (in->Holds("Density") || in->Holds("Thermal_Conductivity"))
    OLVU_FATAL("Old fashioned Olvu format data file found\n\tA solid set's materials are no words of its card: give "
               "them as functions in its PhysicalPropertiesFunctions block: \"Function SolidDensity\", \"Function "
               "SpecificHeat\", \"Function ConductivityXX\", \"ConductivityXY\", \"ConductivityYY\" (and in space "
               "\"ConductivityXZ\", \"ConductivityYZ\", \"ConductivityZZ\").\n");
  in->ClearLine();

  // The tables must exist before ReadSolidProperties adopts functions into them.
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < 7; ++k)
      solidF_[s][k] = std::make_unique<OwningPlex<FluidFunction>>(1, kSolidTableNames[s][k]);
  // Species come first; a reader whose block is absent puts the line back with HoldLine, so the
  // next reader or the PhysicalPropertiesFunctions card still finds it.
  ReadSolidProperties(in, d, true);
  ReadSolidProperties(in, d, false);
  in->ReadCard("PhysicalPropertiesFunctions");
  funtions()->readFrom(in, "EndPhysicalPropertiesFunctions", name_.c_str());
}

SolidMesh::~SolidMesh() = default;

void SolidMesh::ReadSolidProperties(Input* in, FluidDomain* d, bool species) {
  // Species first, then the Phi problems; each card holds the capacity, the conductivity
  // components and the reaction and source, which go to the fluid set's tables.
  in->ReadLine();
  const char* block = species ? "SpeciesProperties" : "VariablesProperties";
  const std::string end = std::string("End") + block;
  const Magnitude cap = species ? Undimensional : Phi_F1, diff = species ? Spc_F2 : Phi_F2,
                  reac = species ? Spc_F3 : Phi_F3;
  if (in->Exist(block)) {
    static const char* const kKeys[NSolidComponents] = {"F2xx", "F2xy", "F2yy", "F2xz", "F2yz", "F2zz"};
    // Entry i fills problem i, so the third entry creates problem 3 when its slot in the domain
    // table is free.
    for (int i = 1;; ++i) {
      in->ReadLine();
      if (in->Exist(end.c_str())) break;
      auto read = [&](const char* key, Magnitude m) {
        return std::unique_ptr<FluidFunction>(in->GetFluidFunc(key, d, m));
      };
      auto& t = solidF_[species ? 1 : 0];
      t[0]->Adopt(read("F1", cap));
      // In two dimensions only F2xx, F2xy and F2yy are read, and the z tables stay empty.
      for (int c = 0; c < (Dimension_Olvu == 3 ? NSolidComponents : 3); ++c) t[1 + c]->Adopt(read(kKeys[c], diff));
      (species ? SpcF(2) : PhiF(3)).Adopt(read("F3", reac));
      (species ? SpcF(3) : PhiF(4)).Adopt(read("F4", reac));
      if (species ? d->SpcProblems().free(i) : d->PhiProblems().free(i))
        species ? d->CreateSpcProblem(i) : d->CreatePhiProblem(i);
    }
  } else {
    in->HoldLine();
  }
  // The number of capacity entries is checked against the domain's problem count, and the message
  // names the highest-indexed problem.
  const int have = solidF_[species ? 1 : 0][0]->count;
  if (species && d->number_of_species() > 0)
    CheckProperties(have, d->number_of_species(), d->GiveSpecies(d->SpcProblems().high)->Name());
  if (!species && d->number_of_phivariables() > 0)
    CheckProperties(have, d->number_of_phivariables(), d->GiveVariable(d->PhiProblems().high)->Name());
}

// The set's own type name is matched without regard to case before the base's test runs.
int SolidMesh::AreYou(const char* text) { return strcasecmp(text, Type()) == 0 ? 1 : Mesh::AreYou(text); }

void SolidMesh::printTo(std::ostream& out) {
  out << "\nSolidMesh " << number_ << ";\n";
  int i = 0;
  while (Elem* e = giveNextElm(i)) out << *e;
}

// No caller in the program: the structural solve of a solid set, never turned on, would call it.
MatrixT SolidMesh::D_Matrix() const {
  // With E = 1e10 and nu = 0.3, G = 1e10 / 2.6, about 3.85e9.
  const double E = kYoung, nu = kPoisson, G = E / (2 * (1 + nu));
  switch (kind_) {
    case OneDim: {
      MatrixT D(1, 1);
      D = E;
      return D;
    }
    case PlaneStress:
    case PlaneStrain: {
      MatrixT D(3, 3);
      D = 0.0;
      // For plane stress, a = 1e10 / 0.91 (about 1.10e10) and b = 0.3 a (about 3.30e9).
      const double a = kind_ == PlaneStress ? E / (1 - nu * nu) : E * (1 - nu) / ((1 + nu) * (1 - 2 * nu));
      const double b = kind_ == PlaneStress ? nu * E / (1 - nu * nu) : nu * E / ((1 + nu) * (1 - 2 * nu));
      D(1, 1) = D(2, 2) = a;
      D(1, 2) = D(2, 1) = b;
      D(3, 3) = G;
      return D;
    }
    case ThreeDim: {
      MatrixT D(6, 6);
      D = 0.0;
      // a = 7e9 / 0.52 (about 1.35e10) and b = 3e9 / 0.52 (about 5.77e9); the diagonal shear terms
      // are G.
      const double a = E * (1 - nu) / ((1 + nu) * (1 - 2 * nu)), b = nu * E / ((1 + nu) * (1 - 2 * nu));
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) D(i, j) = i == j ? a : b;
      for (int i = 4; i <= 6; ++i) D(i, i) = G;
      return D;
    }
    default:
      NotImplemented(kind_);
  }
}

// No caller in the program: as D_Matrix, the structural solve of a solid set would call it.
void SolidMesh::B_Matrix(Matrix& B, const Matrix& dN) const {
  const int n = dN.ncols;
  auto size = [&](int r, int c) {
    // B is allocated only when it is empty; a B that already has a size keeps it and is only
    // zeroed.
    if (B.size == 0) B = MatrixT(r, c);
    B = 0.0;
  };
  switch (kind_) {
    case OneDim:
      B = dN;
      return;
    case PlaneStress:
    case PlaneStrain:
      size(kind_ == PlaneStress ? 3 : 4, 2 * n);
      for (int i = 1; i <= n; ++i) {
        const double dx = dN(1, i), dy = dN(2, i);
        // Columns 2i-1 and 2i hold node i's x and y displacements; row 3 is the engineering shear
        // dy/dx pair.
        B(1, 2 * i - 1) = dx;
        B(2, 2 * i) = dy;
        B(3, 2 * i - 1) = dy;
        B(3, 2 * i) = dx;
      }
      return;
    case ThreeDim:
      size(6, 3 * n);
      for (int i = 1; i <= n; ++i) {
        const double d[3] = {dN(1, i), dN(2, i), dN(3, i)};
        // c is node i's x column, so node 2 fills columns 4, 5 and 6.
        const int c = 3 * i - 2;
        for (int k = 0; k < 3; ++k) B(1 + k, c + k) = d[k];
        // Engineering shear strains of the pairs xy, yz, xz.
        B(4, c) = d[1], B(4, c + 1) = d[0];
        B(5, c + 1) = d[2], B(5, c + 2) = d[1];
        B(6, c) = d[2], B(6, c + 2) = d[0];
      }
      return;
    default:
      NotImplemented(kind_);
  }
}
