// Element-set block and node numbering of the fluid domain.
#include <strings.h>

#include <memory>
#include <utility>

#include "domain/fluiddomain.h"
#include "domain/fluidmesh.h"
#include "foundation/error.h"
#include "input/input.h"

// Reads the element-set cards and files each set by type; every type other than Fluid and FreeS
// becomes a body set, with the WBody flag passed on.
void FluidDomain::ReadElmSets(Input* in) {
  ReadElmSetCards(in, allNodes, SetBlock::Fluid, [&](int n, const SetKind& kind) {
    // Each set is entered in the domain table first, which owns it: a repeated number stops
    // before the set is lost.
    if (strcasecmp(kind.type, "Fluid") == 0) {
      Mesh* m = meshes.Adopt(n, std::make_unique<FluidMesh>(this, n, in, 3, kind.elemType, kind.nnode, kind_, 1));
      fluidMeshes_.set_at(n, m);
      return m;
    }
    if (strcasecmp(kind.type, "FreeS") == 0) {
      if (!Solves(PTranspiration))
        OLVU_WARNING(0, "Free Surface set found, but will not be solved.\n\t Did you forget to define transpiration problem?");
      Mesh* m = meshes.Adopt(n, parts_->NewFreeSurfaceSet(n, in));
      freeMeshes_.set_at(n, m);
      return m;
    }
    Mesh* m = meshes.Adopt(n, parts_->NewBodySet(n, in, strcasecmp(kind.type, "WBody") == 0));
    bodyMeshes_.set_at(n, m);
    return m;
  });
  // Checked only after every card is read: at least one Fluid set is required, and transpiration
  // also requires a free-surface set.
  if (fluidMeshes_.count == 0)
    OLVU_FATAL("Fluid not defined.\nAssign Fluid properties to the geometry.\nCheck the problem definition in the data file.\n");
  if (bodyMeshes_.count == 0)
    OLVU_NOTICE("FluidBoundaries not defined. Is this right? Did you forget to mesh surfaces or lines?");
  if (Solves(PTranspiration) && freeMeshes_.count == 0) OLVU_FATAL("Free Surfaces not defined for transpiration problem.\n");
}

void FluidDomain::ReadNodes(Input*) {
  // The map is indexed by global node number; it only grows, and 0 marks a node this domain has
  // not numbered.
  const int total = allNodes->high > 0 ? allNodes->high : 0;
  if (int(globalToLocal_.length()) < total) globalToLocal_.resize(unsigned(total), 0);
  numNodes = 0;
  int im = 0;
  while (Mesh* m = fluidMeshes_.next(im)) {
    int in = 0;
    while (Node* nd = m->giveNextNode(in)) {
      const int p = nd->num[0];
      // A node shared by several fluid sets is numbered once, by the first set that reaches it, so
      // local numbers run 1..numNodes in order of first visit.
      if (!nodes.free(p)) continue;
      ++numNodes;
      globalToLocal_(unsigned(p)) = numNodes;
      nodes.set_at(p, nd);
      nd->num[kind_] = numNodes;
    }
  }
  parts_->DropDryElements();
  toGlobal_.resize(unsigned(numNodes), 0);
  // Inverts the map; global numbers with no local number are skipped.
  for (int p = 1; p <= int(globalToLocal_.length()); ++p) {
    const int local = globalToLocal_(unsigned(p));
    if (local > 0 && local <= numNodes) toGlobal_(unsigned(local)) = p;
  }
  // Domain box.
  int i = 0;
  bool first = true;
  while (Node* nd = nodes.next(i))
    for (unsigned c = 1; c <= 3; ++c) {
      if (first || (*nd)(c) > maxCorner(c)) maxCorner(c) = (*nd)(c);
      if (first || (*nd)(c) < minCorner(c)) minCorner(c) = (*nd)(c);
      // first is cleared only after all three components of the first node, so that node seeds
      // both corners.
      if (c == 3) first = false;
    }
  nodeOrder_.resize(unsigned(numNodes), 1000);
  // Every node starts at order 1000; a node in several sets keeps the order of the last set that
  // visits it.
  nodeOrder_ = 1000;
  im = 0;
  while (Mesh* m = fluidMeshes_.next(im)) {
    // One mask per fluid set over local numbers, kept under the set's number.
    auto b = std::make_unique<BitVec>(unsigned(numNodes));
    const int order = giveOrder(m->GiveElemOrder());
    int in = 0;
    while (Node* nd = m->giveNextNode(in)) {
      b->assign(unsigned(nd->num[kind_]), 1);
      nodeOrder_(unsigned(nd->num[kind_])) = order;
    }
    nodeMaterial_.Adopt(m->Num(), std::move(b));
  }
  RefreshNodeArray();
}
