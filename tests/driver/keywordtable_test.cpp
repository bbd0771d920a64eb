// The user's manual lists the reader's own keyword table, and the table is the reader's: every row
// is taken on its card as the table writes it, every word a reader asks for has a row, and so has
// every word of the examples and of the README that a reader takes.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/problem.h"
#include "foundation/declarations.h"
#include "input/input.h"
#include "input/keywords.h"
#include "tests/driver/run_olvu.h"
#include "tests/support/child.h"

namespace olvu_test {
namespace {

TEST(KeywordTable, TheReadmeHoldsTheReadersTable) {
  const std::string readme = ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/../README.md");
  const std::string open = "<!-- keyword table -->\n", close = "<!-- end of keyword table -->";
  const auto a = readme.find(open), b = readme.find(close);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  const std::string written = readme.substr(a + open.size(), b - a - open.size());
  // On a difference the table to paste is left beside the test's build.
  if (written != KeywordTable()) std::ofstream("keyword_table.md") << KeywordTable();
  EXPECT_EQ(written, KeywordTable()) << "README.md's keyword table differs from input/keywords.cpp's: "
                                        "paste keyword_table.md (in the test's folder) between its markers";
}

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// ---- what a reader asks for

// One keyword a getter looked for on a card of the data file: the card's first word, the word, and
// whether the card held it.
struct Lookup {
  std::string first, word;
  bool found;
};

// What a run read: every lookup up to its "EndProblem" card, and whether it got there.
struct Reading {
  std::vector<Lookup> lookups;
  bool complete = false;
  std::string refusal;  // the .err of a run refused before its end
};

std::vector<Lookup>* Seen = nullptr;

// Keeps the data file's lookups; at the "EndProblem" card, where the reading ends, hands them to
// the test and ends the process: the solve is no concern of the table.
void Watch(const char* file, const char* first, const char* word, bool found) {
  if (std::string(file) != "k") return;
  Seen->push_back({first, word, found});
  if (!found || !Same(first, "EndProblem") || !Same(word, "EndProblem")) return;
  std::ofstream out("lookups");
  for (const Lookup& l : *Seen) out << l.first << '\t' << l.word << '\t' << l.found << '\n';
  out.close();
  _exit(0);
}

// Reads `data` (as the file "k", in three dimensions when it says so) with the solve's readers.
Reading Read(const std::string& data) {
  const ChildResult r = RunInChild(
      [&] {
        Dimension_Olvu = data.rfind("OLVU_3D", 0) == 0 ? 3 : 2;
        Seen = new std::vector<Lookup>;
        Input::WatchKeywords(Watch);
        Input in("k");
        Problem p(&in, "k");
      },
      [&](const std::string& dir) {
        WriteFile(dir + "/k", data);
        // For "Restart": a file of step 1 without fields, which starts them as the set-up gives them.
        WriteFile(dir + "/k.rst", "Problem;\nCurrent_Step = 1 ,\tTotal_Time = 0.1 ,\tTime_Increment = 0.1;\nFluid;\nEndFluid;\n"
                                  "EndProblem;\n");
      });
  Reading out;
  std::istringstream text(r.file("lookups"));
  for (std::string line; std::getline(text, line);) {
    const auto a = line.find('\t'), b = line.rfind('\t');
    out.lookups.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1) == "1"});
  }
  out.complete = r.exists("lookups");
  if (!out.complete) out.refusal = r.file("k.err") + r.err;
  return out;
}

// ---- the cases: one data file a row

// A data file of a fluid on [0, 1] x [0, 1] (2 x 2 cells of triangles) beside the nodes of a solid
// on [1, 2] x [0, 1], whose named places "{X}" hold what `at` gives them (nothing by default).
std::string Data(const std::map<std::string, std::string>& at) {
  std::string t =
      "OLVU_2D;\n{U}ProblemDefinition;\n"
      "GeneralData Number_of_Steps 2 Time_Increment \"0.1\" [s] OutPut_Step 1 Max_Iterations 3{G};\n"
      "PhysicalData Gravity 0 -9.81 0 [m/s2]{P};\n{W}Nodes{N};\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 5; ++i) t += std::to_string(1 + i + 5 * j) + " " + std::to_string(0.5 * i) + " " + std::to_string(0.5 * j) + " 0\n";
  t += "FluidDefinition {FLOW} Integration_Scheme Backward_Euler{D};\n{PHI}InitialDataFunctions;\nFunction VelocityX \"0\" [m/s];\n"
       "{I}EndInitialDataFunctions;\n{I2}{C}{F}{S}ElmSets;\nSet 1 Type Fluid ElmType Triangle NNode 3 Name Water;\n{SP}"
       "PhysicalPropertiesFunctions;\nFunction Density \"1\" [Kg/m3];\nFunction Viscosity \"0.01\" [Kg/m.s];\n{M}"
       "EndPhysicalPropertiesFunctions;\nElements\n1 1 2 7\n2 1 7 6\n3 2 3 8\n4 2 8 7\n5 6 7 12\n6 6 12 11\n7 7 8 13\n"
       "8 7 13 12\nEnd Elements\n{SETS}EndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n{B}EndBoundary;\n"
       "{SOLID}TotalDefinition{T};\nToleranceData VelConvergenceNorm 1e-3 PreConvergenceNorm 1e-3{TD};\nElmSets;\n{TS}"
       "EndElmSets;\nEndProblem;\n";
  std::map<std::string, std::string> all = {{"FLOW", "Solve_NavierStokes"}};
  for (const auto& [k, v] : at) all[k] = v;
  for (std::size_t a; (a = t.find('{')) != std::string::npos;) {
    const std::size_t b = t.find('}', a);
    const auto v = all.find(t.substr(a + 1, b - a - 1));
    t.replace(a, b - a + 1, v == all.end() ? "" : v->second);
  }
  return t;
}

