// The mesh file of the mesh-writing tools when the data file is not one, and the mesh they read
// against the solve's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/driver/cavity_data.h"
#include "tests/driver/run_olvu.h"

namespace olvu_test {
namespace {

TEST(MeshToolFiles, ADataFileWithoutNodesLeavesTheEarlierMeshFile) {
  const std::string files[] = {"OLVU_2D;\nProblemDefinition;\n", "OLVU_2D;\nNodes;\n"};
  const std::string messages[] = {"Wrong node data in Write_Mesh tool\n", "error: list of nodes does not contain any node\n"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(files[k]);
    Folder dir;
    dir.write("box", files[k]);
    dir.write("box.out.msh", "mesh of an earlier run\n");
    const Outcome r = dir.olvu({"-name", "box", "-tool", "Write_Mesh"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("box.err")), ErrFile(messages[k]));
    EXPECT_EQ(dir.read("box.out.msh"), "mesh of an earlier run\n");
  }
}

TEST(MeshToolFiles, TheFirstCardGivesTheDimension) {
  // One tetrahedron from a set card without "ElmType": a 3D file needs no -3D, and in 2D the same
  // set is refused as the solve refuses it.
  const std::string tet =
      "Nodes;\n 1 0 0 0\n 2 1 0 0\n 3 0 1 0\n 4 0 0 1\nFluidDefinition;\nElmSets;\nSet 1 Type Fluid;\n"
      "Elements\n 1 1 2 3 4\nEnd Elements\nEndElmSets;\nTotalDefinition;\nElmSets;\nEndElmSets;\n";
  const struct {
    const char* first;
    int status;
    const char* err;
  } cases[] = {
      {"OLVU_3D;\n", 0, ""},
      {"OLVU_2D;\n", 1,
       "Set 1 Type Fluid holds Tetrahedra elements (its card gives no \"ElmType\"): the Fluid sets of a 2D problem "
       "hold Triangle or Quadrilateral elements\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Folder dir;
    dir.write("tet", c.first + tet);
    const Outcome r = dir.olvu({"-name", "tet", "-tool", "Write_Mesh"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("tet.err")), *c.err ? ErrFile(c.err) : "");
    EXPECT_EQ(dir.read("tet.out.msh").rfind("MESH    dimension = 3 ElemType Tetrahedra  Nnode = 4\n", 0) == 0, c.status == 0);
  }
}

// The mesh block of a background-mesh file: what the solve read of its fluid set.
std::string BackgroundMeshBlock(const std::string& bgm) {
  const std::string head = "BackgroundMesh V 1.0\n";
  const auto end = bgm.find("DesiredSize");
  if (bgm.rfind(head, 0) != 0 || end == std::string::npos) return "";
  return bgm.substr(head.size(), end - head.size());
}

// The lines of a mesh block between `open` and `close`.
long Lines(const std::string& mesh, const std::string& open, const std::string& close) {
  const auto a = mesh.find(open + "\n"), b = mesh.find(close + "\n");
  if (a == std::string::npos || b == std::string::npos) return -1;
  return std::count(mesh.begin() + static_cast<long>(a + open.size() + 1), mesh.begin() + static_cast<long>(b), '\n');
}

// The line of `data` on which `text` starts.
std::string LineOf(const std::string& data, const std::string& text) {
  return std::to_string(std::count(data.begin(), data.begin() + static_cast<long>(data.find(text)), '\n') + 1);
}

// A comment is no data wherever it stands, no record of a list is passed over, and a set card
// without "ElmType" means the same to all: the solve and the mesh tools read the same mesh from
// the same file (the solve's is the one its background-mesh file shows), or refuse it with the
// same message.
TEST(MeshToolFiles, TheSolveAndWriteMeshReadTheSameMeshOrRefuseAlike) {
  const std::string cavity = Replace(CavityData(), "Max_Iterations 3;", "Max_Iterations 3 Refine_Mesh Residual;");
  const std::string inRecord = Replace(cavity, "  2  1 5 4\n", "  2  1 5 ! 4\n");
  const std::string stray = Replace(cavity, "  3  2 3 6\n", "  e3  2 3 6\n");
  struct Case {
    const char* what;
    std::string data;
    std::string refusal;  // "" when the file holds the whole mesh
  };
  const Case cases[] = {
      {"comment after an element record", Replace(cavity, "  1  1 2 5\n", "  1  1 2 5 ! lower left\n"), ""},
      {"comment after the Nodes card", Replace(cavity, "Nodes;\n", "Nodes; ! 1 2 3\n"), ""},
      {"comment before the set type", Replace(cavity, "Type Fluid", "Type {Body} Fluid"), ""},
      {"comment before the element type", Replace(cavity, "ElmType Triangle", "ElmType {Quadrilateral} Triangle"), ""},
      {"comment before the node count", Replace(cavity, "NNode 3", "NNode ! 4 corners?\n 3"), ""},
      {"brace comment over element records", Replace(cavity, "  4  2 6 5\n", "  4  2 6 5 { the\n  9 1 2 3 }\n"), ""},
      {"list comment after a tab", Replace(cavity, "  5  4 5 8\n", "\t# the upper row\n  5  4 5 8\n"), ""},
      {"brace comment never closed", Replace(cavity, "ElmSets;\nSet 1", "ElmSets;\n{ the sets below are checked\nSet 1"),
       "Unexpected end of file cavity found\n"},
      {"comment inside an element record", inRecord,
       "Wrong node number in element 2 at byte " + std::to_string(inRecord.find("! 4")) + " (line " +
           LineOf(inRecord, "! 4") + ") of the input file\n"},
      {"a list line that is no record", stray,
       "Mesh 1: neither an element record nor \"End Elements\" at line " + LineOf(stray, "  e3") +
           " of the input file: \"  e3  2 3 6\"\n"},
      {"brace comment never closed in the node list", Replace(cavity, "  1  0.0 0.0 0.0\n", "  1  0.0 0.0 0.0 { a { b }\n"),
       "Unexpected end of file cavity found\n"},
      {"brace comment never closed after the node list", Replace(cavity, "FluidDefinition", "{ a { b }\nFluidDefinition"),
       "Unexpected end of file cavity found\n"},
      {"set card without an element type", Replace(cavity, "ElmType Triangle NNode 3 ", ""),
       "Set 1 Type Fluid holds Tetrahedra elements (its card gives no \"ElmType\"): the Fluid sets of a 2D problem "
       "hold Triangle or Quadrilateral elements\n"},
  };
  Folder clean;
  clean.write("cavity", cavity);
  ASSERT_EQ(clean.olvu({"-name", "cavity"}).status, 0) << olvu_test::WithoutPlace(clean.read("cavity.err"));
  const std::string whole = BackgroundMeshBlock(clean.read("cavity.bgm"));
  ASSERT_EQ(Lines(whole, "Coordinates", "end coordinates"), 9);
  ASSERT_EQ(Lines(whole, "Elements", "end elements"), 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    dir.write("cavity", c.data);
    const Outcome solve = dir.olvu({"-name", "cavity"});
    const std::string solveErr = olvu_test::WithoutPlace(dir.read("cavity.err")), solved = BackgroundMeshBlock(dir.read("cavity.bgm"));
    EXPECT_EQ(solve.status, c.refusal.empty() ? 0 : 1) << solveErr;
    EXPECT_EQ(solveErr, c.refusal.empty() ? "" : ErrFile(c.refusal));
    if (c.refusal.empty()) {
      EXPECT_EQ(solved, whole);
    }
    for (const char* tool : {"Write_Mesh", "Interpolate_Rst", "Write_BoundMesh"}) {
      SCOPED_TRACE(tool);
      std::filesystem::remove(dir.path("cavity.out.msh"));
      const Outcome r = dir.olvu({"-name", "cavity", "-tool", tool});
      EXPECT_EQ(r.status, solve.status);
      EXPECT_EQ(olvu_test::WithoutPlace(dir.read("cavity.err")), solveErr);
      // The cavity has no boundary set for Write_BoundMesh.
      const bool boundary = std::string(tool) == "Write_BoundMesh";
      EXPECT_EQ(dir.read("cavity.out.msh"), c.refusal.empty() && !boundary ? whole : "");
      if (c.refusal.empty()) {
        EXPECT_EQ(r.out, boundary ? "\nfluid\nNo Body, WBody or FreeS set in cavity: cavity.out.msh not written\n"
                                  : "\nfluid\nSuccess !!!\n");
      }
    }
  }
}

}  // namespace
}  // namespace olvu_test
