#include "input/keywords.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace {

// Cards: "OLVU_2D" the first card; "GeneralData" and the other problem-wide cards; "Definition"
// the FluidDefinition or SolidDefinition card; "Solver" the NonSymmetric and Symmetric cards;
// "Set" an element-set card; "Properties" a line of a set's SpeciesProperties or
// VariablesProperties block; "Node" a line of a Boundary block.
constexpr Keyword kKeywords[] = {
    {"OLVU_2D", "OLVU_2D", "", "first card of a plane problem (\"OLVU_3D\" of a problem in space, run with -3D)"},
    {"OutputUnits", "OutputUnits", "Length [u] Time [u] Mass [u]", "units the result files are written in (metre, second, kilogram when absent)"},
    {"InternalUnits", "InternalUnits", "Length [u] Time [u] Mass [u]", "units the solves work in (metre, second, kilogram when absent)"},
    {"ProblemDefinition", "ProblemDefinition", "", "opens the problem-wide data"},
    {"GeneralData", "Number_of_Steps", "n", "time steps to run"},
    {"GeneralData", "Time_Increment", "\"function\" [time unit]", "the step's length, a function of time, dt_, interval time and step, quoted"},
    {"GeneralData", "OutPut_Step", "n", "results written every n steps (and the last)"},
    {"GeneralData", "OutPut_Start", "n", "first step whose results are written"},
    {"GeneralData", "Max_Iterations", "n", "nonlinear iterations allowed a step, a whole number of at least 1"},
    {"GeneralData", "Smooth_Field", "", "smooths the velocity field between steps"},
    {"GeneralData", "Restart", "", "starts from NAME.rst"},
    {"GeneralData", "Initial_Steps", "n", "rounds of the start-up phase before the first step"},
    {"GeneralData", "Start_Up_Control", "word", "kind of start-up of the initial velocity"},
    {"GeneralData", "OldLawOfTheWall", "", "the older wall-law form"},
    {"GeneralData", "GiveWallLawForces", "", "body forces from the wall law's stress"},
    {"GeneralData", "Refine_Mesh", "None, Velocity, ...", "writes NAME.bgm, the element sizes a remesher should aim at"},
    {"GeneralData", "NewRunVelocities", "v1 v2 ...", "factors of the velocities of runs that follow one another"},
    {"GeneralData", "StepsNewRunVelocities", "n", "steps of each of those runs"},
    {"PhysicalData", "Gravity", "gx gy gz [acceleration unit]", "gravity vector"},
    {"PhysicalData", "Pres_Origin", "x y z [length unit]", "where the hydrostatic pressure is zero"},
    {"PhysicalData", "Psed_Length", "h [length unit]", "half width of the two fluids' interface band"},
    {"WriteResultsData", "WriteResultsData", "words below", "the result blocks written (all when the card is absent)"},
    {"WriteResultsData", "Initial", "", "the initial data"},
    {"WriteResultsData", "Velocity", "", "velocity"},
    {"WriteResultsData", "VelocityStress", "", "stress of the velocity on the walls"},
    {"WriteResultsData", "Pressure", "", "pressure"},
    {"WriteResultsData", "GradPressure", "", "pressure gradient"},
    {"WriteResultsData", "Temperature", "", "temperature"},
    {"WriteResultsData", "GradTemperature", "", "temperature gradient"},
    {"WriteResultsData", "Concentration", "", "species concentrations"},
    {"WriteResultsData", "Beta", "", "free-surface elevation"},
    {"WriteResultsData", "BetaVector", "", "free-surface elevation as a vector"},
    {"WriteResultsData", "Pseudoconc", "", "pseudoconcentration"},
    {"WriteResultsData", "Energy", "", "energy"},
    {"WriteResultsData", "Density", "", "density"},
    {"WriteResultsData", "Viscosity", "", "viscosity"},
    {"WriteResultsData", "CompressFactor", "", "compressibility"},
    {"WriteResultsData", "Divergence", "", "divergence of the velocity"},
    {"WriteResultsData", "TauParameter", "", "stabilisation parameter"},
    {"WriteResultsData", "Distance", "", "wall distance"},
    {"WriteResultsData", "EddyViscosity", "", "eddy viscosity"},
    {"WriteResultsData", "EddyKinEnergy", "", "turbulent kinetic energy"},
    {"WriteResultsData", "Epsilon", "", "turbulent dissipation"},
    {"WriteResultsData", "Omega", "", "specific dissipation"},
    {"WriteResultsData", "KTau", "", "k-tau variable"},
    {"WriteResultsData", "dUdn", "", "wall-normal velocity gradient"},
    {"WriteResultsData", "WallLawTau", "", "wall-law stress"},
    {"WriteResultsData", "Vorticity", "", "vorticity"},
    {"WriteResultsData", "UserDefFluid1", "", "first customised fluid result (UserDefFluid2, 3 likewise)"},
    {"WriteResultsData", "UserDefFluid2", "", "second customised fluid result"},
    {"WriteResultsData", "UserDefFluid3", "", "third customised fluid result"},
    {"WriteResultsData", "UserDefSolid1", "", "first customised solid result"},
    {"WriteResultsData", "UserDefSolid2", "", "second customised solid result"},
    {"WriteResultsData", "UserDefSolid3", "", "third customised solid result"},
    {"WriteResultsData", "MeshDeformation", "", "mesh displacement"},
    {"WriteResultsData", "SolidDensity", "", "solid density"},
    {"Nodes", "Nodes", "", "opens the node list: lines of number (from 1, consecutive) and three coordinates"},
    {"Nodes", "CoordinateUnits", "[length unit]", "units of the coordinates (metres when absent)"},
    {"Definition", "FluidDefinition", "keywords below", "opens the fluid domain (SolidDefinition the solid one)"},
    {"Definition", "Solve_NavierStokes", "", "segregated Navier-Stokes flow (fluid domain)"},
    {"Definition", "Solve_NStoFractionalStep", "", "fractional-step Navier-Stokes flow (fluid domain)"},
    {"Definition", "Solve_Stokes", "", "Stokes flow, without convection"},
    {"Definition", "SplitPressure", "", "the fractional step's split pressure"},
    {"Definition", "Solve_Compressibility", "", "a compressibility 1/c^2 in the mass equation"},
    {"Definition", "Solve_Temperature", "", "temperature"},
    {"Definition", "Solve_Concentration", "", "species, each opened by NewSpecDefinition"},
    {"Definition", "Solve_PhiProblems", "", "user-defined scalar fields, each opened by NewPhiDefinition"},
    {"Definition", "Solve_Mesh_Deformation", "", "a moving mesh"},
    {"Definition", "MeshDeformationType", "ByFunctions, ByAllData, ByBodies", "what moves the mesh"},
    {"Definition", "Solve_Energy", "", "energy"},
    {"Definition", "Solve_Pseudoconcentration", "", "two fluids and their interface (fluid domain)"},
    {"Definition", "Solve_Transpiration", "", "a free surface"},
    {"Definition", "Solve_Kelvarid", "", "sending strains to the coupled solid-mechanics program"},
    {"Definition", "Solve_Kinetic_Energy", "", "one-equation k turbulence model"},
    {"Definition", "Solve_Kinetic_Energy_2L", "", "two-layer k model"},
    {"Definition", "Solve_Smagorinsky", "", "Smagorinsky model"},
    {"Definition", "Solve_Mixing_Length", "", "mixing-length model"},
    {"Definition", "Solve_K_Omega", "", "k-omega model"},
    {"Definition", "Solve_K_Omega_SST", "", "k-omega SST model"},
    {"Definition", "Solve_K_KT", "", "k-tau model"},
    {"Definition", "Solve_Spalart_Allmaras", "", "Spalart-Allmaras model"},
    {"Definition", "Solve_Baldwin_Lomax", "", "Baldwin-Lomax (not solved: the initial eddy viscosity stays)"},
    {"Definition", "Solve_K_Epsilon", "", "k-epsilon model with wall functions"},
    {"Definition", "Solve_K_Epsilon_2L", "", "two-layer k-epsilon model"},
    {"Definition", "Solve_K_Epsilon_LS", "", "low-Reynolds k-epsilon (Launder-Sharma)"},
    {"Definition", "Solve_K_Epsilon_LB", "", "low-Reynolds k-epsilon (Lam-Bremhorst)"},
    {"Definition", "Integration_Scheme", "Backward_Euler, Crank_Nicolson, ...", "time integration (required)"},
    {"Definition", "NS_AdvecStab_2nd_Order", "", "second-order momentum convection stabilisation (_4th_Order, _Auto likewise; fourth order when none)"},
    {"Definition", "NS_AdvecStab_4th_Order", "", "fourth-order momentum convection stabilisation"},
    {"Definition", "NS_AdvecStab_Auto", "", "automatic order of the momentum convection stabilisation"},
    {"Definition", "NS_PressStab_2nd_Order", "", "second-order pressure stabilisation"},
    {"Definition", "NS_PressStab_4th_Order", "", "fourth-order pressure stabilisation"},
    {"Definition", "NS_PressStab_Auto", "", "automatic order of the pressure stabilisation"},
    {"Definition", "TB_AdvecStab_2nd_Order", "", "second-order turbulence convection stabilisation"},
    {"Definition", "TB_AdvecStab_4th_Order", "", "fourth-order turbulence convection stabilisation"},
    {"Definition", "TB_AdvecStab_Auto", "", "automatic order of the turbulence stabilisation"},
    {"Definition", "TM_AdvecStab_2nd_Order", "", "second-order temperature convection stabilisation"},
    {"Definition", "TM_AdvecStab_4th_Order", "", "fourth-order temperature convection stabilisation"},
    {"Definition", "TM_AdvecStab_Auto", "", "automatic order of the temperature stabilisation"},
    {"Definition", "PS_AdvecStab_2nd_Order", "", "second-order pseudoconcentration stabilisation"},
    {"Definition", "PS_AdvecStab_4th_Order", "", "fourth-order pseudoconcentration stabilisation"},
    {"Definition", "PS_AdvecStab_Auto", "", "automatic order of the pseudoconcentration stabilisation"},
    {"Definition", "EN_AdvecStab_2nd_Order", "", "second-order energy stabilisation"},
    {"Definition", "EN_AdvecStab_4th_Order", "", "fourth-order energy stabilisation"},
    {"Definition", "EN_AdvecStab_Auto", "", "automatic order of the energy stabilisation"},
    {"Definition", "Velocity_Smoothing", "n", "smoothing of the velocity (0 none)"},
    {"Definition", "Turbulence_Smoothing", "n", "smoothing of the turbulence (1 when absent)"},
    {"Definition", "Temperature_Smoothing", "n", "smoothing of the temperature"},
    {"Definition", "Energy_Smoothing", "n", "smoothing of the energy"},
    {"Definition", "SteadyNorm", "r", "change per step below which the flow is steady"},
    {"Definition", "AdvectionNorm", "r", "tolerance of the advected fields"},
    {"Definition", "Control_Increment", "High, Medium, Low", "limit on each iteration's change"},
    {"Definition", "Total_Pressure", "", "the solved pressure includes the hydrostatic part"},
    {"Definition", "EddyKEnergy_Production_Limit", "r", "limit of k's production (with the six limits below)"},
    {"Definition", "Epsilon_Production_Limit", "r", "limit of epsilon's production"},
    {"Definition", "Epsilon_Reaction_Limit", "r", "limit of epsilon's reaction"},
    {"Definition", "Omega_Production_Limit", "r", "limit of omega's production"},
    {"Definition", "Omega_Reaction_Limit", "r", "limit of omega's reaction"},
    {"Definition", "EddyViscoT_Production_Limit", "r", "limit of the eddy viscosity's production"},
    {"Definition", "EddyViscoT_Reaction_Limit", "r", "limit of the eddy viscosity's reaction"},
    {"Definition", "TVscMinimum", "r", "least eddy viscosity ratio"},
    {"Definition", "KenrMinimum", "r", "least k ratio"},
    {"Definition", "EpslMinimum", "r", "least epsilon ratio"},
    {"Definition", "OmegMinimum", "r", "least omega ratio"},
    {"Definition", "KtauMinimum", "r", "least k-tau ratio"},
    {"Definition", "TVscMaximum", "r", "largest eddy viscosity ratio"},
    {"Definition", "KenrMaximum", "r", "largest k ratio"},
    {"Definition", "EpslMaximum", "r", "largest epsilon ratio"},
    {"Definition", "OmegMaximum", "r", "largest omega ratio"},
    {"Definition", "KtauMaximum", "r", "largest k-tau ratio"},
    {"Definition", "FixTurbulenceOnBodies", "", "turbulence held on the bodies"},
    {"Definition", "UpdateMeshEvery", "n", "steps between mesh updates"},
    {"Definition", "Coupling_Type", "Steady_State, Step_By_Step", "when strains are sent to the coupled program"},
    {"Definition", "Coupling_Step", "n", "steps between sends"},
    {"Definition", "MinTauV_Ratio", "r", "least momentum stabilisation ratio (0.025)"},
    {"Definition", "MinTauP_Ratio", "r", "least pressure stabilisation ratio (0.025)"},
    {"Solver", "NonSymmetric", "", "linear solver of the non-symmetric systems (Symmetric: of the symmetric ones)"},
    {"Solver", "Symmetric", "", "linear solver of the symmetric systems"},
    {"Solver", "Solver", "method", "the method: conjugate gradients, BiCGSTAB, GMRES, Gauss-Seidel, Jacobi, ..."},
    {"Solver", "Preconditioner", "None, Diagonal, IC, ILU", "the preconditioner"},
    {"Solver", "Max_Iter", "n", "iterations allowed"},
    {"Solver", "Tolerance", "r", "residual tolerance"},
    {"Solver", "Tolerance2", "r", "increment tolerance"},
    {"Solver", "Kdim", "n", "Krylov dimension of GMRES"},
    {"Functions", "InitialDataFunctions", "Function cards, EndInitialDataFunctions", "initial fields (VelocityX, VelocityY, VelocityZ, Pressure, Temperature, ...)"},
    {"Functions", "ConditionalFunctions", "Function cards", "functions of the CondVel, CondPres, CondTemp nodes"},
    {"Functions", "CustomisedResultsFunctions", "Function cards", "results of the user's own (UserDefFluid1-3)"},
    {"Functions", "IntegralFunctions", "Function cards", "integrals over the domain written as notices"},
    {"Functions", "MeshDeformationFunctions", "Function cards", "mesh displacement by functions"},
    {"Functions", "PhysicalPropertiesFunctions", "Function cards", "a set's materials (Density, Viscosity, SpecificHeat, Conductivity, ...)"},
    {"Functions", "Function", "NAME \"text\" [units]", "one function of a block (one of InitialDataFunctions that gives no initial field is noted in NAME.war)"},
    {"PhiDefinition", "NewPhiDefinition", "Index i ...", "opens a user-defined scalar field (NewSpecDefinition a species)"},
    {"PhiDefinition", "NewSpecDefinition", "Index i ...", "opens a species"},
    {"PhiDefinition", "Index", "i", "number of the field"},
    {"PhiDefinition", "Name", "word", "its name"},
    {"PhiDefinition", "InnerIterations", "n", "its solves in each iteration"},
    {"PhiDefinition", "Convergence_Norm", "r", "its tolerance"},
    {"PhiDefinition", "MinLimit", "r", "least value"},
    {"PhiDefinition", "MaxLimit", "r", "largest value"},
    {"PhiDefinition", "Phi_Smoothing", "n", "smoothing"},
    {"PhiDefinition", "Volume_Conservation", "", "keeps its volume"},
    {"PhiDefinition", "Boundary_Units", "units", "units of its boundary values"},
    {"PhiDefinition", "SpeciesInitialData", "n \"function\"", "initial field of species n, after EndInitialDataFunctions"},
    {"PhiDefinition", "VariableInitialData", "n \"function\"", "initial field of Phi field n"},
    {"PhiDefinition", "SpeciesConditional", "n \"function\"", "where species n is held on its CondConc nodes"},
    {"PhiDefinition", "VariableConditional", "n \"function\"", "where Phi field n is held on its CondPhi nodes"},
    {"Set", "ElmSets", "", "opens the element sets (EndElmSets closes them)"},
    {"Set", "Set", "n", "number of an element set"},
    {"Set", "Type", "Fluid, Body, WBody, FreeS, Solid, Interface", "kind of set"},
    {"Set", "ElmType", "Linear, Triangle, Quadrilateral, Tetrahedra, Hexahedra, Prisma", "element shape"},
    {"Set", "NNode", "n", "nodes of an element"},
    {"Set", "Name", "word", "the set's name"},
    {"Set", "SpeciesProperties", "one F1 ... F5 card a species", "a set's species coefficients, up to EndSpeciesProperties"},
    {"Set", "VariablesProperties", "one F1t ... F4 card a Phi field", "a set's Phi coefficients, up to EndVariablesProperties"},
    {"Properties", "F1", "\"function\"", "species: capacity and convection coefficient (solid sets: capacity)"},
    {"Properties", "F1t", "\"function\" [units]", "Phi: capacity"},
    {"Properties", "F1c", "\"function\" [units]", "Phi: convection coefficient"},
    {"Properties", "F2", "\"function\" [units]", "diffusivity (solid sets: F2xx, F2xy, F2yy and in space F2xz, F2yz, F2zz)"},
    {"Properties", "F3", "\"function\" [units]", "reaction, 0 or more (a growth, below 0, is refused)"},
    {"Properties", "F4", "\"function\" [units]", "source"},
    {"Properties", "F5", "\"function\" [units]", "species: read, not used by the fluid solve"},
    {"Set", "Flow", "word", "a body set's wall type"},
    {"Set", "Flow_R", "r", "its wall factor"},
    {"Set", "Heat_Flux", "\"function\" [units]", "heat flux through the set"},
    {"Set", "Pressure", "\"function\" [units]", "pressure on the set"},
    {"Set", "Roughness", "r [length unit]", "wall roughness"},
    {"Set", "Sharp_Angle", "degrees", "angle above which an edge is sharp"},
    {"Set", "Line_Fix_Angle", "degrees", "angle of a crease"},
    {"Set", "SternC_Angle", "degrees", "angle of a stern condition"},
    {"Set", "Center_of_Gravity", "x y z", "a moving body's centre of gravity"},
    {"Set", "Mass", "m", "a moving body's mass"},
    {"Set", "Radii_of_Gyration", "rx ry rz", "its radii of gyration"},
    {"Set", "Springs", "KD KR Ax Ay Bx By ...", "its springs"},
    {"Set", "KD_Units", "[units]", "units of the springs' stiffness"},
    {"Set", "KR_Units", "[units]", "units of the springs' rotational stiffness"},
    {"Set", "Auto_Body_Mass", "", "the body's mass from its volume"},
    {"Set", "User_Ken", "r", "wall kinetic energy given"},
    {"Set", "User_Len", "r", "wall length scale given"},
    {"Set", "User_U_t", "r", "wall friction velocity given"},
    {"Set", "Yplus", "r", "wall law's y+"},
    {"Set", "Delta", "r", "wall law's distance"},
    {"Set", "Cw", "r", "wall law's constant"},
    {"Set", "Beta_Smoothing", "n", "free surface: smoothing of the elevation"},
    {"Set", "Charact_Length", "r", "free surface: characteristic length"},
    {"Set", "CrossWind_Diffusion", "r", "free surface: crosswind diffusion"},
    {"Set", "Monotonicity_Stab", "", "free surface: monotone stabilisation"},
    {"Set", "MinValue", "r", "free surface: least elevation"},
    {"Set", "MaxValue", "r", "free surface: largest elevation"},
    {"Set", "Rest_Tem", "\"function\" [heat transfer unit]", "interface: contact conductance, at least 0"},
    {"Set", "Off", "", "interface: the contact is off"},
    {"Set", "Elements", "", "opens the element list: lines of number and nodes (End Elements closes it)"},
    {"Boundary", "Boundary", "", "opens a domain's boundary conditions (EndBoundary closes them)"},
    {"Boundary", "BoundaryUnits", "Length [u] Time [u] Mass [u]", "units of the values of the Node lines"},
    {"Boundary", "XPlane_VSym", "x ... [length unit]", "symmetry planes x = const (YPlane_VSym, ZPlane_VSym likewise)"},
    {"Boundary", "YPlane_VSym", "y ... [length unit]", "symmetry planes y = const"},
    {"Boundary", "ZPlane_VSym", "z ... [length unit]", "symmetry planes z = const"},
    {"Boundary", "EPS", "r", "tolerance of a symmetry plane"},
    {"Node", "Node", "n", "a node's condition (the node numbered from 1); one condition a line, a line ends with ;"},
    {"Node", "Pres", "p", "pressure held"},
    {"Node", "TPres", "f1 f2", "pressure held (f1) or field (f2)"},
    {"Node", "CondPres", "", "pressure held where its conditional function says"},
    {"Node", "TVel", "f1 ... f6", "velocity components held (f1-f3) or fields (f4-f6)"},
    {"Node", "Velc", "vx vy vz", "velocity held"},
    {"Node", "Fix", "fx fy fz", "after Velc: the components held"},
    {"Node", "Delt", "", "velocity taken out of the node"},
    {"Node", "Norm", "nx ny nz", "normal velocity held along this normal (with lVl)"},
    {"Node", "lVl", "v", "the normal velocity"},
    {"Node", "LVel", "dx dy dz", "velocity along this line"},
    {"Node", "CondVel", "", "velocity held where its conditional function says"},
    {"Node", "Temp", "t", "temperature held"},
    {"Node", "TTemp", "f1 f2", "temperature held (f1) or field (f2)"},
    {"Node", "CondTemp", "", "temperature held where its conditional function says"},
    {"Node", "Phi", "v Index i", "Phi field i held"},
    {"Node", "TPhi", "f1 f2 Index i", "Phi field i held or field"},
    {"Node", "CondPhi", "Index i", "Phi field i held where its conditional function says"},
    {"Node", "Conc", "v Index i", "species i held"},
    {"Node", "TConc", "f1 f2 Index i", "species i held or field"},
    {"Node", "CondConc", "Index i", "species i held where its conditional function says"},
    {"Node", "Index", "i", "the Phi field or species of the line"},
    {"Node", "DMesh", "Fix_Field, Fix_Null, No_Fix", "mesh displacement condition"},
    {"Node", "Fix_Field", "", "mesh displacement held at its field"},
    {"Node", "Fix_Null", "", "mesh displacement held at 0"},
    {"Node", "No_Fix", "", "mesh displacement free"},
    {"Node", "Turb", "i", "turbulence held (i not 0) or free (0)"},
    {"Node", "Beta", "i", "free-surface elevation held"},
    {"Node", "TPsed", "f1 f2", "pseudoconcentration held or field"},
    {"Node", "DSymm", "sx sy sz", "symmetry along this normal"},
    {"Node", "Symm", "i", "symmetry"},
    {"TotalDefinition", "TotalDefinition", "", "opens the problem-wide solve data"},
    {"TotalDefinition", "VC_Inner_Iterations", "n", "velocity solves in each iteration (1; 0 leaves the velocity to the projection)"},
    {"TotalDefinition", "PR_Inner_Iterations", "n", "pressure solves in each iteration (1)"},
    {"TotalDefinition", "TB_Inner_Iterations", "n", "turbulence solves in each iteration (1)"},
    {"TotalDefinition", "TM_Inner_Iterations", "n", "temperature solves in each iteration (1)"},
    {"TotalDefinition", "AS_Inner_Iterations", "n", "species solves in each iteration (1)"},
    {"TotalDefinition", "PH_Inner_Iterations", "n", "Phi solves in each iteration (1)"},
    {"ToleranceData", "ToleranceData", "", "the tolerances of the nonlinear iteration (required)"},
    {"ToleranceData", "VelConvergenceNorm", "r", "velocity tolerance (1e-10)"},
    {"ToleranceData", "PreConvergenceNorm", "r", "pressure tolerance"},
    {"ToleranceData", "TemConvergenceNorm", "r", "temperature tolerance"},
    {"ToleranceData", "ConConvergenceNorm", "r", "species tolerance"},
    {"ToleranceData", "BetConvergenceNorm", "r", "free-surface elevation tolerance"},
    {"ToleranceData", "PhiConvergenceNorm", "r", "Phi tolerance"},
    {"EndProblem", "EndProblem", "", "the end of the data file"},
};

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Edits that turn a into b (insertions, deletions, substitutions, ignoring case), stopping at
// limit + 1.
int Distance(const std::string& a, const std::string& b, int limit) {
  const int n = int(a.size()), m = int(b.size());
  if (std::abs(n - m) > limit) return limit + 1;
  std::vector<int> row(std::size_t(m) + 1);
  for (int j = 0; j <= m; ++j) row[std::size_t(j)] = j;
  for (int i = 1; i <= n; ++i) {
    int diag = row[0];
    row[0] = i;
    int best = row[0];
    for (int j = 1; j <= m; ++j) {
      const int up = row[std::size_t(j)];
      const bool same = std::tolower(static_cast<unsigned char>(a[std::size_t(i - 1)])) ==
                        std::tolower(static_cast<unsigned char>(b[std::size_t(j - 1)]));
      row[std::size_t(j)] = std::min({up + 1, row[std::size_t(j - 1)] + 1, diag + (same ? 0 : 1)});
      diag = up;
      best = std::min(best, row[std::size_t(j)]);
    }
    if (best > limit) return limit + 1;
  }
  return row[std::size_t(m)];
}

}  // namespace