// The solid beside the fluid: its definition card with `flags`, the cards after its initial data,
// the words of its set card and the set's property blocks.
std::string Solid(const std::string& flags = "", const std::string& after = "", const std::string& set = "",
                  const std::string& properties = "") {
  return "SolidDefinition Solve_Temperature Integration_Scheme Backward_Euler" + flags +
         ";\nInitialDataFunctions;\nEndInitialDataFunctions;\n" + after + "ElmSets;\nSet 2 Type Solid ElmType Triangle NNode 3 "
         "Name Plate" + set + ";\n" + properties + "PhysicalPropertiesFunctions;\nFunction SolidDensity \"1\" [Kg/m3];\n"
         "Function SpecificHeat \"1\" [J/Kg.Gt];\nFunction ConductivityXX \"1\" [W/m.Gt];\nFunction ConductivityXY \"0\" "
         "[W/m.Gt];\nFunction ConductivityYY \"1\" [W/m.Gt];\nEndPhysicalPropertiesFunctions;\nElements\n1 3 4 9\n2 3 9 8\n"
         "3 4 5 10\n4 4 10 9\n5 8 9 14\n6 8 14 13\n7 9 10 15\n8 9 15 14\nEnd Elements\nEndElmSets;\nBoundary;\n"
         "BoundaryUnits Length [m] Time [s] Mass [Kg];\nEndBoundary;\n";
}

// A boundary set of the fluid's bottom edge: its kind, the words of its card and its blocks.
std::string Edge(const std::string& kind, const std::string& words, const std::string& blocks = "") {
  return "Set 5 Type " + kind + " ElmType Linear NNode 2 Name Edge " + words + ";\n" + blocks +
         (kind == "FreeS" ? "" : "PhysicalPropertiesFunctions;\nEndPhysicalPropertiesFunctions;\n") +
         "Elements\n1 1 2\n2 2 3\nEnd Elements\n";
}

// The contact of the fluid and the solid along x = 1.
std::string Contact(const std::string& words, const std::string& blocks = "") {
  return "Set 3 Type Interface ElmType Linear NNode 2 Name Contact Rest_Tem \"2\" [W/m2.Gt]" + words + ";\n" + blocks +
         "Elements\n1 3 8\n2 8 13\nEnd Elements\n";
}

const std::string kHeat = "Function SpecificHeat \"1\" [J/Kg.Gt];\nFunction Conductivity \"0.1\" [W/m.Gt];\n";
const std::string kTurbulence = "Function EddyKineticEnergy \"0.01\" [m2/s2];\nFunction EddyLength \"0.01\" [m];\n";
const std::string kDeformation = "MeshDeformationFunctions MeshDeformationX \"0\" [m] MeshDeformationY \"0\" [m] MeshDeformationZ \"0\" [m];\n";
const std::string kPhiLine = "F1t \"1\" [1/m3] F1c \"1\" [1/m3] F2 \"0.1\" [1/m.s] F3 \"0\" [1/m3.s] F4 \"0\" [1/m3.s]";
const std::string kSpeciesLine = "F1 \"1\" F2 \"0.1\" [m2/s] F3 \"0\" [1/s] F4 \"0\" [1/s] F5 \"0\" [s]";

// A fluid with one Phi field (`phi`: the words of its card) or one species.
std::map<std::string, std::string> Phi(const std::string& phi = "") {
  return {{"D", " Solve_PhiProblems"}, {"PHI", "NewPhiDefinition Index 1 Name Dye" + phi + ";\n"},
          {"I2", "VariableInitialData 1 \"0\";\n"}, {"SP", "VariablesProperties;\n" + kPhiLine + ";\nEndVariablesProperties;\n"}};
}
std::map<std::string, std::string> Species(const std::string& line = kSpeciesLine) {
  return {{"D", " Solve_Concentration"}, {"PHI", "NewSpecDefinition Index 1 Name Salt;\n"},
          {"I2", "SpeciesInitialData 1 \"0\";\n"}, {"SP", "SpeciesProperties;\n" + line + ";\nEndSpeciesProperties;\n"}};
}

std::map<std::string, std::string> With(std::map<std::string, std::string> a, const std::map<std::string, std::string>& b) {
  for (const auto& [k, v] : b) a[k] += v;
  return a;
}

