/*
 * Turns reader words into enumeration values and enumeration values into printable names, mostly
 * through tables indexed by the value itself, so a table row's position is its meaning. Word
 * lookups compare without regard to case and stop the run through OLVU_FATAL for an unknown word,
 * except To_Magnitude, which falls back to Undimensional. Element kinds go through two levels: a
 * shape (ElemType) selects a run of rows in the order table by FirstOrder and LastOrder, and a
 * node count picks one row of that run. Integrate advances one value a step by the chosen scheme,
 * and WordList formats the choice lists that the fatal messages show.
 */
#include "input/types.h"

#include <strings.h>

#include <string>

#include "foundation/error.h"
#include "input/keywords.h"

// Indexed by Magnitude: both To_Magnitude(word) and To_NamedMagnitude return the index of the
// matching name, so the order here must follow the enumeration.
const char* const MagnitudeNames[NMagnitudes] = {
    "Undimensional", "Length", "Time", "Mass", "Angle", "Temperature", "Area", "Volume",
    "Inertia", "MassInertia", "Velocity", "Acceleration", "Density", "Viscosity",
    "KinematicViscosity", "Force", "ForcePerLength", "ForcePerAngle", "Tension", "Pressure",
    "ForcePerVolume", "Momentum", "MomentumPerLength", "Energy", "EnergyPerArea",
    "EnergyPerVolume", "Potency", "PotencyPerArea", "PotencyPerVolume", "Frequency",
    "AngleFrequency", "AngularVelocity", "AngularAcceleration", "VelocityDamping",
    "RotVelocityDamping", "ThermalDilatancy", "TemperatureGradient", "VolumeExpansion",
    "ThermalTransmission", "SpecificHeat", "HeatConductivity", "HeatConvection",
    "Dynamic_Pressure", "Energy_per_Mass", "Eddy_Kt", "Eddy_Omega", "Eddy_Epsilon", "Flow",
    "Flow_Coefficient", "Compressibility", "HeatReaction", "HeatFluxReaction", "Phi_F1",
    "Phi_F2", "Phi_F3", "Phi_Flux", "Spc_F2", "Spc_F3", "Spc_F5", "Spc_Flux"};

