/*
 * Holds one constant table of data-file keywords and answers questions about it for the readers
 * and their messages. Each row gives a card group, a keyword, what values follow it, what it means
 * and whether it opens a card as the card's first word; the rows' order is what every lookup
 * walks, so it decides which row a lookup finds first and which suggestions come first. CardOf
 * finds the group a card's first word opens, IsKeyword tells whether a word belongs to a group,
 * and NearWords, NearestKeywords and OneOf build "did you mean" hints from a case-insensitive edit
 * distance with an early cut-off. KeywordTable writes the whole table as a Markdown table. No
 * function keeps state of its own: all read the same constant table, so they can be called in any
 * order.
 */
#include "input/keywords.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace {

// Cards: "OLVU_2D" the first card; "GeneralData" and the other problem-wide cards; "Definition"
// the FluidDefinition or SolidDefinition card; "Solver" the NonSymmetric and Symmetric cards;
// "PhiDefinition" the cards of a Phi field or species; "Functions" the function blocks and the
// cards that hold functions of their own; "Function" a Function card of a block, its rows the
// names it takes; "Set" an element-set card and its blocks; "Properties" a line of a set's
// SpeciesProperties or VariablesProperties block; "Boundary" the cards of a Boundary block but
// its Node lines, "Node" a Node line. A row that opens a card is marked: the card's first word.
constexpr Keyword kKeywords[] = {
    {"OLVU_2D", "OLVU_2D", "", "first card of a plane problem", true},
    {"OLVU_2D", "OLVU_3D", "", "first card of a problem in space (run with -3D)", true},
    {"OutputUnits", "OutputUnits", "Length [u] Time [u] Mass [u]", "units the result files are written in, after the first card (metre, second, kilogram when absent)", true},
    {"InternalUnits", "InternalUnits", "Length [u] Time [u] Mass [u]", "units the solves work in, after OutputUnits (metre, second, kilogram when absent)", true},
    {"ProblemDefinition", "ProblemDefinition", "", "opens the problem-wide data", true},
    {"GeneralData", "GeneralData", "words below", "the run's steps, output and iterations (required)", true},
    {"GeneralData", "Number_of_Steps", "n", "time steps to run"},
    {"GeneralData", "Time_Increment", "\"function\" [time unit]", "the step's length, a function of time, dt_, interval time and step, quoted"},
    {"GeneralData", "OutPut_Step", "n", "results and restart file written every n steps (and at the last)"},
    {"GeneralData", "OutPut_Start", "n", "first step whose results are written"},
    {"GeneralData", "Max_Iterations", "n", "nonlinear iterations allowed a step, a whole number of at least 1"},
    {"GeneralData", "Smooth_Field", "", "smooths the velocity field between steps"},
    {"GeneralData", "Restart", "", "continues from NAME.rst (the earlier results are kept as NAME.res.K)"},
    {"GeneralData", "Initial_Steps", "n", "rounds of the start-up phase before the first step"},
    {"GeneralData", "Start_Up_Control", "Speed, Time, Both, None", "kind of start-up of the initial velocity (None when absent)"},
    {"GeneralData", "OldLawOfTheWall", "", "the older wall-law form"},
    {"GeneralData", "GiveWallLawForces", "", "body forces from the wall law's stress"},
    {"GeneralData", "Refine_Mesh", "None, Residual, Distance, Velocity", "writes NAME.bgm, the element sizes a remesher should aim at"},
    {"GeneralData", "NewRunVelocities", "v1 v2 ...", "factors of the velocities of runs that follow one another"},
    {"GeneralData", "StepsNewRunVelocities", "n", "steps of each of those runs"},
    {"PhysicalData", "PhysicalData", "words below", "gravity and the pressure origin (required, words optional)", true},
    {"PhysicalData", "Gravity", "gx gy gz [acceleration unit]", "gravity vector"},
    {"PhysicalData", "Pres_Origin", "x y z [length unit]", "where the hydrostatic pressure is zero"},
    {"PhysicalData", "Psed_Length", "h [length unit]", "half width of the two fluids' interface band"},
    {"WriteResultsData", "WriteResultsData", "words below", "the result blocks written (all when the card is absent)", true},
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
    {"Nodes", "Nodes", "", "opens the node list: one line a node, its number (from 1, consecutive) and three coordinates", true},
    {"Nodes", "CoordinateUnits", "[length unit]", "units of the coordinates (metres when absent)"},
    {"Definition", "FluidDefinition", "keywords below", "opens the fluid domain", true},
    {"Definition", "SolidDefinition", "keywords below", "opens the solid domain (heat conduction in solids)", true},
    {"Definition", "Solve_NavierStokes", "", "segregated Navier-Stokes flow"},
    {"Definition", "Solve_NStoFractionalStep", "", "fractional-step Navier-Stokes flow"},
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
    {"Definition", "Integration_Scheme", "Backward_Euler, Crank_Nicolson", "time integration (required)"},
    {"Definition", "NS_AdvecStab_2nd_Order", "", "second-order momentum convection stabilisation (fourth order when none of the three is given)"},
    {"Definition", "NS_AdvecStab_4th_Order", "", "fourth-order momentum convection stabilisation"},
    {"Definition", "NS_AdvecStab_Auto", "", "automatic order of the momentum convection stabilisation"},
    {"Definition", "NS_PressStab_2nd_Order", "", "second-order pressure stabilisation"},
    {"Definition", "NS_PressStab_4th_Order", "", "fourth-order pressure stabilisation"},
    {"Definition", "NS_PressStab_Auto", "", "automatic order of the pressure stabilisation"},
    {"Definition", "TB_AdvecStab_2nd_Order", "", "second-order turbulence convection stabilisation"},
    {"Definition", "TB_AdvecStab_4th_Order", "", "fourth-order turbulence convection stabilisation"},
    {"Definition", "TB_AdvecStab_Auto", "", "automatic order of the turbulence convection stabilisation"},
    {"Definition", "TM_AdvecStab_2nd_Order", "", "second-order temperature convection stabilisation"},
    {"Definition", "TM_AdvecStab_4th_Order", "", "fourth-order temperature convection stabilisation"},
    {"Definition", "TM_AdvecStab_Auto", "", "automatic order of the temperature convection stabilisation"},
    {"Definition", "PS_AdvecStab_2nd_Order", "", "second-order pseudoconcentration stabilisation"},
    {"Definition", "PS_AdvecStab_4th_Order", "", "fourth-order pseudoconcentration stabilisation"},
    {"Definition", "PS_AdvecStab_Auto", "", "automatic order of the pseudoconcentration stabilisation"},
    {"Definition", "EN_AdvecStab_2nd_Order", "", "second-order energy stabilisation"},
    {"Definition", "EN_AdvecStab_4th_Order", "", "fourth-order energy stabilisation"},
    {"Definition", "EN_AdvecStab_Auto", "", "automatic order of the energy stabilisation"},
    {"Definition", "Velocity_Smoothing", "n", "smoothing passes of the velocity (0 none)"},
    {"Definition", "Turbulence_Smoothing", "n", "level of the turbulence fields' discontinuity capturing, 0 (none) to 6 (1 when absent; 2 recommended: the level-3 warning \"PROBLEM->Turbulence_Control >= 2 is recommended\" names it)"},
    {"Definition", "Temperature_Smoothing", "n", "level of the temperature's discontinuity capturing (0 none)"},
    {"Definition", "Energy_Smoothing", "n", "level of the energy's discontinuity capturing (0 none)"},
    {"Definition", "SteadyNorm", "r", "change per step below which the flow is steady (0: never)"},
    {"Definition", "AdvectionNorm", "r", "tolerance of the advected fields"},
    {"Definition", "Control_Increment", "High, Medium, Low, None", "limit on each iteration's change (None when absent)"},
    {"Definition", "Total_Pressure", "", "the written pressure holds the fluid's weight"},
    {"Definition", "EddyKEnergy_Production_Limit", "r", "limit of k's production (20); given, it sets the six below too, 1e-14 where they are absent"},
    {"Definition", "Epsilon_Production_Limit", "r", "limit of epsilon's production (2000)"},
    {"Definition", "Epsilon_Reaction_Limit", "r", "limit of epsilon's reaction (200)"},
    {"Definition", "Omega_Production_Limit", "r", "limit of omega's production (2000)"},
    {"Definition", "Omega_Reaction_Limit", "r", "limit of omega's reaction (2000)"},
    {"Definition", "EddyViscoT_Production_Limit", "r", "limit of the eddy viscosity's production (2000)"},
    {"Definition", "EddyViscoT_Reaction_Limit", "r", "limit of the eddy viscosity's reaction (2000)"},
    {"Definition", "TVscMinimum", "r", "least eddy viscosity, over its largest initial value"},
    {"Definition", "KenrMinimum", "r", "least k, over its largest initial value (1 recommended)"},
    {"Definition", "EpslMinimum", "r", "least epsilon, over its largest initial value (1 recommended)"},
    {"Definition", "OmegMinimum", "r", "least omega, over its largest initial value (1 recommended)"},
    {"Definition", "KtauMinimum", "r", "least k-tau, over its largest initial value (1 recommended)"},
    {"Definition", "TVscMaximum", "r", "largest eddy viscosity, over its largest initial value (1 or more)"},
    {"Definition", "KenrMaximum", "r", "largest k, over its largest initial value (1 or more)"},
    {"Definition", "EpslMaximum", "r", "largest epsilon, over its largest initial value (1 or more)"},
    {"Definition", "OmegMaximum", "r", "largest omega, over its largest initial value (1 or more)"},
    {"Definition", "KtauMaximum", "r", "largest k-tau, over its largest initial value (1 or more)"},
    {"Definition", "FixTurbulenceOnBodies", "", "turbulence held on the bodies"},
    {"Definition", "UpdateMeshEvery", "n", "steps between mesh updates"},
    {"Definition", "Coupling_Type", "Steady_State, Step_By_Step, None", "when strains are sent to the coupled program (with Coupling_Step)"},
    {"Definition", "Coupling_Step", "n", "steps between sends of Step_By_Step (required with Coupling_Type)"},
    {"Definition", "MinTauV_Ratio", "r", "least momentum stabilisation ratio (0.025)"},
    {"Definition", "MinTauP_Ratio", "r", "least pressure stabilisation ratio (0.025)"},
    {"Solver", "NonSymmetric", "name, words below", "linear solver of the non-symmetric systems (momentum, temperature), its name first", true},
    {"Solver", "Symmetric", "name, words below", "linear solver of the symmetric systems (pressure), its name first", true},
    {"Solver", "Solver", "ConjugateGradient, BiConjugateGradient, StabBiConjugateGradient, SquaredConjugateGradient, GMRes, GaussSeidel, Jacobi, Explicit", "the method (each also with underscores, Conjugate_Gradient)"},
    {"Solver", "Preconditioner", "None, Diagonal, IC, ILU", "the preconditioner"},
    {"Solver", "Max_Iter", "n", "iterations allowed"},
    {"Solver", "Tolerance", "r", "residual tolerance"},
    {"Solver", "Tolerance2", "r", "increment tolerance"},
    {"Solver", "Kdim", "n", "Krylov dimension of GMRes (20)"},
    {"PhiDefinition", "NewPhiDefinition", "Index i Name word ...", "opens a user-defined scalar field, after the fluid definition card", true},
    {"PhiDefinition", "NewSpecDefinition", "Index i Name word ...", "opens a species", true},
    {"PhiDefinition", "Index", "i", "number of the field"},
    {"PhiDefinition", "Name", "word", "its name"},
    {"PhiDefinition", "InnerIterations", "n", "its solves in each iteration"},
    {"PhiDefinition", "Convergence_Norm", "r", "its tolerance"},
    {"PhiDefinition", "MinLimit", "r", "least value"},
    {"PhiDefinition", "MaxLimit", "r", "largest value"},
    {"PhiDefinition", "Phi_Smoothing", "n", "level of its discontinuity capturing"},
    {"PhiDefinition", "Volume_Conservation", "n", "keeps its volume (1)"},
    {"PhiDefinition", "Boundary_Units", "[units]", "units of its boundary values"},
    {"PhiDefinition", "AdvecStab_2nd_Order", "", "second-order convection stabilisation"},
    {"PhiDefinition", "AdvecStab_4th_Order", "", "fourth-order convection stabilisation"},
    {"PhiDefinition", "AdvecStab_Auto", "", "automatic order of its stabilisation"},
    {"PhiDefinition", "SpeciesInitialData", "n \"function\"", "initial field of species n, after EndInitialDataFunctions", true},
    {"PhiDefinition", "VariableInitialData", "n \"function\"", "initial field of Phi field n", true},
    {"PhiDefinition", "SpeciesConditional", "n \"function\"", "where species n is held on its CondConc nodes", true},
    {"PhiDefinition", "VariableConditional", "n \"function\"", "where Phi field n is held on its CondPhi nodes", true},
    {"Functions", "InitialDataFunctions", "Function cards, then EndInitialDataFunctions", "initial fields (VelocityX, VelocityY, VelocityZ, Pressure, Temperature, ...; required)", true},
    {"Functions", "EndInitialDataFunctions", "", "closes it", true},
    {"Functions", "ConditionalFunctions", "Function cards, then EndConditionalFunctions", "where the CondVel, CondPres, CondTemp nodes are held (VelocityX, Pressure, Temperature, ...)", true},
    {"Functions", "EndConditionalFunctions", "", "closes it", true},
    {"Functions", "MeshDeformationFunctions", "MeshDeformationX \"function\" [length unit] MeshDeformationY ... MeshDeformationZ ...", "mesh displacement by functions (with MeshDeformationType ByFunctions), the three on one card", true},
    {"Functions", "MeshDeformationX", "\"function\" [length unit]", "its displacement along x (Y, Z likewise)"},
    {"Functions", "MeshDeformationY", "\"function\" [length unit]", "its displacement along y"},
    {"Functions", "MeshDeformationZ", "\"function\" [length unit]", "its displacement along z"},
    {"Functions", "IntegralFunctions", "Integral1 \"function\" Integral2 \"function\" Integral3 \"function\"", "integrals over the domain written as notices, on one card", true},
    {"Functions", "Integral1", "\"function\"", "the first integrand (Integral2, Integral3 likewise)"},
    {"Functions", "Integral2", "\"function\"", "the second integrand"},
    {"Functions", "Integral3", "\"function\"", "the third integrand"},
    {"Functions", "CustomisedResultsFunctions", "CustomRes cards, then EndCustomisedResultsFunctions", "results of the user's own (UserDefFluid1-3)", true},
    {"Functions", "CustomRes", "\"function\" Name word", "one customised result and its name", true},
    {"Functions", "EndCustomisedResultsFunctions", "", "closes them", true},
    {"Functions", "PhysicalPropertiesFunctions", "Function cards, then EndPhysicalPropertiesFunctions", "a set's materials (required in every set)", true},
    {"Functions", "EndPhysicalPropertiesFunctions", "", "closes them", true},
    {"Function", "Function", "NAME \"text\" [units]", "one function of a block: NAME below, its text quoted, its units", true},
    {"Function", "VelocityX", "\"text\" [m/s]", "initial velocity along x; conditional velocity of the CondVel nodes (VelocityY, VelocityZ likewise)"},
    {"Function", "VelocityY", "\"text\" [m/s]", "initial or conditional velocity along y"},
    {"Function", "VelocityZ", "\"text\" [m/s]", "initial or conditional velocity along z"},
    {"Function", "Pressure", "\"text\" [m2/s2]", "initial or conditional pressure, over the density"},
    {"Function", "Temperature", "\"text\" [Gt]", "initial or conditional temperature"},
    {"Function", "Pseudoconcentration", "\"text\"", "initial pseudoconcentration of two fluids (best the distance to their interface)"},
    {"Function", "EddyKineticEnergy", "\"text\" [m2/s2]", "initial turbulent kinetic energy"},
    {"Function", "EddyLength", "\"text\" [m]", "initial turbulence length"},
    {"Function", "EddyEpsilon", "\"text\" [m2/s3]", "read, not used (epsilon starts from k and the length)"},
    {"Function", "EddyOmega", "\"text\" [1/s]", "read, not used"},
    {"Function", "EddyKtau", "\"text\" [m2/s]", "read, not used"},
    {"Function", "EddyViscosity", "\"text\" [m2/s]", "read, not used"},
    {"Function", "WaveElevation", "\"text\" [m]", "read, not used"},
    {"Function", "TurbulenceLevel", "\"text\"", "read, not used"},
    {"Function", "KineticEnergy", "\"text\" [m2/s2]", "a set's energy of Solve_Energy"},
    {"Function", "AccelerationX", "\"text\" [m/s2]", "a fluid set's body force along x, over its density (Y, Z likewise)"},
    {"Function", "AccelerationY", "\"text\" [m/s2]", "its body force along y"},
    {"Function", "AccelerationZ", "\"text\" [m/s2]", "its body force along z"},
    {"Function", "HeatSource", "\"text\" [W/m3]", "a set's heat source per volume"},
    {"Function", "HeatSourceReaction", "\"text\" [W/m3.Gt]", "its part proportional to the temperature: source less this times T"},
    {"Function", "Viscosity", "\"text\" [Kg/m.s]", "a fluid set's dynamic viscosity"},
    {"Function", "Density", "\"text\" [Kg/m3]", "a fluid set's density"},
    {"Function", "Compressibility", "\"text\" [s2/m2]", "a fluid set's 1/c^2 (with Solve_Compressibility)"},
    {"Function", "SpecificHeat", "\"text\" [J/Kg.Gt]", "a set's specific heat"},
    {"Function", "Conductivity", "\"text\" [W/m.Gt]", "a fluid set's conductivity"},
    {"Function", "Floatability", "\"text\"", "Boussinesq buoyancy with Solve_Temperature: the body force is minus it times gravity (a function of Tm)"},
    {"Function", "HeatFlux", "\"text\" [W/m2]", "a body set's heat flux into the domain; h T_e of a convective edge (with HeatFluxReaction h)"},
    {"Function", "HeatFluxReaction", "\"text\" [W/m2.Gt]", "a body set's flux part proportional to the temperature: the flux is HeatFlux less this times T"},
    {"Function", "FluidUserDefined1", "\"text\"", "read, not used (FluidUserDefined2, 3 and SolidUserDefined1-3 likewise)"},
    {"Function", "FluidUserDefined2", "\"text\"", "read, not used"},
    {"Function", "FluidUserDefined3", "\"text\"", "read, not used"},
    {"Function", "SolidUserDefined1", "\"text\"", "read, not used"},
    {"Function", "SolidUserDefined2", "\"text\"", "read, not used"},
    {"Function", "SolidUserDefined3", "\"text\"", "read, not used"},
    {"Function", "MeshDeformationX", "\"text\" [m]", "read, not used (the MeshDeformationFunctions card gives the displacement)"},
    {"Function", "MeshDeformationY", "\"text\" [m]", "read, not used"},
    {"Function", "MeshDeformationZ", "\"text\" [m]", "read, not used"},
    {"Function", "ConductivityXX", "\"text\" [W/m.Gt]", "a solid set's conductivity xx (XY, YY and in space XZ, YZ, ZZ likewise)"},
    {"Function", "ConductivityXY", "\"text\" [W/m.Gt]", "its conductivity xy"},
    {"Function", "ConductivityYY", "\"text\" [W/m.Gt]", "its conductivity yy"},
    {"Function", "ConductivityXZ", "\"text\" [W/m.Gt]", "its conductivity xz"},
    {"Function", "ConductivityYZ", "\"text\" [W/m.Gt]", "its conductivity yz"},
    {"Function", "ConductivityZZ", "\"text\" [W/m.Gt]", "its conductivity zz"},
    {"Function", "SolidDensity", "\"text\" [Kg/m3]", "a solid set's density"},
    {"Function", "MechanicalStrain", "\"text\"", "a solid set's strain sent to the coupled program"},
    {"Set", "ElmSets", "", "opens the element sets", true},
    {"Set", "EndElmSets", "", "closes them", true},
    {"Set", "Set", "n", "an element set's card, its number first", true},
    {"Set", "Type", "Fluid, Body, WBody, FreeS, Solid, Interface", "kind of set"},
    {"Set", "ElmType", "Linear, Triangle, Quadrilateral, Tetrahedra, Hexahedra, Prisma", "element shape"},
    {"Set", "NNode", "n", "nodes of an element"},
    {"Set", "Name", "word", "the set's name"},
    {"Set", "YplusWall", "Yplus r", "wall law at a fixed y+ (a Body or WBody set's wall type; one a set)"},
    {"Set", "DeltaWall", "Delta r [length unit]", "wall law at a fixed first-node distance"},
    {"Set", "RoughWall", "Delta r [length unit] Roughness r [length unit]", "rough-wall law"},
    {"Set", "InvisWall", "", "slip wall: the velocity along it is free"},
    {"Set", "Cw_U2Wall", "Cw r", "wall stress Cw U^2"},
    {"Set", "Scho_Wall", "Yplus r", "Schoenherr's friction line"},
    {"Set", "ITTC_Wall", "Cw r Yplus r", "the ITTC friction line"},
    {"Set", "V_fixWall", "", "no-slip wall: the velocity held with the body's"},
    {"Set", "None_Wall", "", "no wall condition: a boundary for forces or a heat flux"},
    {"Set", "OutFBound", "", "outflow boundary (left out of NAME.for)"},
    {"Set", "FlowBound", "Pressure, Flow, Flow_R", "flow boundary"},
    {"Set", "User_Wall", "User_U_t User_Ken User_Len", "the user's wall law"},
    {"Set", "Yplus", "r", "the wall law's y+"},
    {"Set", "Delta", "r [length unit]", "the wall law's first-node distance"},
    {"Set", "Cw", "r", "the wall law's constant"},
    {"Set", "Roughness", "r [length unit]", "wall roughness"},
    {"Set", "User_U_t", "\"function\"", "User_Wall: friction velocity"},
    {"Set", "User_Ken", "\"function\"", "User_Wall: kinetic energy"},
    {"Set", "User_Len", "\"function\"", "User_Wall: length scale"},
    {"Set", "Pressure", "r [pressure unit]", "FlowBound: its pressure"},
    {"Set", "Flow", "r [flow unit]", "FlowBound: its flow"},
    {"Set", "Flow_R", "r", "FlowBound: its flow coefficient"},
    {"Set", "Sharp_Angle", "degrees", "angle above which an edge is sharp"},
    {"Set", "Line_Fix_Angle", "degrees", "angle of a crease"},
    {"Set", "SternC_Angle", "degrees", "angle of a stern condition"},
    {"Set", "Center_of_Gravity", "GOX \"f\" GOY \"f\" GOZ \"f\"", "a body's centre, about which its moments are taken"},
    {"Set", "GOX", "\"function\" [length unit]", "its x, a function of time (GOY, GOZ likewise)"},
    {"Set", "GOY", "\"function\" [length unit]", "its y"},
    {"Set", "GOZ", "\"function\" [length unit]", "its z"},
    {"Set", "Mass", "m [mass unit]", "WBody: the body's mass"},
    {"Set", "Auto_Body_Mass", "", "WBody: the mass from the displaced volume"},
    {"Set", "Radii_of_Gyration", "rx ry rz [length unit]", "WBody: its radii of gyration"},
    {"Set", "Displacement_OX", "i", "WBody: 1 moves it along x by the flow, 2 by DOX (OY, OZ likewise)"},
    {"Set", "Displacement_OY", "i", "WBody: along y"},
    {"Set", "Displacement_OZ", "i", "WBody: along z"},
    {"Set", "Rotation_OX", "i", "WBody: 1 turns it about x by the flow, 2 by ROX (OY, OZ likewise)"},
    {"Set", "Rotation_OY", "i", "WBody: about y"},
    {"Set", "Rotation_OZ", "i", "WBody: about z"},
    {"Set", "DOX", "\"function\" [length unit]", "WBody: its prescribed displacement along x (DOY, DOZ likewise)"},
    {"Set", "DOY", "\"function\" [length unit]", "WBody: along y"},
    {"Set", "DOZ", "\"function\" [length unit]", "WBody: along z"},
    {"Set", "ROX", "\"function\" [angle unit]", "WBody: its prescribed rotation about x (ROY, ROZ likewise)"},
    {"Set", "ROY", "\"function\" [angle unit]", "WBody: about y"},
    {"Set", "ROZ", "\"function\" [angle unit]", "WBody: about z"},
    {"Set", "Initial_Steps", "n", "WBody: steps of its start-up"},
    {"Set", "Springs", "KD KR Ax Ay Bx By ...", "WBody: its springs, six values each in a plane (eight in space)"},
    {"Set", "KD_Units", "[units]", "units of the springs' stiffness"},
    {"Set", "KR_Units", "[units]", "units of the springs' rotational stiffness"},
    {"Set", "Integration_Scheme", "Backward_Euler, Crank_Nicolson, Forward_Euler, Adams_Bashforth_2, Stabilised_FIC", "FreeS: the scheme of the elevation (required)"},
    {"Set", "Charact_Length", "r [length unit]", "FreeS: characteristic length"},
    {"Set", "Damping_Length", "r", "FreeS: damping zone length, in Charact_Length"},
    {"Set", "Damping_Factor", "r", "FreeS: damping factor"},
    {"Set", "Time_Factor", "r", "FreeS: divides its explicit sub-steps' bound (1)"},
    {"Set", "Time_Ratio", "r", "FreeS: step factor (1)"},
    {"Set", "FS_AdvecStab_2nd_Order", "", "FreeS: second-order stabilisation"},
    {"Set", "FS_AdvecStab_4th_Order", "", "FreeS: fourth-order stabilisation"},
    {"Set", "FS_AdvecStab_Auto", "", "FreeS: automatic order"},
    {"Set", "Monotonicity_Stab", "", "FreeS: monotone stabilisation"},
    {"Set", "MinTau_Ratio", "r", "FreeS: least stabilisation ratio (0.15)"},
    {"Set", "CrossWind_Diffusion", "", "FreeS: crosswind diffusion (in space)"},
    {"Set", "Beta_Smoothing", "n", "FreeS: smoothing of the elevation"},
    {"Set", "MinValue", "r", "FreeS: least elevation"},
    {"Set", "MaxValue", "r", "FreeS: largest elevation"},
    {"Set", "Rest_Tem", "\"function\" [heat transfer unit]", "Interface: contact conductance, at least 0"},
    {"Set", "SpeciesProperties", "one line a species", "a set's species coefficients, up to EndSpeciesProperties", true},
    {"Set", "EndSpeciesProperties", "", "closes them", true},
    {"Set", "VariablesProperties", "one line a Phi field", "a set's Phi coefficients, up to EndVariablesProperties", true},
    {"Set", "EndVariablesProperties", "", "closes them", true},
    {"Set", "Elements", "", "opens a set's element list: one line an element, its number and nodes, then End Elements"},
    {"Properties", "F1", "\"function\"", "fluid set, species: capacity and convection coefficient; solid set: capacity", true},
    {"Properties", "F1t", "\"function\" [units]", "fluid set, Phi: capacity", true},
    {"Properties", "F1c", "\"function\" [units]", "fluid set, Phi: convection coefficient", true},
    {"Properties", "F2", "\"function\" [units]", "fluid set: diffusivity", true},
    {"Properties", "F2xx", "\"function\" [units]", "solid set: diffusivity xx (F2xy, F2yy and in space F2xz, F2yz, F2zz likewise)", true},
    {"Properties", "F2xy", "\"function\" [units]", "solid set: diffusivity xy", true},
    {"Properties", "F2yy", "\"function\" [units]", "solid set: diffusivity yy", true},
    {"Properties", "F2xz", "\"function\" [units]", "solid set: diffusivity xz", true},
    {"Properties", "F2yz", "\"function\" [units]", "solid set: diffusivity yz", true},
    {"Properties", "F2zz", "\"function\" [units]", "solid set: diffusivity zz", true},
    {"Properties", "F3", "\"function\" [units]", "reaction, 0 or more (a growth, below 0, is refused)", true},
    {"Properties", "F4", "\"function\" [units]", "source", true},
    {"Properties", "F5", "\"function\" [units]", "fluid set, species: read, not used by the fluid solve", true},
    {"Properties", "Flux_Spc", "\"function\" [units]", "body set, species: flux through it", true},
    {"Properties", "Reac_Spc", "\"function\" [units]", "body set, species: its reaction", true},
    {"Properties", "Flux_Phi", "\"function\" [units]", "body set, Phi: flux through it", true},
    {"Properties", "Reac_Phi", "\"function\" [units]", "body set, Phi: its reaction", true},
    {"Properties", "Rest_Spc", "\"function\" [units]", "interface set, species: contact coefficient", true},
    {"Properties", "Rest_Phi", "\"function\" [units]", "interface set, Phi: contact coefficient", true},
    {"Properties", "Off", "", "interface set: no contact for this field", true},
    {"Boundary", "Boundary", "", "opens a domain's boundary conditions (required)", true},
    {"Boundary", "BoundaryUnits", "Length [u] Time [u] Mass [u]", "units of the values of the Node lines", true},
    {"Boundary", "XPlane_VSym", "x ... [length unit] EPS r", "symmetry planes x = const (YPlane_VSym, ZPlane_VSym likewise)", true},
    {"Boundary", "YPlane_VSym", "y ... [length unit] EPS r", "symmetry planes y = const", true},
    {"Boundary", "ZPlane_VSym", "z ... [length unit] EPS r", "symmetry planes z = const", true},
    {"Boundary", "EPS", "r", "on a symmetry-plane card: how far a node may lie from its plane"},
    {"Boundary", "EndBoundary", "", "closes the conditions", true},
    {"Node", "Node", "n", "a node's condition (the node numbered from 1); one condition a line, a line ends with ;", true},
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
    {"TotalDefinition", "TotalDefinition", "", "opens the problem-wide solve data (required)", true},
    {"TotalDefinition", "VC_Inner_Iterations", "n", "velocity solves in each iteration (1; 0 leaves the velocity to the projection)"},
    {"TotalDefinition", "PR_Inner_Iterations", "n", "pressure solves in each iteration (1)"},
    {"TotalDefinition", "TB_Inner_Iterations", "n", "turbulence solves in each iteration (1)"},
    {"TotalDefinition", "TM_Inner_Iterations", "n", "temperature solves in each iteration (1)"},
    {"TotalDefinition", "AS_Inner_Iterations", "n", "species solves in each iteration (1)"},
    {"TotalDefinition", "PH_Inner_Iterations", "n", "Phi solves in each iteration (1)"},
    {"ToleranceData", "ToleranceData", "", "the tolerances of the nonlinear iteration (required)", true},
    {"ToleranceData", "VelConvergenceNorm", "r", "velocity tolerance (1e-10)"},
    {"ToleranceData", "PreConvergenceNorm", "r", "pressure tolerance (1e-10)"},
    {"ToleranceData", "TemConvergenceNorm", "r", "temperature tolerance (1e-10)"},
    {"ToleranceData", "ConConvergenceNorm", "r", "species tolerance"},
    {"ToleranceData", "BetConvergenceNorm", "r", "free-surface elevation tolerance"},
    {"ToleranceData", "PhiConvergenceNorm", "r", "Phi tolerance"},
    {"EndProblem", "EndProblem", "", "the last card: the end of the data file", true},
};