// A three-dimensional problem: one hexahedron of fluid, or of a solid with a species.
std::string Space(bool solid) {
  std::string t = "OLVU_3D;\nProblemDefinition;\nGeneralData Number_of_Steps 1 Time_Increment \"0.1\" [s] OutPut_Step 1 "
                  "Max_Iterations 3;\nPhysicalData Gravity 0 0 -9.81 [m/s2];\nNodes;\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n"
                  "5 0 0 1\n6 1 0 1\n7 1 1 1\n8 0 1 1\n";
  if (solid)
    t += "SolidDefinition Solve_Temperature Solve_Concentration Integration_Scheme Backward_Euler;\nNewSpecDefinition Index 1 "
         "Name Salt;\nInitialDataFunctions;\nEndInitialDataFunctions;\nSpeciesInitialData 1 \"0\";\nElmSets;\nSet 1 Type "
         "Solid ElmType Hexahedra NNode 8;\nSpeciesProperties;\nF1 \"1\" F2xx \"1\" [m2/s] F2xy \"0\" [m2/s] "
         "F2yy \"1\" [m2/s] F2xz \"0\" [m2/s] F2yz \"0\" [m2/s] F2zz \"1\" [m2/s] F3 \"0\" [1/s] F4 \"0\" "
         "[1/s];\nEndSpeciesProperties;\nPhysicalPropertiesFunctions;\nFunction SolidDensity \"1\" [Kg/m3];\nFunction "
         "SpecificHeat \"1\" [J/Kg.Gt];\nFunction ConductivityXX \"1\" [W/m.Gt];\nFunction ConductivityXY \"0\" [W/m.Gt];\n"
         "Function ConductivityYY \"1\" [W/m.Gt];\nFunction ConductivityXZ \"0\" [W/m.Gt];\nFunction ConductivityYZ \"0\" "
         "[W/m.Gt];\nFunction ConductivityZZ \"1\" [W/m.Gt];\n";
  else
    t += "FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler;\nInitialDataFunctions;\n"
         "EndInitialDataFunctions;\nElmSets;\nSet 1 Type Fluid ElmType Hexahedra NNode 8;\nPhysicalPropertiesFunctions;\n"
         "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"1\" [Kg/m.s];\n";
  return t + "EndPhysicalPropertiesFunctions;\nElements\n1 1 2 3 4 5 6 7 8\nEnd Elements\nEndElmSets;\nBoundary;\n"
             "BoundaryUnits Length [m] Time [s] Mass [Kg];\nEndBoundary;\nTotalDefinition;\nToleranceData;\nElmSets;\n"
             "EndElmSets;\nEndProblem;\n";
}

