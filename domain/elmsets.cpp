/*
 * Describes the kinds of element set each definition block holds, finds the kind a set card's Type
 * word names, and checks that a built set's elements have the dimension its kind requires.
 * KindOfSet compares the word without regard to case against its block's table and returns a
 * reference into a static table, so the kind stays valid for the whole run. CheckSetElements takes
 * that kind together with the mesh built from the card. An unknown word or an element type of the
 * wrong dimension ends the run with a fatal message.
 */
#include "domain/elmsets.h"

#include <strings.h>

#include <span>
#include <vector>

#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/keywords.h"
#include "mesh/mesh.h"

namespace {

// Each entry gives the Type word, the element type and nodes per element that a card without
// "ElmType" or "NNode" takes, and whether the set is a boundary set.
const SetKind kFluidSets[] = {{"Fluid", Tetrahedra, 4, false},
                              {"Body", Triangle, 3, true},
                              {"WBody", Triangle, 3, true},
                              {"FreeS", Triangle, 3, true}};
const SetKind kSolidSets[] = {{"Solid", Tetrahedra, 4, false}, {"WBody", Triangle, 3, true}};
const SetKind kTotalSets[] = {{"Interface", Linear, 2, true}};

// Any block the switch does not return for, Total among them, falls through to the Interface
// table.
std::span<const SetKind> KindsOf(SetBlock block) {
  switch (block) {
    case SetBlock::Fluid: return kFluidSets;
    case SetBlock::Solid: return kSolidSets;
    case SetBlock::Total: break;
  }
  return kTotalSets;
}

// Dimensions of an element type's elements (Punctual 0).
int ElementDimension(ElemType t) {
  // Element types the switch does not list, NoNe among them, count as dimension 0.
  switch (t) {
    case Linear: return 1;
    case Triangle:
    case Quadrilateral: return 2;
    case Tetrahedra:
    case Hexahedra:
    case Prisma: return 3;
    default: return 0;
  }
}

}  // namespace

const SetKind& KindOfSet(SetBlock block, const char* type) {
  // The words passed over are collected so that the fatal message can list every Type the block
  // accepts.
  std::vector<const char*> kinds;
  for (const SetKind& k : KindsOf(block)) {
    if (strcasecmp(type, k.type) == 0) return k;
    kinds.push_back(k.type);
  }
  const char* what = block == SetBlock::Fluid ? "The Type of a set of the fluid's block"
                     : block == SetBlock::Solid ? "The Type of a set of the solid's block"
                                                : "The Type of a set of the TotalDefinition's block";
  OLVU_FATAL("ElmSet " << type << " not implemented\n" << OneOf(what, type, kinds));
}

void CheckSetElements(int n, const SetKind& kind, const Mesh& set, bool typed) {
  // A set of elements of another dimension than its kind's is no mesh the solve can use: the
  // common slip is a card without "ElmType", whose default is another dimension's.
  const ElemType t = set.GiveElemType();
  // For example, a Body set of a 3D problem wants dimension 2, so it accepts Triangle or
  // Quadrilateral elements; a Fluid set wants dimension 3.
  const int wanted = kind.boundary ? Dimension_Olvu - 1 : Dimension_Olvu;
  // A set with no element type yet (NoNe) passes without a check.
  if (t == NoNe || ElementDimension(t) == wanted) return;
  // Indexed by the wanted dimension: a 3D boundary set reads entry 2.
  static const char* const fits[4] = {"", "Linear", "Triangle or Quadrilateral", "Tetrahedra, Hexahedra or Prisma"};
  OLVU_FATAL("Set " << n << " Type " << kind.type << " holds " << t << " elements"
                    << (typed ? "" : " (its card gives no \"ElmType\")") << ": the " << kind.type << " sets of a "
                    << Dimension_Olvu << "D problem hold " << fits[wanted] << " elements\n");
}