namespace {

/// One row of a field-kind table: reader word, output name, magnitude.
struct FieldRow {
  const char* word;
  const char* name;
  Magnitude mag;
};

// Row i stands for DofType i + 1, and every reader of this table keeps that offset: "Pressure" at
// index 3 is DofType(4), and To_UnkType(DofType) maps 4 to UnkType::Pressure.
const FieldRow Fields[45] = {
    {"VelocityX", "VelX_Field", Velocity},
    {"VelocityY", "VelY_Field", Velocity},
    {"VelocityZ", "VelZ_Field", Velocity},
    {"Pressure", "Pres_Field", Dynamic_Pressure},
    {"Temperature", "Temp_Field", Temperature},
    {"Pseudoconcentration", "Psed_Field", Undimensional},
    {"EddyKineticEnergy", "Kenr_Field", Energy_per_Mass},
    {"EddyEpsilon", "Epsl_Field", Eddy_Epsilon},
    {"EddyOmega", "Omeg_Field", Eddy_Omega},
    {"EddyKtau", "Ktau_Field", Eddy_Kt},
    {"KineticEnergy", "Ener_Field", Energy_per_Mass},
    {"EddyViscosity", "VisT_Field", KinematicViscosity},
    {"WaveElevation", "Beta_Field", Length},
    {"AccelerationX", "AccX_Field", Acceleration},
    {"AccelerationY", "AccY_Field", Acceleration},
    {"AccelerationZ", "AccZ_Field", Acceleration},
    {"HeatSource", "Heat_Source", PotencyPerVolume},
    {"Viscosity", "Viscosity", Viscosity},
    {"TurbulenceLevel", "TIL_Field", Undimensional},
    {"EddyLength", "Elen_Field", Length},
    {"Density", "Density", Density},
    {"Compressibility", "Compressibility_factor", Compressibility},
    {"SpecificHeat", "Specific_Heat", SpecificHeat},
    {"Conductivity", "Thermal_Conductivity", HeatConductivity},
    {"Floatability", "Boussinesq_floatability", Undimensional},
    {"HeatFlux", "Heat_flux", PotencyPerArea},
    {"FluidUserDefined1", "User_Defined_FluidFunction1", Undimensional},
    {"FluidUserDefined2", "User_Defined_FluidFunction2", Undimensional},
    {"FluidUserDefined3", "User_Defined_FluidFunction3", Undimensional},
    {"SolidUserDefined1", "User_Defined_SolidFunction1", Undimensional},
    {"SolidUserDefined2", "User_Defined_SolidFunction2", Undimensional},
    {"SolidUserDefined3", "User_Defined_SolidFunction3", Undimensional},
    {"MeshDeformationX", "Mesh_deformation_X", Length},
    {"MeshDeformationY", "Mesh_deformation_Y", Length},
    {"MeshDeformationZ", "Mesh_deformation_Z", Length},
    {"HeatSourceReaction", "Heat_Source_reaction", HeatReaction},
    {"HeatFluxReaction", "Heat_Flux_reaction", HeatFluxReaction},
    {"ConductivityXX", "Thermal_Conductivity_xx", HeatConductivity},
    {"ConductivityXY", "Thermal_Conductivity_xy", HeatConductivity},
    {"ConductivityYY", "Thermal_Conductivity_yy", HeatConductivity},
    {"ConductivityXZ", "Thermal_Conductivity_xz", HeatConductivity},
    {"ConductivityYZ", "Thermal_Conductivity_yz", HeatConductivity},
    {"ConductivityZZ", "Thermal_Conductivity_zz", HeatConductivity},
    {"SolidDensity", "Solid_Density", Density},
    {"MechanicalStrain", "Mechanical_Strain", Undimensional}};

// Row t - 1 is printed for VectorType t, and only values 1 to 43 are accepted.
const char* const VectorNames[43] = {
    "VeltX", "VeltY", "VeltZ", "VtdtX", "VtdtY", "VtdtZ", "Prest", "P_tdt", "Tempt",
    "Tmtdt", "Pse_t", "Pstdt", "KEn_t", "KEtdt", "Eps_t", "Eptdt", "Ome_t", "Omtdt",
    "KT_t",  "KTtdt", "VT_t",  "VTtdt", "Ene_t", "Entdt", "Con_t", "Cntdt", "Dispt",
    "Dstdt", "ViscT", "Visco", "Denst", "Tau_V", "Utau2", "Vortc", "Lngth", "Distn",
    "Bouyn", "HC_CD", "HS_CD", "SH_Ds", "SHeat", "HSour", "F_S_T"};

// Indexed by DimType; To_DimType(word) searches from index 1 on, so a card can't name "NoD",
// though it still prints.
const char* const DimNames[4] = {"NoD", "OneD", "TwoD", "ThreeD"};
const char* const CMNames[5] = {"OneDim", "PlaneStress", "PlaneStrain", "Axisymmetric", "ThreeDim"};
// CMDims and CMStress run in step with CMNames: PlaneStrain (2) has 2 dimensions and 4 stress
// components, ThreeDim (4) has 3 and 6.
const int CMDims[5] = {1, 2, 2, 2, 3};
const int CMStress[5] = {1, 3, 4, 4, 6};
// Reader words; they differ from ElemNames only at index 0, read as "Punctual" but printed as
// "NoNe".
const char* const ElemWords[7] = {"Punctual", "Linear", "Triangle", "Quadrilateral",
                                  "Tetrahedra", "Hexahedra", "Prisma"};
const char* const ElemNames[7] = {"NoNe", "Linear", "Triangle", "Quadrilateral",
                                  "Tetrahedra", "Hexahedra", "Prisma"};
// Corner count per shape, returned by GiveminNnode(ElemType).
const int ElemCorners[7] = {0, 2, 3, 4, 4, 8, 6};

/// One row of the element-order table.
struct OrderRow {
  const char* name;
  int nnode;
  int corners;
  int order;
  int quadratic;
  int solid;  // is_ThreeD with flag 0
  int face;   // is_ThreeD with a non-zero flag
};

// Indexed by ElemOrder; each shape's rows are contiguous, so FirstOrder and LastOrder can bound
// them.
const OrderRow Orders[17] = {
    {"NoNe", 0, 0, 0, 0, 0, 0},
    {"Linear 2 Nodes", 2, 2, 1, 0, 0, 0},
    {"Linear 3 Nodes", 3, 2, 2, 1, 0, 0},
    {"Triangle 3 Nodes", 3, 3, 1, 0, 0, 1},
    {"Triangle 6 Nodes", 6, 3, 2, 1, 0, 1},
    {"Quadrilateral 4 Nodes", 4, 4, 1, 0, 0, 1},
    {"Quadrilateral 8 Nodes", 8, 4, 2, 1, 0, 1},
    {"Quadrilateral 9 Nodes", 9, 4, 2, 1, 0, 1},
    {"Tetrahedra 4 Nodes", 4, 4, 1, 0, 1, 0},
    {"Tetrahedra 5 Nodes", 5, 4, 1, 0, 1, 0},
    {"Tetrahedra 10 Nodes", 10, 4, 2, 1, 1, 0},
    {"Tetrahedra 11 Nodes", 11, 4, 2, 1, 1, 0},
    {"Hexahedra 8 Nodes", 8, 8, 1, 0, 1, 0},
    {"Hexahedra 9 Nodes", 9, 8, 1, 0, 1, 0},
    {"Hexahedra 20 Nodes", 20, 8, 2, 1, 1, 0},
    {"Hexahedra 27 Nodes", 27, 8, 3, 1, 1, 0},
    {"Prisma 6 Nodes", 6, 6, 1, 0, 1, 0}};

/// First order of each shape in the order table (Punctual has none of its own).
const int FirstOrder[7] = {0, 1, 3, 5, 8, 12, 16};
// Last row of each shape; Punctual's run is row 0 alone, whose node count is 0.
const int LastOrder[7] = {0, 2, 4, 7, 11, 15, 16};

const char* const IntegWords[7] = {"Forward_Euler", "Backward_Euler", "Crank_Nicolson",
                                   "Stabilised_FIC", "Adams_Bashforth_2", "Adams_Bashforth_3",
                                   "Adams_Moulton_3"};
const char* const IntegNames[7] = {"Forward Euler", "Backward Euler", "Crank Nicolson",
                                   "Stabilised FIC", "Adams Bashforth order 2",
                                   "Adams Bashforth order 3", "Adams Moulton order 3"};
// Both run in step with IntegWords: IntegOrders is the accuracy order, and IntegImplicit is 1 for
// a scheme that uses the next rate rNext.
const int IntegOrders[7] = {1, 1, 2, 2, 2, 3, 3};
const int IntegImplicit[7] = {0, 1, 1, 0, 0, 0, 1};

// Indexed by OlvuTool; ToolType returns the value whose name matches.
const char* const ToolNames[8] = {"Check_Units", "Check_Function", "Sink_and_Trim",
                                  "Interpolate_Rst", "Create_Rst", "Write_Mesh",
                                  "Write_BoundMesh", "Write_Average"};

// Case-insensitive equality of whole NUL-terminated words.
bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Inclusive on both ends.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

/// Fatal for an element order outside the table; prefix is "Element Order " or "Element ".
void CheckOrder(ElemOrder o, const char* prefix) {
  if (!In(o, 0, 16)) OLVU_FATAL(prefix << int(o) << " not implemented\n");
}

void CheckInteg(IntegType t) {
  if (!In(t, 0, 6)) OLVU_FATAL("Integration type " << int(t) << " not implemented\n");
}

}  // namespace