// The rows whose case is no word added to a card of the default kind: where it goes and with what.
std::map<std::string, std::map<std::string, std::string>> Special() {
  using M = std::map<std::string, std::string>;
  const std::string wbody = "V_fixWall Mass 1 [Kg] Radii_of_Gyration 0.1 0.1 0.1 [m] ";
  const std::string kSolidSpecies =
      Solid(" Solve_Concentration", "SpeciesInitialData 1 \"0\";\n", "",
            "SpeciesProperties;\nF1 \"1\" F2xx \"1\" [m2/s] F2xy \"0\" [m2/s] F2yy \"1\" [m2/s] F3 \"0\" [1/s] F4 \"0\" "
            "[1/s];\nEndSpeciesProperties;\n");
  const M solidSpecies = With(Species(), {{"M", kHeat}});
  std::map<std::string, M> s = {
      // Cards of their own.
      {"OutputUnits/OutputUnits", {{"U", "OutputUnits Length [m] Time [s] Mass [Kg];\n"}}},
      {"InternalUnits/InternalUnits", {{"U", "InternalUnits Length [m] Time [s] Mass [Kg];\n"}}},
      {"WriteResultsData/WriteResultsData", {{"W", "WriteResultsData Velocity;\n"}}},
      {"GeneralData/NewRunVelocities", {{"G", " NewRunVelocities 1 2 StepsNewRunVelocities 2"}}},
      {"GeneralData/StepsNewRunVelocities", {{"G", " NewRunVelocities 1 2 StepsNewRunVelocities 2"}}},
      {"PhysicalData/Pres_Origin", {{"P", " Pres_Origin 0 1 0 [m]"}}},
      {"PhysicalData/Psed_Length", {{"P", " Psed_Length 0.1 [m]"}}},
      {"Nodes/CoordinateUnits", {{"N", " CoordinateUnits [m]"}}},
      // The fluid's definition: flow forms, sub-problems and the blocks they need.
      {"Definition/SolidDefinition", {{"SOLID", Solid()}}},
      {"Definition/Solve_NStoFractionalStep", {{"FLOW", "Solve_NStoFractionalStep"}}},
      {"Definition/SplitPressure", {{"FLOW", "Solve_NStoFractionalStep SplitPressure"}}},
      {"Definition/Solve_Stokes", {{"FLOW", "Solve_Stokes"}}},
      {"Definition/Solve_Compressibility", {{"D", " Solve_Compressibility"}, {"M", "Function Compressibility \"0.01\" [s2/m2];\n"}}},
      {"Definition/Solve_Temperature", {{"D", " Solve_Temperature"}, {"M", kHeat}}},
      {"Definition/Solve_Concentration", Species()},
      {"Definition/Solve_PhiProblems", Phi()},
      {"Definition/Solve_Mesh_Deformation", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByFunctions"}, {"F", kDeformation}}},
      {"Functions/MeshDeformationFunctions", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByFunctions"}, {"F", kDeformation}}},
      {"Functions/MeshDeformationX", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByFunctions"}, {"F", kDeformation}}},
      {"Functions/MeshDeformationY", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByFunctions"}, {"F", kDeformation}}},
      {"Functions/MeshDeformationZ", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByFunctions"}, {"F", kDeformation}}},
      {"Definition/MeshDeformationType", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByAllData"}}},
      {"Definition/Solve_Energy", {{"D", " Solve_Energy"}, {"M", "Function KineticEnergy \"1\" [m2/s2];\n"}}},
      {"Definition/Solve_Pseudoconcentration", {{"D", " Solve_Pseudoconcentration"}, {"I", "Function Pseudoconcentration \"0.5-Y\";\n"}}},
      {"Definition/Solve_Transpiration", {{"D", " Solve_Transpiration"}, {"SETS", Edge("FreeS", "Integration_Scheme Backward_Euler")}}},
      {"Definition/Solve_Kelvarid", {{"SOLID", Solid(" Solve_Kelvarid")}}},
      {"Definition/Coupling_Type", {{"D", " Coupling_Type Steady_State Coupling_Step 1"}}},
      {"Definition/Coupling_Step", {{"D", " Coupling_Type Step_By_Step Coupling_Step 1"}}},
      {"Definition/TVscMaximum", {{"D", " TVscMaximum 2"}}}, {"Definition/KenrMaximum", {{"D", " KenrMaximum 2"}}},
      {"Definition/EpslMaximum", {{"D", " EpslMaximum 2"}}}, {"Definition/OmegMaximum", {{"D", " OmegMaximum 2"}}},
      {"Definition/KtauMaximum", {{"D", " KtauMaximum 2"}}},
      // The solvers.
      {"Solver/NonSymmetric", {{"S", "NonSymmetric Momentum Max_Iter 10 Tolerance 1e-6 Solver GMRes;\n"}}},
      {"Solver/Symmetric", {{"S", "Symmetric Pressure Max_Iter 10 Tolerance 1e-6 Solver ConjugateGradient;\n"}}},
      // Phi fields and species.
      {"PhiDefinition/NewPhiDefinition", Phi()}, {"PhiDefinition/Index", Phi()}, {"PhiDefinition/Name", Phi()},
      {"PhiDefinition/NewSpecDefinition", Species()},
      {"PhiDefinition/Boundary_Units", Phi(" Boundary_Units [m]")},
      {"PhiDefinition/SpeciesInitialData", Species()},
      {"PhiDefinition/VariableInitialData", Phi()},
      {"PhiDefinition/SpeciesConditional", With(Species(), {{"C", "SpeciesConditional 1 \"0\";\n"}})},
      {"PhiDefinition/VariableConditional", With(Phi(), {{"C", "VariableConditional 1 \"0\";\n"}})},
      // Function blocks and cards.
      {"Functions/ConditionalFunctions", {{"C", "ConditionalFunctions;\nFunction VelocityX \"0\" [m/s];\nEndConditionalFunctions;\n"}}},
      {"Functions/EndConditionalFunctions", {{"C", "ConditionalFunctions;\nEndConditionalFunctions;\n"}}},
      {"Functions/IntegralFunctions", {{"F", "IntegralFunctions Integral1 \"1\" Integral2 \"X\" Integral3 \"Y\";\n"}}},
      {"Functions/Integral1", {{"F", "IntegralFunctions Integral1 \"1\" Integral2 \"X\" Integral3 \"Y\";\n"}}},
      {"Functions/Integral2", {{"F", "IntegralFunctions Integral1 \"1\" Integral2 \"X\" Integral3 \"Y\";\n"}}},
      {"Functions/Integral3", {{"F", "IntegralFunctions Integral1 \"1\" Integral2 \"X\" Integral3 \"Y\";\n"}}},
      {"Functions/CustomisedResultsFunctions", {{"F", "CustomisedResultsFunctions;\nCustomRes \"Vx\" Name Speed;\nEndCustomisedResultsFunctions;\n"}}},
      {"Functions/CustomRes", {{"F", "CustomisedResultsFunctions;\nCustomRes \"Vx\" Name Speed;\nEndCustomisedResultsFunctions;\n"}}},
      {"Functions/EndCustomisedResultsFunctions", {{"F", "CustomisedResultsFunctions;\nEndCustomisedResultsFunctions;\n"}}},
      // Sets and their blocks.
      {"Set/Elements", {}},  // read by the element-list reader, not a card's
      {"Set/SpeciesProperties", Species()}, {"Set/EndSpeciesProperties", Species()},
      {"Set/VariablesProperties", Phi()}, {"Set/EndVariablesProperties", Phi()},
      {"Set/Rest_Tem", {{"M", kHeat}, {"D", " Solve_Temperature"}, {"SOLID", Solid()}, {"TS", Contact("")}}},
      {"Properties/F1", Species()}, {"Properties/F2", Species()}, {"Properties/F3", Species()}, {"Properties/F4", Species()},
      {"Properties/F5", Species()}, {"Properties/F1t", Phi()}, {"Properties/F1c", Phi()},
      {"Properties/Flux_Spc", With(Species(), {{"SETS", Edge("Body", "V_fixWall", "SpeciesProperties;\nFlux_Spc \"0.5\" [m/s] Reac_Spc \"0\" [m/s];\nEndSpeciesProperties;\n")}})},
      {"Properties/Reac_Spc", With(Species(), {{"SETS", Edge("Body", "V_fixWall", "SpeciesProperties;\nFlux_Spc \"0.5\" [m/s] Reac_Spc \"0\" [m/s];\nEndSpeciesProperties;\n")}})},
      {"Properties/Flux_Phi", With(Phi(), {{"SETS", Edge("Body", "V_fixWall", "VariablesProperties;\nFlux_Phi \"0.5\" [1/m2.s] Reac_Phi \"0\" [1/m2.s];\nEndVariablesProperties;\n")}})},
      {"Properties/Reac_Phi", With(Phi(), {{"SETS", Edge("Body", "V_fixWall", "VariablesProperties;\nFlux_Phi \"0.5\" [1/m2.s] Reac_Phi \"0\" [1/m2.s];\nEndVariablesProperties;\n")}})},
      {"Properties/Rest_Spc", With(solidSpecies, {{"D", " Solve_Temperature"}, {"SOLID", kSolidSpecies}, {"TS", Contact("", "SpeciesProperties;\nRest_Spc \"1\" [m/s];\nEndSpeciesProperties;\n")}})},
      {"Properties/Off", With(solidSpecies, {{"D", " Solve_Temperature"}, {"SOLID", kSolidSpecies}, {"TS", Contact("", "SpeciesProperties;\nOff;\nEndSpeciesProperties;\n")}})},
      {"Properties/Rest_Phi", With(Phi(), {{"D", " Solve_Temperature"}, {"M", kHeat}, {"SOLID", Solid(" Solve_PhiProblems", "VariableInitialData 1 \"0\";\n", "", "VariablesProperties;\nF1 \"1\" [1/m3] F2xx \"1\" [1/m.s] F2xy \"0\" [1/m.s] F2yy \"1\" [1/m.s] F3 \"0\" [1/m3.s] F4 \"0\" [1/m3.s];\nEndVariablesProperties;\n")}, {"TS", Contact("", "VariablesProperties;\nRest_Phi \"1\" [1/m2.s];\nEndVariablesProperties;\n")}})},
      // Boundary cards.
      {"Boundary/XPlane_VSym", {{"B", "XPlane_VSym 0 [m];\n"}}}, {"Boundary/YPlane_VSym", {{"B", "YPlane_VSym 0 [m];\n"}}},
      {"Boundary/ZPlane_VSym", {{"B", "ZPlane_VSym 0 [m];\n"}}}, {"Boundary/EPS", {{"B", "XPlane_VSym 0 [m] EPS 0.01;\n"}}},
      // Node lines.
      {"Node/Node", {{"B", "Node 7 Pres 0;\n"}}}, {"Node/Pres", {{"B", "Node 7 Pres 0;\n"}}},
      {"Node/TPres", {{"B", "Node 7 TPres 1 0;\n"}}}, {"Node/Velc", {{"B", "Node 7 Velc 0 0 0;\n"}}},
      {"Node/TVel", {{"B", "Node 7 TVel 1 1 0 0 0 0;\n"}}}, {"Node/LVel", {{"B", "Node 7 LVel 1 0 0;\n"}}},
      {"Node/DSymm", {{"B", "Node 7 DSymm 0 1 0;\n"}}},
      {"Node/Fix", {{"B", "Node 7 Velc 0 0 0 Fix 1 1 0;\n"}}},
      {"Node/Norm", {{"B", "Node 7 Norm 0 1 0 lVl 0;\n"}}}, {"Node/lVl", {{"B", "Node 7 Norm 0 1 0 lVl 0;\n"}}},
      {"Node/Temp", {{"D", " Solve_Temperature"}, {"M", kHeat}, {"B", "Node 7 Temp 1;\n"}}},
      {"Node/TTemp", {{"D", " Solve_Temperature"}, {"M", kHeat}, {"B", "Node 7 TTemp 1 0;\n"}}},
      {"Node/CondTemp", {{"D", " Solve_Temperature"}, {"M", kHeat}, {"B", "Node 7 CondTemp;\n"}}},
      {"Node/Phi", With(Phi(), {{"B", "Node 7 Phi 1 Index 1;\n"}})}, {"Node/Index", With(Phi(), {{"B", "Node 7 Phi 1 Index 1;\n"}})},
      {"Node/TPhi", With(Phi(), {{"B", "Node 7 TPhi 1 0 Index 1;\n"}})}, {"Node/CondPhi", With(Phi(), {{"B", "Node 7 CondPhi Index 1;\n"}})},
      {"Node/Conc", With(Species(), {{"B", "Node 7 Conc 1 Index 1;\n"}})}, {"Node/TConc", With(Species(), {{"B", "Node 7 TConc 1 0 Index 1;\n"}})},
      {"Node/CondConc", With(Species(), {{"B", "Node 7 CondConc Index 1;\n"}})},
      {"Node/DMesh", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByAllData"}, {"B", "Node 7 DMesh Fix_Null;\n"}}},
      {"Node/Fix_Field", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByAllData"}, {"B", "Node 7 DMesh Fix_Field;\n"}}},
      {"Node/Fix_Null", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByAllData"}, {"B", "Node 7 DMesh Fix_Null;\n"}}},
      {"Node/No_Fix", {{"D", " Solve_Mesh_Deformation MeshDeformationType ByAllData"}, {"B", "Node 7 DMesh No_Fix;\n"}}},
      {"Node/Turb", {{"D", " Solve_K_Epsilon"}, {"I", kTurbulence}, {"B", "Node 7 Turb 1;\n"}}},
      {"Node/Beta", {{"D", " Solve_Transpiration"}, {"SETS", Edge("FreeS", "Integration_Scheme Backward_Euler")}, {"B", "Node 2 Beta 1;\n"}}},
      {"Node/TPsed", {{"D", " Solve_Pseudoconcentration"}, {"I", "Function Pseudoconcentration \"0.5-Y\";\n"}, {"B", "Node 7 TPsed 1 0;\n"}}},
      // The three-dimensional problem.
      {"OLVU_2D/OLVU_3D", {{"ALL", Space(false)}}},
      {"Properties/F2xz", {{"ALL", Space(true)}}}, {"Properties/F2yz", {{"ALL", Space(true)}}},
      {"Properties/F2zz", {{"ALL", Space(true)}}},
  };
  // Body sets: the wall types and the words of their walls and laws.
  const std::map<std::string, std::string> walls = {
      {"YplusWall", "YplusWall Yplus 40"}, {"DeltaWall", "DeltaWall Delta 0.01 [m]"},
      {"RoughWall", "RoughWall Delta 0.01 [m] Roughness 0.001 [m]"}, {"InvisWall", "InvisWall"},
      {"Cw_U2Wall", "Cw_U2Wall Cw 0.003"}, {"Scho_Wall", "Scho_Wall Yplus 40"}, {"ITTC_Wall", "ITTC_Wall Cw 0.003 Yplus 40"},
      {"V_fixWall", "V_fixWall"}, {"None_Wall", "None_Wall"}, {"OutFBound", "OutFBound"},
      {"FlowBound", "FlowBound Pressure 0 Flow 0 Flow_R 0"}, {"User_Wall", "User_Wall User_U_t \"0\" User_Ken \"0\" User_Len \"1\""},
      {"Yplus", "YplusWall Yplus 40"}, {"Delta", "DeltaWall Delta 0.01 [m]"}, {"Cw", "Cw_U2Wall Cw 0.003"},
      {"Roughness", "RoughWall Delta 0.01 [m] Roughness 0.001 [m]"}, {"User_U_t", "User_Wall User_U_t \"0\" User_Ken \"0\" User_Len \"1\""},
      {"User_Ken", "User_Wall User_U_t \"0\" User_Ken \"0\" User_Len \"1\""}, {"User_Len", "User_Wall User_U_t \"0\" User_Ken \"0\" User_Len \"1\""},
      {"Pressure", "FlowBound Pressure 0"}, {"Flow", "FlowBound Flow 0"}, {"Flow_R", "FlowBound Flow_R 0"},
      {"Sharp_Angle", "V_fixWall Sharp_Angle 0.5 [rad]"}, {"Line_Fix_Angle", "V_fixWall Line_Fix_Angle 1 [rad]"},
      {"SternC_Angle", "V_fixWall SternC_Angle 0.1 [rad]"},
      {"Center_of_Gravity", "V_fixWall Center_of_Gravity GOX \"0.5\" [m] GOY \"0.5\" [m] GOZ \"0\" [m]"},
      {"GOX", "V_fixWall Center_of_Gravity GOX \"0.5\" [m]"}, {"GOY", "V_fixWall Center_of_Gravity GOY \"0.5\" [m]"},
      {"GOZ", "V_fixWall Center_of_Gravity GOZ \"0\" [m]"}};
  for (const auto& [w, card] : walls) s["Set/" + w] = {{"SETS", Edge("Body", card)}};
  // Moving bodies.
  const std::map<std::string, std::string> bodies = {
      {"Mass", ""}, {"Radii_of_Gyration", ""}, {"Auto_Body_Mass", "Auto_Body_Mass"},
      {"Displacement_OX", "Displacement_OX 1"}, {"Displacement_OY", "Displacement_OY 1"}, {"Displacement_OZ", "Displacement_OZ 1"},
      {"Rotation_OX", "Rotation_OX 1"}, {"Rotation_OY", "Rotation_OY 1"}, {"Rotation_OZ", "Rotation_OZ 1"},
      {"DOX", "Displacement_OX 2 DOX \"0\" [m]"}, {"DOY", "Displacement_OY 2 DOY \"0\" [m]"}, {"DOZ", "Displacement_OZ 2 DOZ \"0\" [m]"},
      {"ROX", "Rotation_OX 2 ROX \"0\" [rad]"}, {"ROY", "Rotation_OY 2 ROY \"0\" [rad]"}, {"ROZ", "Rotation_OZ 2 ROZ \"0\" [rad]"},
      {"Initial_Steps", "Initial_Steps 2"}, {"Springs", "Springs 1 0 0 0 0 0 KD_Units [N/m]"},
      {"KD_Units", "Springs 1 0 0 0 0 0 KD_Units [N/m]"}, {"KR_Units", "Springs 0 1 0 0 0 0 KR_Units [N/rad]"}};
  for (const auto& [w, words] : bodies)
    s["Set/" + w] = {{"D", " Solve_Mesh_Deformation MeshDeformationType ByBodies"}, {"SETS", Edge("WBody", wbody + words)}};
  // Free surfaces.
  const std::map<std::string, std::string> surfaces = {
      {"Integration_Scheme", ""}, {"Charact_Length", "Charact_Length 1 [m]"}, {"Damping_Length", "Damping_Length 0.5"},
      {"Damping_Factor", "Damping_Length 0.5 Damping_Factor 1"}, {"Time_Factor", "Time_Factor 1"}, {"Time_Ratio", "Time_Ratio 1"},
      {"FS_AdvecStab_2nd_Order", "FS_AdvecStab_2nd_Order"}, {"FS_AdvecStab_4th_Order", "FS_AdvecStab_4th_Order"},
      {"FS_AdvecStab_Auto", "FS_AdvecStab_Auto"}, {"Monotonicity_Stab", "Monotonicity_Stab"}, {"MinTau_Ratio", "MinTau_Ratio 0.1"},
      {"CrossWind_Diffusion", "CrossWind_Diffusion"}, {"Beta_Smoothing", "Beta_Smoothing 1"}, {"MinValue", "MinValue -1"},
      {"MaxValue", "MaxValue 1"}};
  for (const auto& [w, words] : surfaces)
    s["Set/" + w] = {{"D", " Solve_Transpiration"}, {"SETS", Edge("FreeS", "Integration_Scheme Backward_Euler " + words)}};
  // The solid's conductivity and Phi lines.
  for (const char* f : {"F2xx", "F2xy", "F2yy"})
    s[std::string("Properties/") + f] = With(solidSpecies, {{"D", " Solve_Temperature"}, {"SOLID", kSolidSpecies}});
  // Turbulence models need their initial fields.
  for (const Keyword& k : Keywords())
    if (std::string(k.word).starts_with("Solve_K") || std::string(k.word).starts_with("Solve_Spalart") ||
        std::string(k.word).starts_with("Solve_Mixing") || std::string(k.word).starts_with("Solve_Smagorinsky") ||
        std::string(k.word).starts_with("Solve_Baldwin"))
      s[std::string("Definition/") + k.word] = {{"D", std::string(" ") + k.word}, {"I", kTurbulence}};
  return s;
}

// The case of row k: its special case, the plain file when that takes the row already, or its
// word with a value its values column asks for (the first of a list of words) on a card of its
// kind; false when none of these (the row needs a special case).
bool CaseOf(const Keyword& k, const std::map<std::string, std::map<std::string, std::string>>& special,
            const std::set<std::string>& plain, std::string& data) {
  const std::string key = std::string(k.card) + "/" + k.word, values = k.values, card = k.card, word = k.word;
  if (const auto s = special.find(key); s != special.end()) {
    const auto all = s->second.find("ALL");
    data = all != s->second.end() ? all->second : Data(s->second);
    return true;
  }
  if (plain.count(key)) {
    data = Data({});
    return true;
  }
  std::string value;
  if (values.empty()) value = "";
  else if (values == "n" || values == "i") value = " 1";
  else if (values == "r") value = " 0.5";
  else if (values.starts_with("\"text\"")) value = " \"1\"" + values.substr(6);
  else if (const auto comma = values.find(", "); comma != std::string::npos && values.find(' ') == comma + 1)
    value = " " + values.substr(0, comma);
  else return false;
  const std::string words = " " + word + value;
  if (card == "Solver") data = Data({{"S", "NonSymmetric Momentum Max_Iter 10 Tolerance 1e-6 Solver GMRes" +
                                                (Same(word, "Solver") || Same(word, "Max_Iter") || Same(word, "Tolerance") ? "" : words) + ";\n"}});
  else if (card == "GeneralData") data = Data({{"G", words}});
  else if (card == "PhysicalData") data = Data({{"P", words}});
  else if (card == "WriteResultsData") data = Data({{"W", "WriteResultsData" + words + ";\n"}});
  else if (card == "Definition") data = Data({{"D", words}});
  else if (card == "PhiDefinition") data = Data(Phi(words));
  else if (card == "TotalDefinition") data = Data({{"T", words}});
  else if (card == "ToleranceData") data = Data({{"TD", words}});
  else if (card == "Function") data = Data({{"M", "Function" + words + ";\n"}});
  else if (card == "Node") data = Data({{"B", "Node 7" + words + ";\n"}});
  else return false;
  return true;
}

std::string Lower(std::string w) {
  for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
  return w;
}

// The words that may stand on a card of each kind of the table ("card/word", lower case): its rows,
// the words of their values, and the cards of their own (a reader asks each card for the end of
// its block and for the cards that may follow).
std::set<std::string> Standing() {
  std::set<std::string> s;
  std::set<std::string> cards;
  for (const Keyword& k : Keywords()) cards.insert(Lower(k.card));
  for (const Keyword& k : Keywords()) {
    s.insert(Lower(k.card) + "/" + Lower(k.word));
    std::istringstream values(std::regex_replace(std::string(k.values), std::regex("[^A-Za-z0-9_]"), " "));
    for (std::string v; values >> v;) s.insert(Lower(k.card) + "/" + Lower(v));
    if (k.opens)
      for (const std::string& c : cards) s.insert(c + "/" + Lower(k.word));
  }
  return s;
}

TEST(KeywordTable, EveryRowIsTakenOnItsCardAndEveryWordAReaderAsksForHasARow) {
  // One case a row: the row's word, written as its values column gives it, on a card of its kind in
  // the fluid of a small data file (a special case where it needs more). The run reads the file to
  // its end without a refusal, and the word was taken on a card of the row's kind. Every word a
  // reader asked for on any card of these runs and of the examples' has its row, on the card asked.
  const auto special = Special();
  const std::set<std::string> standing = Standing();
  // The rows the plain file takes ("card/word"), which need no case of their own.
  std::set<std::string> plain;
  const Reading base = Read(Data({}));
  ASSERT_TRUE(base.complete) << base.refusal;
  for (const Lookup& l : base.lookups)
    if (const char* card = CardOf(l.first.c_str()); card && l.found)
      for (const Keyword& k : Keywords())
        if (Same(k.card, card) && Same(k.word, l.word)) plain.insert(std::string(k.card) + "/" + k.word);
  std::set<std::string> asked;  // every word a reader asked for, for the README's check
  auto hold = [&](const std::vector<Lookup>& lookups, const std::string& source) {
    for (const Lookup& l : lookups) {
      asked.insert(l.word);
      const char* card = CardOf(l.first.c_str());
      EXPECT_TRUE(card && standing.count(Lower(card) + "/" + Lower(l.word)))
          << source << ": a reader asks the card \"" << l.first << "\" (" << (card ? card : "no card of the table")
          << ") for \"" << l.word << "\", which has no row there";
    }
  };
  for (const Keyword& k : Keywords()) {
    const std::string key = std::string(k.card) + "/" + k.word;
    SCOPED_TRACE(key);
    std::string data;
    if (!CaseOf(k, special, plain, data)) {
      ADD_FAILURE() << key << " (values \"" << k.values << "\") has no case: give it one in Special()";
      continue;
    }
    const Reading r = Read(data);
    if (!r.complete) {
      ADD_FAILURE() << "refused:\n" << r.refusal << "\n" << data;
      continue;
    }
    hold(r.lookups, key);
    if (key == "Set/Elements") continue;  // the element lists are read whole, not by a card's reader
    bool taken = false;
    for (const Lookup& l : r.lookups) {
      const char* card = CardOf(l.first.c_str());
      taken = taken || (l.found && Same(l.word, k.word) && card && Same(card, k.card));
    }
    EXPECT_TRUE(taken) << k.word << " was not taken on a " << k.card << " card:\n" << data;
  }
  // The examples: read as they are (a restart as without "Restart").
  for (const auto& e : std::filesystem::directory_iterator(OLVU_EXAMPLES_DIR)) {
    const std::string text = ReadFile(e.path().string());
    if (!text.starts_with("OLVU_")) continue;
    SCOPED_TRACE(e.path().filename().string());
    const Reading r = Read(text);
    EXPECT_TRUE(r.complete) << r.refusal;
    hold(r.lookups, e.path().filename().string());
  }
  // The README: every quoted word that a reader takes has its row.
  const std::string readme = ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/../README.md");
  std::set<std::string> rows;
  for (const Keyword& k : Keywords()) rows.insert(Lower(k.word));
  const std::regex quoted("[\"`]([A-Za-z][A-Za-z0-9_]*)[\"`]");
  for (auto m = std::sregex_iterator(readme.begin(), readme.end(), quoted); m != std::sregex_iterator(); ++m) {
    const std::string w = (*m)[1];
    if (asked.count(w) && !rows.count(Lower(w))) ADD_FAILURE() << "README.md quotes \"" << w << "\", a reader's word without a row";
  }
}

}  // namespace
}  // namespace olvu_test
