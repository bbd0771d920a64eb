/*
 * Tests the enumeration helpers of the input layer. Word parsers ignore letter case, stream
 * printers give a canonical or readable name back, and further tables derive from element orders,
 * constitutive models, start-up kinds and integration schemes. Mixed feeds each parser an
 * alternated-case spelling and Print captures the printed text, so each round trip ties a table
 * position to its word. Wrong words and out-of-range values go through ExpectFatalIn, which runs
 * them in a child process and compares the whole fatal report, including any list of choices or
 * suggested spelling.
 */
#include "input/types.h"

#include <cctype>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/error.h"
#include "tests/input/reader_support.h"

using olvu_test::ExpectFatalIn;

namespace {

/// The word with its letters' case alternated ("VelocityX" -> "vElOcItYx").
std::string Mixed(const std::string& w) {
  std::string s = w;
  // Even positions are lowered and odd ones raised, so "OneD" becomes "oNeD"; the char cast
  // narrows the int that toupper and tolower return.
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = char(i % 2 ? std::toupper(s[i]) : std::tolower(s[i]));
  return s;
}

template <class T>
std::string Print(T v) {
  std::ostringstream o;
  o << v;
  return o.str();
}

}  // namespace

TEST(Enumerations, WordsReadInAnyCaseAndPrintBack) {
  const char* dims[] = {"OneD", "TwoD", "ThreeD"};
  // The array index plus one is the enumerator value: dims[2], "ThreeD", must parse to DimType(3)
  // and print back as "ThreeD".
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(To_DimType(Mixed(dims[i]).c_str()), DimType(i + 1));
    EXPECT_EQ(Print(DimType(i + 1)), dims[i]);
  }
  EXPECT_EQ(To_DimType("threed"), ThreeD);
  EXPECT_EQ(To_DimType("THREED"), ThreeD);
  EXPECT_EQ(Print(NoD), "NoD");

  // Constitutive model types count from zero, unlike DimType: cms[0], "OneDim", is CMType(0).
  const char* cms[] = {"OneDim", "PlaneStress", "PlaneStrain", "Axisymmetric", "ThreeDim"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(To_CMType(Mixed(cms[i]).c_str()), CMType(i));
    EXPECT_EQ(Print(CMType(i)), cms[i]);
  }

  const char* elems[] = {"Linear", "Triangle", "Quadrilateral", "Tetrahedra", "Hexahedra", "Prisma"};
  // The word "Punctual" parses to NoNe, which prints as "NoNe" rather than as the word it was read
  // from.
  EXPECT_EQ(To_ElmType("pUNCTUAL"), NoNe);
  EXPECT_EQ(Print(NoNe), "NoNe");
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(To_ElmType(Mixed(elems[i]).c_str()), ElemType(i + 1));
    EXPECT_EQ(Print(ElemType(i + 1)), elems[i]);
  }

  const char* integ[] = {"Forward_Euler", "Backward_Euler", "Crank_Nicolson", "Stabilised_FIC",
                         "Adams_Bashforth_2", "Adams_Bashforth_3", "Adams_Moulton_3"};
  // Schemes are read with underscores but printed with spaces, and the Adams names print their
  // order spelled out, so the two arrays must stay aligned index by index.
  const char* integPrinted[] = {"Forward Euler", "Backward Euler", "Crank Nicolson",
                                "Stabilised FIC", "Adams Bashforth order 2",
                                "Adams Bashforth order 3", "Adams Moulton order 3"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(GiveType(Mixed(integ[i]).c_str()), IntegType(i));
    EXPECT_EQ(Print(IntegType(i)), integPrinted[i]);
  }

  const char* tools[] = {"Check_Units", "Check_Function", "Sink_and_Trim", "Interpolate_Rst",
                         "Create_Rst", "Write_Mesh", "Write_BoundMesh", "Write_Average"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ToolType(Mixed(tools[i]).c_str()), OlvuTool(i));
    EXPECT_EQ(Print(OlvuTool(i)), tools[i]);
  }
  EXPECT_EQ(ToolType("check_function"), Check_Function);

  // Background mesh words parse in any case, and printing adds " background mesh" after the name.
  EXPECT_EQ(BackMeshType("nONE"), NoneBackMesh);
  EXPECT_EQ(BackMeshType("distance"), DistanceBackMesh);
  EXPECT_EQ(BackMeshType("VELOCITY"), VelocityBackMesh);
  EXPECT_EQ(BackMeshType("rEsIdUaL"), ResidualBackMesh);
  EXPECT_EQ(Print(NoneBackMesh), "None background mesh");
  EXPECT_EQ(Print(DistanceBackMesh), "Distance background mesh");
  EXPECT_EQ(Print(VelocityBackMesh), "Velocity background mesh");

  // A component word such as "VelocityY" maps to the whole Velocity unknown, which prints without
  // the component; Concentration prints as empty text.
  EXPECT_EQ(To_UnkType("vElOcItYy"), UnkType::Velocity);
  EXPECT_EQ(Print(To_UnkType("VelocityY")), "Velocity");
  EXPECT_EQ(To_UnkType("PRESSURE"), UnkType::Pressure);
  EXPECT_EQ(To_UnkType("temperature"), UnkType::Temperature);
  EXPECT_EQ(To_UnkType("Concentration"), UnkType::Concentration);
  EXPECT_EQ(Print(UnkType::Concentration), "");

  // DofType takes short words such as "pres" and "velx", and its printed form is empty text.
  EXPECT_EQ(To_DofType("pres"), DofType::Pressure);
  EXPECT_EQ(To_DofType("VELX"), DofType::VelocityX);
  EXPECT_EQ(To_DofType("vely"), DofType::VelocityY);
  EXPECT_EQ(To_DofType("VelZ"), DofType::VelocityZ);
  EXPECT_EQ(To_DofType("tEMP"), DofType::Temperature);
  EXPECT_EQ(Print(DofType::Pressure), "");
}