// Starts at 1, so "NoD" is refused as a word.
DimType To_DimType(const char* word) {
  for (int i = 1; i <= 3; ++i)
    if (Same(word, DimNames[i])) return DimType(i);
  OLVU_FATAL(word << " is not a DimType\n");
}

// The three velocity component words all give the single Velocity kind.
UnkType To_UnkType(const char* word) {
  if (Same(word, "Pressure")) return UnkType::Pressure;
  if (Same(word, "VelocityX") || Same(word, "VelocityY") || Same(word, "VelocityZ"))
    return UnkType::Velocity;
  if (Same(word, "Temperature")) return UnkType::Temperature;
  if (Same(word, "Concentration")) return UnkType::Concentration;
  OLVU_FATAL(word << " is not an UnkType\n");
}

DofType To_DofType(const char* word) {
  static const char* const words[5] = {"Pres", "VelX", "VelY", "VelZ", "Temp"};
  static const DofType kinds[5] = {DofType::Pressure, DofType::VelocityX, DofType::VelocityY,
                                   DofType::VelocityZ, DofType::Temperature};
  for (int i = 0; i < 5; ++i)
    if (Same(word, words[i])) return kinds[i];
  OLVU_FATAL(word << " is not a DofType\n");
}

// The match at row i gives DofType(i + 1); on failure the reader words are gathered so OneOf can
// offer the full choice.
DofType To_FieldDof(const char* word) {
  for (int i = 0; i < 45; ++i)
    if (Same(word, Fields[i].word)) return DofType(i + 1);
  const char* names[45];
  for (int i = 0; i < 45; ++i) names[i] = Fields[i].word;
  OLVU_FATAL("Function Type " << word << " undefined\n"
             << OneOf("A Function card names one of the functions of the keyword table's \"Function\" rows", word,
                      names, false));
}