// Case-insensitive equality of two C strings through the POSIX strcasecmp: "FIX" and "Fix" compare
// equal. Every lookup below matches card groups and keywords through it, so the table's spelling
// of case never has to match the data file's.
bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Edits that turn a into b (insertions, deletions, substitutions, ignoring case), stopping at
// limit + 1.
int Distance(const std::string& a, const std::string& b, int limit) {
  // Sizes as int so that n - m may go negative before std::abs. Both strings are compared letter
  // by letter with std::tolower, so a difference of case alone costs no edit.
  const int n = int(a.size()), m = int(b.size());
  // A length gap larger than limit needs at least that many insertions or deletions, so the full
  // table is skipped. For example, "Fix" against "Velocity_Smoothing" with limit 2 has a gap of 15
  // and returns 3 at once.
  if (std::abs(n - m) > limit) return limit + 1;
  // Only one row of the edit table is kept, of m + 1 cells: row[j] is the cost of turning the
  // first i letters of a into the first j letters of b. Before the outer loop it is the row of an
  // empty a.
  std::vector<int> row(std::size_t(m) + 1);
  // From an empty prefix of a, reaching j letters of b takes j insertions, so the first row reads
  // 0, 1, 2, ..., m.
  for (int j = 0; j <= m; ++j) row[std::size_t(j)] = j;
  // Each pass turns the row for i - 1 letters of a into the row for i letters, overwriting it in
  // place from left to right.
  for (int i = 1; i <= n; ++i) {
    // diag keeps the old row[j - 1] (the cell up and to the left) before it is overwritten. It
    // starts as the old row[0], i - 1, and after each cell it takes that cell's old value.
    int diag = row[0];
    // Turning i letters of a into no letters of b takes i deletions.
    row[0] = i;
    // best tracks the row's smallest cell, seeded with the first cell, so the pass can tell
    // whether any alignment is still within limit.
    int best = row[0];
    // The new cell is the cheapest of three steps: delete a's letter (up + 1), insert b's letter
    // (left + 1) or match or substitute (diag, plus 1 when the letters differ).
    for (int j = 1; j <= m; ++j) {
      const int up = row[std::size_t(j)];
      // The casts to unsigned char keep std::tolower defined for characters above 127, which would
      // be negative in a plain char.
      const bool same = std::tolower(static_cast<unsigned char>(a[std::size_t(i - 1)])) ==
                        std::tolower(static_cast<unsigned char>(b[std::size_t(j - 1)]));
      // A worked pair is "Max_Itr" against "Max_Iter". The first five letters match, so the
      // diagonal stays 0 to "Max_I"; "t" matches "t" at 0; "r" against "Max_Ite" costs one
      // insertion of "e"; the last cell is 1.
      row[std::size_t(j)] = std::min({up + 1, row[std::size_t(j - 1)] + 1, diag + (same ? 0 : 1)});
      // The old value of this cell becomes the diagonal of the next cell in the same pass.
      diag = up;
      best = std::min(best, row[std::size_t(j)]);
    }
    // A row's smallest cell never drops in later rows, since every step adds 0 or 1 to a cell of
    // the row before. Once the whole row passes limit, the final distance must too, so the pass
    // stops and reports limit + 1 rather than the true distance.
    if (best > limit) return limit + 1;
  }
  // The bottom-right cell is the full distance, which is at most limit here only when no cut-off
  // above fired. With an empty a it is m, which the length check has already bounded by limit.
  return row[std::size_t(m)];
}

}  // namespace