std::span<const Keyword> Keywords() { return kKeywords; }

bool IsKeyword(const char* card, const char* word) {
  for (const Keyword& k : kKeywords)
    if (Same(k.card, card) && Same(k.word, word)) return true;
  return false;
}

bool NearWords(const char* a, const char* b) {
  // Two edits, or one in a word of up to four letters: a misspelling, a dropped or doubled letter,
  // an underscore or a plural; never a keyword that differs in as many letters as it has.
  const std::string w(a);
  const int limit = w.size() <= 4 ? 1 : 2;
  const int d = Distance(w, b, limit);
  return d > 0 && d <= limit;
}

std::string NearestKeywords(const char* card, const char* word) {
  std::vector<std::string> near;
  for (const Keyword& k : kKeywords) {
    if (card && !Same(k.card, card)) continue;
    if (!NearWords(word, k.word)) continue;
    if (std::find(near.begin(), near.end(), std::string(k.word)) == near.end()) near.emplace_back(k.word);
  }
  std::string out;
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) out += (i ? " or " : "") + near[i];
  return out;
}

std::string KeywordTable() {
  std::ostringstream t;
  t << "| card | keyword | values | meaning |\n|---|---|---|---|\n";
  for (const Keyword& k : kKeywords) {
    std::string values(k.values);
    for (std::size_t p = 0; (p = values.find('|', p)) != std::string::npos; p += 2) values.replace(p, 1, "\\|");
    t << "| " << k.card << " | `" << k.word << "` | " << values << " | " << k.meaning << " |\n";
  }
  return t.str();
}