TEST(Enumerations, FieldKindsWithNamesAndMagnitudes) {
  const char* words[45] = {
      "VelocityX", "VelocityY", "VelocityZ", "Pressure", "Temperature", "Pseudoconcentration",
      "EddyKineticEnergy", "EddyEpsilon", "EddyOmega", "EddyKtau", "KineticEnergy",
      "EddyViscosity", "WaveElevation", "AccelerationX", "AccelerationY", "AccelerationZ",
      "HeatSource", "Viscosity", "TurbulenceLevel", "EddyLength", "Density", "Compressibility",
      "SpecificHeat", "Conductivity", "Floatability", "HeatFlux", "FluidUserDefined1",
      "FluidUserDefined2", "FluidUserDefined3", "SolidUserDefined1", "SolidUserDefined2",
      "SolidUserDefined3", "MeshDeformationX", "MeshDeformationY", "MeshDeformationZ",
      "HeatSourceReaction", "HeatFluxReaction", "ConductivityXX", "ConductivityXY",
      "ConductivityYY", "ConductivityXZ", "ConductivityYZ", "ConductivityZZ", "SolidDensity",
      "MechanicalStrain"};
  // Position plus one is the DofType, so the 45 words must follow the enumerator order exactly.
  for (int i = 0; i < 45; ++i) EXPECT_EQ(To_FieldDof(Mixed(words[i]).c_str()), DofType(i + 1));
  // Field names differ from the words read: VelocityX is named "VelX_Field".
  EXPECT_STREQ(To_FieldName(DofType::VelocityX), "VelX_Field");
  EXPECT_STREQ(To_FieldName(DofType::Compressibility), "Compressibility_factor");
  EXPECT_STREQ(To_FieldName(DofType::MechanicalStrain), "Mechanical_Strain");
  EXPECT_EQ(To_Magnitude(DofType::Pressure), Dynamic_Pressure);
  EXPECT_EQ(To_Magnitude(DofType::EddyViscosity), KinematicViscosity);
  EXPECT_EQ(To_Magnitude(DofType::HeatFluxReaction), HeatFluxReaction);
  EXPECT_EQ(To_Magnitude(DofType::Pseudoconcentration), Undimensional);
  EXPECT_EQ(To_UnkType(DofType::VelocityZ), UnkType::Velocity);
  EXPECT_EQ(To_UnkType(DofType::Pressure), UnkType::Pressure);
  // Density is grouped under the Temperature unknown.
  EXPECT_EQ(To_UnkType(DofType::Density), UnkType::Temperature);

  // Every magnitude name, read back in mixed case, yields its own index, so MagnitudeNames and
  // Magnitude share one order.
  for (int i = 0; i < NMagnitudes; ++i)
    EXPECT_EQ(To_Magnitude(Mixed(MagnitudeNames[i]).c_str()), Magnitude(i));
  EXPECT_STREQ(MagnitudeNames[Spc_Flux], "Spc_Flux");
  // "Meters" is not a magnitude name, yet it yields Undimensional instead of ending the run.
  EXPECT_EQ(To_Magnitude("Meters"), Undimensional);
}