CMType To_CMType(const char* word) {
  for (int i = 0; i < 5; ++i)
    if (Same(word, CMNames[i])) return CMType(i);
  OLVU_FATAL(word << " is not a CMType\n");
}

ElemType To_ElmType(const char* word) {
  for (int i = 0; i < 7; ++i)
    if (Same(word, ElemWords[i])) return ElemType(i);
  // The suggestions start at index 1, so "Punctual" is accepted but not offered.
  OLVU_FATAL(word << " is not an ElmType\n" << OneOf("ElmType", word, std::span(ElemWords).subspan(1)));
}

IntegType GiveType(const char* word) {
  for (int i = 0; i < 7; ++i)
    if (Same(word, IntegWords[i])) return IntegType(i);
  OLVU_FATAL("Integration type " << word << " not implemented\n" << OneOf("Integration_Scheme", word, IntegWords));
}

OlvuTool ToolType(const char* word) {
  // Trial order only; names are distinct, so the result is always the tool whose ToolNames entry
  // matches, whatever this order.
  static const OlvuTool order[8] = {Write_Mesh,      Write_BoundMesh, Sink_and_Trim,
                                    Interpolate_Rst, Write_Average,   Create_Rst,
                                    Check_Units,     Check_Function};
  for (OlvuTool t : order)
    if (Same(word, ToolNames[t])) return t;
  OLVU_FATAL("Tool type " << word << " not implemented; a tool is one of\n\t" << WordList(ToolNames, "or") << "\n");
}

BackMesh BackMeshType(const char* word) {
  if (Same(word, "None")) return NoneBackMesh;
  if (Same(word, "Residual")) return ResidualBackMesh;
  if (Same(word, "Distance")) return DistanceBackMesh;
  if (Same(word, "Velocity")) return VelocityBackMesh;
  static const char* const kinds[] = {"None", "Residual", "Distance", "Velocity"};
  OLVU_FATAL("Background mesh type " << word << " not implemented\n" << OneOf("Refine_Mesh", word, kinds));
}

StartUpType TypeOfStartUp(const char* word) {
  if (Same(word, "Speed")) return SpeedStartUp;
  if (Same(word, "Time")) return TimeStartUp;
  if (Same(word, "Both")) return BothStartUp;
  // Any other word took no start-up in silence, a misspelt one as well.
  static const char* const kinds[] = {"Speed", "Time", "Both", "None"};
  // Only "None" gives NoStartUp; any unlisted word is fatal.
  if (!Same(word, "None"))
    OLVU_FATAL("Start-up type " << word << " not implemented\n" << OneOf("Start_Up_Control", word, kinds));
  return NoStartUp;
}

// An unknown word gives Undimensional without any message; To_NamedMagnitude is the strict form.
Magnitude To_Magnitude(const char* word) {
  for (int i = 0; i < NMagnitudes; ++i)
    if (Same(word, MagnitudeNames[i])) return Magnitude(i);
  return Undimensional;
}