// Returns a view over the whole constant table in its row order, without copying it. The table
// lives for the whole run, so the view never dangles.
std::span<const Keyword> Keywords() { return kKeywords; }

// Returns the card group that first opens, or null when no opening row has that keyword. Only rows
// marked as opening a card are tried, so a keyword used inside a card, "Gravity" say, gives null.
// "OLVU_2D" and "OLVU_3D" both give the group "OLVU_2D". The first match in table order wins.
const char* CardOf(const char* first) {
  // A plain linear scan over the few hundred rows, matched with Same so that "fluiddefinition"
  // finds the "Definition" group.
  for (const Keyword& k : kKeywords)
    if (k.opens && Same(k.word, first)) return k.card;
  // No opening row has this word, so the caller gets null rather than a group name.
  return nullptr;
}

// True when any row of the group card, whether it opens a card or not, has the keyword word. Both
// are compared without case. card is the group name of the first column, such as "Definition" or
// "Node", not a card's first word, so callers usually pass what CardOf returned. A keyword listed
// under several groups ("Pressure", "Name", "Index") is accepted in each of them.
bool IsKeyword(const char* card, const char* word) {
  for (const Keyword& k : kKeywords)
    if (Same(k.card, card) && Same(k.word, word)) return true;
  return false;
}

// Tells whether a written word a is a near miss of b: within a small edit distance, yet not equal
// to it ignoring case. The limit depends on a's length only, so swapping the arguments can change
// the answer.
bool NearWords(const char* a, const char* b) {
  // Two edits, or one in a word of up to four letters: a misspelling, a dropped or doubled letter,
  // an underscore or a plural; never a keyword that differs in as many letters as it has.
  const std::string w(a);
  // The limit is 1 edit for words of up to four letters and 2 for longer ones. "Pres" against
  // "Prs" is one deletion and so near; "Cw" against "Fix" needs three edits and is not.
  const int limit = w.size() <= 4 ? 1 : 2;
  // Distance cuts off at limit + 1, so a far word costs only a few rows of work.
  const int d = Distance(w, b, limit);
  // d == 0 means the words are the same up to case, which is a match rather than a near miss, so
  // it is refused. A transposed "Restrat" against "Restart" is two substitutions: d is 2 with a
  // limit of 2 for seven letters, so it is near.
  return d > 0 && d <= limit;
}