TEST(Enumerations, ElementOrdersAndDerivedTables) {
  // The order comes from element kind plus node count: a 6-node Triangle is Triangle6, and a NoNe
  // set of 7 nodes is NoNeOrder.
  EXPECT_EQ(CalcElemOrder(Triangle, 6), Triangle6);
  EXPECT_EQ(CalcElemOrder(NoNe, 7), NoNeOrder);
  EXPECT_EQ(CalcElemOrder(Hexahedra, 27), Hexahedra27);
  EXPECT_EQ(CalcElemOrder(Prisma, 6), Prisma6);
  EXPECT_EQ(Print(Quadrilateral9), "Quadrilateral 9 Nodes");
  EXPECT_EQ(Print(NoNeOrder), "NoNe");
  // giveOrder yields 3 for the 27-node hexahedron and 1 for the 5-node tetrahedron.
  EXPECT_EQ(giveOrder(Hexahedra27), 3);
  EXPECT_EQ(giveOrder(Tetrahedra5), 1);
  EXPECT_EQ(isQuadratic(Linear3), 1);
  EXPECT_EQ(isQuadratic(Tetrahedra5), 0);
  // GiveminNnode yields the corner count: 8 for a 20-node hexahedron, 4 for a tetrahedron.
  EXPECT_EQ(GiveminNnode(Hexahedra20), 8);
  EXPECT_EQ(GiveminNnode(Tetrahedra), 4);
  // The second argument reverses the answer for both kinds: a tetrahedron counts as 3D with 0, a
  // quadrilateral with 1.
  EXPECT_EQ(is_ThreeD(Tetrahedra4, 0), 1);
  EXPECT_EQ(is_ThreeD(Tetrahedra4, 1), 0);
  EXPECT_EQ(is_ThreeD(Quadrilateral4, 1), 1);
  EXPECT_EQ(is_ThreeD(Quadrilateral4, 0), 0);
  EXPECT_EQ(To_DimType(PlaneStrain), TwoD);
  EXPECT_EQ(To_NStress(ThreeDim), 6);
  // An out-of-range CMType(9) does not end the run: it gives 0 stresses, OneD and an empty printed
  // name.
  EXPECT_EQ(To_NStress(CMType(9)), 0);
  EXPECT_EQ(To_DimType(CMType(9)), OneD);
  EXPECT_EQ(Print(CMType(9)), "");

  EXPECT_EQ(TypeOfStartUp("both"), BothStartUp);
  EXPECT_EQ(TypeOfStartUp("sPEED"), SpeedStartUp);
  EXPECT_EQ(TypeOfStartUp("TIME"), TimeStartUp);
  EXPECT_EQ(TypeOfStartUp("none"), NoStartUp);
  // A misspelt type no longer takes no start-up in silence.
  ExpectFatalIn([] { TypeOfStartUp("Speeed"); },
                "Start-up type Speeed not implemented\n\tStart_Up_Control is one of Speed, Time, Both or None: did you "
                "mean Speed?\n");
  // NoStartUp is neither kind, while BothStartUp counts as a speed start-up.
  EXPECT_FALSE(IsTimeStartUp(NoStartUp) || IsSpeedStartUp(NoStartUp));
  EXPECT_TRUE(IsTimeStartUp(TimeStartUp) && !IsSpeedStartUp(TimeStartUp));
  EXPECT_TRUE(IsSpeedStartUp(SpeedStartUp) && IsSpeedStartUp(BothStartUp));

  EXPECT_EQ(IntegrationOrder(Adams_Moulton_3), 3);
  // Crank_Nicolson is type 1 and Stabilised_FIC type 0.
  EXPECT_EQ(IntegrationType(Crank_Nicolson), 1);
  EXPECT_EQ(IntegrationType(Stabilised_FIC), 0);
}