Magnitude To_NamedMagnitude(const char* word) {
  for (int i = 0; i < NMagnitudes; ++i)
    if (Same(word, MagnitudeNames[i])) return Magnitude(i);
  OLVU_FATAL(word << " is not a magnitude; a magnitude is one of\n\t" << WordList(MagnitudeNames, "or") << "\n");
}

// Joins the words with ", " and puts last between the final two: {"a","b","c"} with "or" gives "a,
// b or c". When adding a word would make the current line longer than 90 characters, the line is
// broken before it.
std::string WordList(std::span<const char* const> words, const char* last) {
  std::string list;
  std::size_t lineStart = 0;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const std::string lead = k == 0 ? "" : k + 1 < words.size() ? ", " : std::string(" ") + last + " ";
    const std::string word = lead + words[k];
    // k > 0 keeps the first word whole; its lead is empty, so blank below would underflow.
    if (k > 0 && list.size() - lineStart + word.size() > 90) {
      // The break takes the place of the blank before the word.
      const std::size_t blank = lead.size() - 1;
      // For the lead ", " the comma stays on the old line and the word starts after the tab; for "
      // or " the old line ends in " or".
      list += word.substr(0, blank) + "\n\t";
      // Later widths are counted from after the tab.
      lineStart = list.size();
      list += word.substr(blank + 1);
    } else {
      list += word;
    }
  }
  return list;
}

// Valid for DofType 1 to 45 only, the Fields rows shifted by one.
const char* To_FieldName(DofType t) {
  int k = int(t);
  if (!In(k, 1, 45)) OLVU_FATAL("Function Type " << " undefined\n");
  return Fields[k - 1].name;
}

Magnitude To_Magnitude(DofType t) {
  int k = int(t);
  // Values outside the table fall back to Undimensional rather than failing.
  return In(k, 1, 45) ? Fields[k - 1].mag : Undimensional;
}

// 1 to 3 are the velocity components and 4 is pressure; every other value, even out of range,
// counts as Temperature.
UnkType To_UnkType(DofType t) {
  int k = int(t);
  if (In(k, 1, 3)) return UnkType::Velocity;
  if (k == 4) return UnkType::Pressure;
  return UnkType::Temperature;
}

// CMType outside 0 to 4 gives OneD; Axisymmetric gives DimType(2), printed "TwoD".
DimType To_DimType(CMType t) { return In(t, 0, 4) ? DimType(CMDims[t]) : OneD; }

int To_NStress(CMType t) { return In(t, 0, 4) ? CMStress[t] : 0; }

ElemOrder CalcElemOrder(ElemType t, int nnode) {
  if (!In(t, 0, 6)) OLVU_FATAL("Element not implemented\n");
  // A punctual set takes any count up to the largest element's (27), so that
  // every element's node list stays within what an element can have.
  if (t == NoNe && nnode >= 0 && nnode <= Orders[15].nnode) return NoNeOrder;
  // Searches only the shape's own rows: Triangle (2) looks at rows 3 and 4, so 6 nodes gives order
  // 4, "Triangle 6 Nodes", and 4 nodes is fatal.
  for (int o = FirstOrder[t]; o <= LastOrder[t]; ++o)
    if (Orders[o].nnode == nnode) return ElemOrder(o);
  OLVU_FATAL("Element Type " << ElemNames[t] << " with " << nnode << " nodes not implemented\n");
}

int GiveminNnode(ElemType t) {
  if (!In(t, 0, 6)) OLVU_FATAL("Element not implemented\n");
  return ElemCorners[t];
}

// Corners of the exact order, like ElemCorners for its shape.
int GiveminNnode(ElemOrder o) {
  CheckOrder(o, "Element ");
  return Orders[o].corners;
}

int giveOrder(ElemOrder o) {
  CheckOrder(o, "Element Order ");
  return Orders[o].order;
}

int isQuadratic(ElemOrder o) {
  CheckOrder(o, "Element Order ");
  return Orders[o].quadratic;
}