// Collects the table's keywords close to word, in row order: all groups when card is null, else
// only rows of that group. Each keyword spelling is kept once. For instance "Gravty" in
// "PhysicalData" yields "Gravity".
std::string NearestKeywords(const char* card, const char* word) {
  // Kept as a vector, not a set, so the suggestions keep table order rather than alphabetic order.
  std::vector<std::string> near;
  for (const Keyword& k : kKeywords) {
    // With a group given, rows of other groups are skipped, so a word on a Node line is matched
    // against Node keywords alone.
    if (card && !Same(k.card, card)) continue;
    // Exact matches are never suggested, because NearWords refuses distance 0.
    if (!NearWords(word, k.word)) continue;
    // A keyword that appears under several groups, such as "MeshDeformationX" or
    // "Integration_Scheme", would otherwise be offered twice when card is null. The comparison is
    // of exact text, case included.
    if (std::find(near.begin(), near.end(), std::string(k.word)) == near.end()) near.emplace_back(k.word);
  }
  // Empty when nothing is near, so the caller can test the result with empty() before adding a
  // hint to a message.
  std::string out;
  // At most the first three suggestions are joined, with " or " between them. Three hits A, B and
  // C read "A or B or C"; a fourth is dropped.
  for (std::size_t i = 0; i < near.size() && i < 3; ++i) out += (i ? " or " : "") + near[i];
  return out;
}