TEST(ElementTypes, PunctualSetsHoldNoMoreNodesThanAnyElement) {
  // 27 nodes, the largest element's count, is the most a NoNe set accepts.
  EXPECT_EQ(CalcElemOrder(NoNe, 27), NoNeOrder);
  // Every element of a set takes its node count of pointers: a huge count is refused.
  ExpectFatalIn([] { CalcElemOrder(NoNe, 300000000); }, "Element Type NoNe with 300000000 nodes not implemented\n");
  // One node past that limit is refused, and so is a negative count.
  ExpectFatalIn([] { CalcElemOrder(NoNe, 28); }, "Element Type NoNe with 28 nodes not implemented\n");
  ExpectFatalIn([] { CalcElemOrder(NoNe, -1); }, "Element Type NoNe with -1 nodes not implemented\n");
}

TEST(Enumerations, ScalarTimeIntegration) {
  // dt, xPrev, x, rPrev2, rPrev, r, rNext
  EXPECT_NEAR(Integrate(Stabilised_FIC, 0.5, 1, 2, 0, 0, 3, 0), 10.0 / 3.0, 1e-14);
  // Adams_Bashforth_2 with dt 1, r 2 and rPrev 1 gives 0 + 1 x (1.5 x 2 - 0.5 x 1) = 2.5.
  EXPECT_DOUBLE_EQ(Integrate(Adams_Bashforth_2, 1, 0, 0, 0, 1, 2, 0), 2.5);
  // With dt 2, x 1, r 3 and rNext 5: forward Euler gives 1 + 2 x 3 = 7, backward Euler 1 + 2 x 5 =
  // 11, and Crank_Nicolson 1 + 2 x (3 + 5) / 2 = 9.
  EXPECT_DOUBLE_EQ(Integrate(Forward_Euler, 2, 0, 1, 0, 0, 3, 5), 7);
  EXPECT_DOUBLE_EQ(Integrate(Backward_Euler, 2, 0, 1, 0, 0, 3, 5), 11);
  EXPECT_DOUBLE_EQ(Integrate(Crank_Nicolson, 2, 0, 1, 0, 0, 3, 5), 9);
  // dt 12 cancels the twelfths of the three-step weights, leaving 1 + 23 r - 16 rPrev + 5 rPrev2
  // with each r equal to its weight.
  EXPECT_DOUBLE_EQ(Integrate(Adams_Bashforth_3, 12, 0, 1, 5, 16, 23, 0),
                   1 + (23.0 * 23 - 16.0 * 16 + 5.0 * 5));
  // With rNext 3, r 2 and rPrev 1 the twelfths cancel again: 1 + 5 x 3 + 8 x 2 - 1 x 1.
  EXPECT_DOUBLE_EQ(Integrate(Adams_Moulton_3, 12, 0, 1, 0, 1, 2, 3), 1 + (15.0 + 16 - 1));
}

