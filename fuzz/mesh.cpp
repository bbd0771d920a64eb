// Mesh readers: the input is a data file, read after its first byte. An even first byte reads its
// node block and one element set with the card readers ("Nodes" and "FluidElmSet" cards), as the
// solve's domains do; an odd one runs the mesh tools' reading of the whole file (Write_Mesh, or
// Write_BoundMesh when bit 1 is set), which ends in the mesh file it writes.
#include <memory>
#include <vector>

#include "driver/problem.h"
#include "fuzz/fuzz_target.h"
#include "input/input.h"
#include "mesh/elem.h"
#include "mesh/mesh.h"

namespace olvu_fuzz {

namespace {

// The tables never delete what they hold: the nodes and elements go here
// however the input ends.
struct Owned {
  Plex<Node> nodes{100, "All the Nodes"};
  std::unique_ptr<Mesh> mesh;
  ~Owned() {
    int i = 0;
    if (mesh)
      while (Elem* e = mesh->giveNextElm(i)) delete e;
    i = 0;
    while (Node* nd = nodes.next(i)) delete nd;
  }
};

// The node block and one element set, read card by card.
void ReadCards(const char* name) {
  Owned own;
  Input in(name);
  in.ReadCard("Nodes");
  ReadNodesFromAscii(&in, &own.nodes, 2.0, 3);
  in.ReadCard("FluidElmSet");
  own.mesh = std::make_unique<Mesh>(100, 100, &in, NoNe, 0);
  own.mesh->ReadElemsFromAscii(&in, &own.nodes);
  in.ReadCard("End");
}

// The mesh tool's reading of the data file and the mesh file it writes.
void RunMeshTool(const char* name, const char* tool) {
  Problem problem(name, tool);
  problem.ExecuteTool(tool, {});
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  ScratchFile file("fuzz_case.dat", Text(data + 1, size - 1));
  if (!(data[0] & 1)) return ReadCards(file.name());
  ScratchFile written("fuzz_case.dat.out.msh", "");  // removed with the input
  RunMeshTool(file.name(), data[0] & 2 ? "Write_BoundMesh" : "Write_Mesh");
}

}  // namespace olvu_fuzz