// The flag picks the column: "Triangle 3 Nodes" gives 1 with a non-zero flag and 0 with flag 0,
// while tetrahedra are the reverse.
int is_ThreeD(ElemOrder o, int flag) {
  CheckOrder(o, "Element Order ");
  return flag ? Orders[o].face : Orders[o].solid;
}

int IntegrationOrder(IntegType t) {
  CheckInteg(t);
  return IntegOrders[t];
}

// The implicit flag, not the scheme number.
int IntegrationType(IntegType t) {
  CheckInteg(t);
  return IntegImplicit[t];
}

// Gives x + dt·R, where R mixes the current rate r, the next rate rNext and the earlier rates
// rPrev and rPrev2. With Adams_Bashforth_2, x = 1, dt = 0.1, r = 2 and rPrev = 1, R is (6 − 1)/2 =
// 2.5, so the result is 1.25.
double Integrate(IntegType t, double dt, double xPrev, double x, double rPrev2, double rPrev,
                 double r, double rNext) {
  CheckInteg(t);
  double R = 0;
  switch (t) {
    case Forward_Euler: R = r; break;
    case Backward_Euler: R = rNext; break;
    case Crank_Nicolson: R = (r + rNext) / 2; break;
    // Does not go through x + dt·R: it combines the two states x and xPrev with the current rate.
    case Stabilised_FIC: return 4.0 / 3.0 * x - 1.0 / 3.0 * xPrev + 2.0 / 3.0 * dt * r;
    case Adams_Bashforth_2: R = (3 * r - rPrev) / 2; break;
    case Adams_Bashforth_3: R = (23 * r - 16 * rPrev + 5 * rPrev2) / 12; break;
    case Adams_Moulton_3: R = (5 * rNext + 8 * r - rPrev) / 12; break;
  }
  return x + dt * R;
}

// BothStartUp counts as both a time and a speed start-up.
int IsTimeStartUp(StartUpType t) { return t == TimeStartUp || t == BothStartUp; }

int IsSpeedStartUp(StartUpType t) { return t == SpeedStartUp || t == BothStartUp; }

std::ostream& operator<<(std::ostream& os, DimType t) {
  // An out-of-range DimType prints nothing and is not fatal.
  if (In(t, 0, 3)) os << DimNames[t];
  return os;
}

std::ostream& operator<<(std::ostream& os, UnkType t) {
  switch (t) {
    case UnkType::Velocity: os << "Velocity"; break;
    case UnkType::Pressure: os << "Pressure"; break;
    case UnkType::Temperature: os << "Temperature"; break;
    default: break;
  }
  return os;
}

// A DofType prints nothing.
std::ostream& operator<<(std::ostream& os, DofType) { return os; }

std::ostream& operator<<(std::ostream& os, VectorType t) {
  // VectorType t prints row t - 1.
  if (!In(t, 1, 43)) OLVU_FATAL("VectorType unknown\n");
  return os << VectorNames[t - 1];
}

std::ostream& operator<<(std::ostream& os, CMType t) {
  if (In(t, 0, 4)) os << CMNames[t];
  return os;
}

std::ostream& operator<<(std::ostream& os, ElemType t) {
  if (!In(t, 0, 6)) OLVU_FATAL("Element not implemented\n");
  return os << ElemNames[t];
}

std::ostream& operator<<(std::ostream& os, ElemOrder o) {
  CheckOrder(o, "Element ");
  return os << Orders[o].name;
}

std::ostream& operator<<(std::ostream& os, IntegType t) {
  CheckInteg(t);
  return os << IntegNames[t];
}

std::ostream& operator<<(std::ostream& os, OlvuTool t) {
  // Range check fitted to the eight ToolNames entries.
  if (!In(t, 0, 7)) OLVU_FATAL("Tool type " << int(t) << " not implemented\n");
  return os << ToolNames[t];
}

std::ostream& operator<<(std::ostream& os, BackMesh t) {
  switch (t) {
    case NoneBackMesh: return os << "None background mesh";
    case DistanceBackMesh: return os << "Distance background mesh";
    case VelocityBackMesh: return os << "Velocity background mesh";
    default: OLVU_FATAL("Background mesh type " << int(t) << " not implemented\n");
  }
}