TEST(Enumerations, UnknownWordsAndValuesEndTheRun) {
  ExpectFatalIn([] { To_DimType("3D"); }, "3D is not a DimType\n");
  ExpectFatalIn([] { To_UnkType("Speed"); }, "Speed is not an UnkType\n");
  ExpectFatalIn([] { To_DofType("Pressure"); }, "Pressure is not a DofType\n");
  // A misspelt function word is answered with the nearest known name.
  ExpectFatalIn([] { To_FieldDof("Densty"); },
                "Function Type Densty undefined\n\tA Function card names one of the functions of the keyword table's "
                "\"Function\" rows: did you mean Density?\n");
  // DofType(0) has no field name, so the report shows an empty name between two spaces.
  ExpectFatalIn([] { To_FieldName(DofType(0)); }, "Function Type  undefined\n");
  ExpectFatalIn([] { To_CMType("Shell"); }, "Shell is not a CMType\n");
  // A word with no close match gets the list of choices and no suggestion.
  ExpectFatalIn([] { To_ElmType("Pyramid"); },
                "Pyramid is not an ElmType\n\tElmType is one of Linear, Triangle, Quadrilateral, Tetrahedra, Hexahedra "
                "or Prisma\n");
  ExpectFatalIn([] { GiveType("Crank_Nicholson"); },
                "Integration type Crank_Nicholson not implemented\n\tIntegration_Scheme is one of Forward_Euler, "
                "Backward_Euler, Crank_Nicolson, Stabilised_FIC, Adams_Bashforth_2, Adams_Bashforth_3 or "
                "Adams_Moulton_3: did you mean Crank_Nicolson?\n");
  // The tool list wraps onto tab-indented lines.
  ExpectFatalIn([] { ToolType("Run"); },
                "Tool type Run not implemented; a tool is one of\n\tCheck_Units, Check_Function, Sink_and_Trim, "
                "Interpolate_Rst, Create_Rst, Write_Mesh,\n\tWrite_BoundMesh or Write_Average\n");
  ExpectFatalIn([] { BackMeshType("Size"); },
                "Background mesh type Size not implemented\n\tRefine_Mesh is one of None, Residual, Distance or "
                "Velocity\n");
  ExpectFatalIn([] { CalcElemOrder(Linear, 4); },
              "Element Type Linear with 4 nodes not implemented\n");
  // Printing a value outside a table ends the run; ElemType(7) is one past Prisma.
  ExpectFatalIn([] { std::ostringstream o; o << VectorType(44); }, "VectorType unknown\n");
  ExpectFatalIn([] { std::ostringstream o; o << ElemType(7); }, "Element not implemented\n");
  ExpectFatalIn([] { std::ostringstream o; o << ElemOrder(17); }, "Element 17 not implemented\n");
  ExpectFatalIn([] { giveOrder(ElemOrder(-1)); }, "Element Order -1 not implemented\n");
  ExpectFatalIn([] { GiveminNnode(ElemOrder(20)); }, "Element 20 not implemented\n");
  ExpectFatalIn([] { IntegrationOrder(IntegType(7)); }, "Integration type 7 not implemented\n");
  ExpectFatalIn([] { std::ostringstream o; o << OlvuTool(8); }, "Tool type 8 not implemented\n");
  // ResidualBackMesh parses from its word but has no printed name, so it is reported by its value,
  // 5.
  ExpectFatalIn([] { std::ostringstream o; o << ResidualBackMesh; },
              "Background mesh type 5 not implemented\n");
}

TEST(Enumerations, VectorTypeNames) {
  EXPECT_EQ(Print(VeltX), "VeltX");
  EXPECT_EQ(Print(P_tdt), "P_tdt");
  EXPECT_EQ(Print(F_S_T), "F_S_T");
  // Pins F_S_T at 43, so inserting or reordering enumerators before it breaks this test.
  EXPECT_EQ(int(F_S_T), 43);
}