// Builds one message line naming what a value must be, and adds a hint when written is near one of
// words. Its layout is a tab, then what, then, when list is set, the choices, then optionally ":
// did you mean X?", then a newline. For example, what "Solver", written "GMRS", words {"GMRes",
// "Jacobi"} and list true give "\tSolver is one of GMRes or Jacobi: did you mean GMRes?\n".
std::string OneOf(const char* what, const char* written, std::span<const char* const> words, bool list) {
  // out and meant start together: out holds the message built so far, and meant holds the first
  // near word found, still empty.
  std::string out = std::string("\t") + what, meant;
  // The list and the hint are built in the same single walk over words, so the hint is the first
  // near word in the caller's order, not the nearest one.
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The separators depend on position: the first word follows " is " when it is the only one and
    // " is one of " otherwise, the last follows " or ", the others follow ", ". Three words A, B
    // and C give " is one of A, B or C". Without list, only the hint is added.
    if (list) out += std::string(k == 0 ? (words.size() == 1 ? " is " : " is one of ") : k + 1 == words.size() ? " or " : ", ") + words[k];
    // Once a hint is chosen, later words are not compared. An empty written word is near only a
    // one-letter word, since its distance to any word is that word's length.
    if (meant.empty() && NearWords(written, words[k])) meant = words[k];
  }
  // When nothing is near, the line is just the listed choices (or what alone, when list is off)
  // and the newline. An empty words list gives "\t" + what + "\n".
  return out + (meant.empty() ? "" : ": did you mean " + meant + "?") + "\n";
}

// Renders every row of the table, in its order, as a four-column Markdown table: card group,
// keyword in backticks, its values and its meaning. The opening flag is not shown.
std::string KeywordTable() {
  std::ostringstream t;
  // The header row and the separator row come first, so that the rows that follow form a table.
  t << "| card | keyword | values | meaning |\n|---|---|---|---|\n";
  for (const Keyword& k : kKeywords) {
    std::string values(k.values);
    // A '|' inside the values text would end the cell early, so each one becomes "\|". The search
    // resumes two characters further on, past the inserted backslash and the pipe itself, so the
    // same pipe is never found again and the loop ends.
    for (std::size_t p = 0; (p = values.find('|', p)) != std::string::npos; p += 2) values.replace(p, 1, "\\|");
    // The keyword is wrapped in backticks so that underscores in names like "Max_Iter" print as
    // written rather than as emphasis.
    t << "| " << k.card << " | `" << k.word << "` | " << values << " | " << k.meaning << " |\n";
  }
  // The whole table comes back as one string, one line per row, each ending in a newline.
  return t.str();
}
