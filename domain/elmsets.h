// The kinds of element set each definition block of a data file holds, and what a set card that
// gives no "ElmType" or "NNode" means: one table, read by the solve and by the mesh tools.
#pragma once

#include "input/types.h"

class Mesh;

/// A definition block of the data file that holds element sets.
enum class SetBlock { Fluid, Solid, Total };

/// A kind of element set.
struct SetKind {
  const char* type;   ///< the word after "Type" on the set card
  ElemType elemType;  ///< the element type of a card without "ElmType"
  int nnode;          ///< the nodes per element of a card without "NNode"
  bool boundary;      ///< its elements lie on a boundary, one dimension below the problem's
};

/// The kind `type` names among the sets of `block`; fatal "ElmSet TYPE not implemented" when it
/// names none.
const SetKind& KindOfSet(SetBlock block, const char* type);

/// Fatal when the elements of set `n` (of kind `kind`, made from a card that gave "ElmType" when
/// `typed`) cannot be those of its kind in a problem of Dimension_Olvu dimensions.
void CheckSetElements(int n, const SetKind& kind, const Mesh& set, bool typed);
