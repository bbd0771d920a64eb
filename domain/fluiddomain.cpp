/*
 * Reads the general data of a domain's definition card and makes the domain's fields reachable by
 * name for user functions. ReadGeneralData reads the solve keywords first, because the problems_
 * flags they set decide which later reads warn, refuse or change defaults. It then reads the
 * function blocks, where the Phi and species problems are defined before the per-problem cards
 * that look them up. The node-coordinate cache, with its geometry and topology stamps, backs View,
 * which hands raw pointers to the coordinates, gradient pattern and mass matrix. Those pointers
 * stay valid only until the cache is next rebuilt.
 */
#include "domain/fluiddomain.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "domain/fluidmesh.h"
#include "domain/phiproblem.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/fluidfunction.h"
#include "input/input.h"
#include "input/keywords.h"
#include "mesh/elem.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

// Equality of two words without regard to case.
bool Is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Names of the nodal vectors by id, as user functions reach them.
struct VarName {
  const char* name;
  int id;
};
// GiveVector scans this table in order and compares names without regard to case, so the first
// entry that matches wins.
constexpr VarName VarNames[] = {
    {"Vx", VelX},    {"Vy", VelY},     {"Vz", VelZ},       {"Vx_", VelX0},   {"Vy_", VelY0},   {"Vz_", VelZ0},
    {"Vs", Visc},    {"KVs", KVisc},   {"Vt", TVisc},      {"Vc", SAVar},    {"Vc_", SAVar0},  {"Tau", TauV},
    {"Wc", Vorticity}, {"Ds", WallDist}, {"Tm", Temp},     {"Tm_", Temp0},   {"Pr", Pres},     {"Prc", Pres0},
    {"Ps", Pseudo},  {"Ps_", Pseudo0}, {"KE", KEnergy},    {"KE_", KEnergy0}, {"PK", KProduction}, {"EN", EnergyV},
    {"EN_", EnergyV0}, {"EP", Epsilon}, {"EP_", Epsilon0},  {"OM", Omega},    {"OM_", Omega0},  {"KT", KTau},
    {"KT_", KTau0},  {"Dn", Dens},     {"Cm", Compress},   {"Bt", Beta},     {"Mx", MeshX},    {"My", MeshY},
    {"Mz", MeshZ},   {"Mx_", MeshX0},  {"My_", MeshY0},    {"Mz_", MeshZ0},  {"Cp", SpHeat},   {"Kis", Conduct},
};

// Turbulence keywords in the order the first one found wins, with the flags each sets.
struct TurbulenceWord {
  const char* word;
  int flag1, flag2;
};
// ReadSolveKeywords stops at the first word here the card holds. A card giving two of these words
// therefore gets the model of the earlier entry. A flag2 of 0 sets no second flag.
constexpr TurbulenceWord TurbulenceWords[] = {
    {"Solve_Kinetic_Energy", PKinetic, 0},  {"Solve_Kinetic_Energy_2L", PKinetic, PKinetic2L},
    {"Solve_Smagorinsky", PSmagorinsky, 0}, {"Solve_Mixing_Length", PMixingLength, 0},
    {"Solve_K_Omega", PKOmega, 0},          {"Solve_K_Omega_SST", PKOmegaSST, 0},
    {"Solve_K_KT", PKKT, 0},                {"Solve_Spalart_Allmaras", PSpalart, 0},
    {"Solve_Baldwin_Lomax", PBaldwin, 0},   {"Solve_K_Epsilon", PKEpsilon, 0},
    {"Solve_K_Epsilon_2L", PKEps2L, 0},     {"Solve_K_Epsilon_LS", PKEpsilon, PKEpsLS},
    {"Solve_K_Epsilon_LB", PKEpsilon, PKEpsLB},
};

// A stabilisation ratio: 0.025 when absent, 1e-14 when given as 0, with its upper bound.
double Ratio(Input* in, const char* key, double& bound) {
  double r = 0.025;
  if (in->Exist(key)) {
    r = in->GetRealIfExist(key, Undimensional, 0.0);
    if (r == 0) r = 1e-14;
  }
  // The bound is at least 25: a ratio of 0.1 gives 25, a ratio of 30 gives 30.
  bound = r > 25.0 ? r : 25.0;
  return r;
}

// The stabilisation orders of the card (0 second, 1 fourth order, 2 automatic), in the order
// of FluidDomain::StabOrder: of each prefix the last suffix given wins, fourth order without one.
void ReadStabilisationOrders(Input* in, int (&stab)[6]) {
  const char* prefixes[6] = {"NS_AdvecStab", "NS_PressStab", "TB_AdvecStab", "TM_AdvecStab", "PS_AdvecStab",
                             "EN_AdvecStab"};
  const char* suffixes[3] = {"_2nd_Order", "_4th_Order", "_Auto"};
  for (int k = 0; k < 6; ++k) {
    // Fourth order unless a suffix is found. Suffixes are tested in the order 2nd, 4th, Auto, so a
    // card with both "_2nd_Order" and "_Auto" for one prefix gets 2.
    stab[k] = 1;
    for (int s = 0; s < 3; ++s)
      if (in->Exist((std::string(prefixes[k]) + suffixes[s]).c_str())) stab[k] = s;
  }
}

// The turbulence limits of the card: the production and reaction limits, the minimum and maximum
// ratios; a warning for a low minimum ratio of a variable that the domain's turbulence model
// solves. The first production limit given sets the other six with it (1e-14 where they are
// absent); without it each one given alone is taken, the others keep their defaults.
void ReadTurbulenceLimits(Input* in, const FluidDomain& d) {
  const struct {
    const char* word;
    double& limit;
  } limits[] = {{"Epsilon_Production_Limit", Pe_LIMIT}, {"Epsilon_Reaction_Limit", Re_LIMIT},
                {"Omega_Production_Limit", Pw_LIMIT},   {"Omega_Reaction_Limit", Rw_LIMIT},
                {"EddyViscoT_Production_Limit", Pv_LIMIT}, {"EddyViscoT_Reaction_Limit", Rv_LIMIT}};
  // Pk_LIMIT changes only in this branch: when the line is absent it keeps its prior value.
  const bool all = in->Exist("EddyKEnergy_Production_Limit");
  if (all) Pk_LIMIT = in->GetRealIfExist("EddyKEnergy_Production_Limit", Undimensional, 1e-14);
  for (const auto& l : limits)
    if (all || in->Exist(l.word)) l.limit = in->GetRealIfExist(l.word, Undimensional, 1e-14);
  // The minimum and maximum ratios are read on every card whatever the model, with defaults of
  // 1e-14 and 1.0; only the warnings below depend on the model.
  TVscMinimum = in->GetRealIfExist("TVscMinimum", Undimensional, 1e-14);
  KenrMinimum = in->GetRealIfExist("KenrMinimum", Undimensional, 1e-14);
  EpslMinimum = in->GetRealIfExist("EpslMinimum", Undimensional, 1e-14);
  OmegMinimum = in->GetRealIfExist("OmegMinimum", Undimensional, 1e-14);
  KtauMinimum = in->GetRealIfExist("KtauMinimum", Undimensional, 1e-14);
  TVscMaximum = in->GetRealIfExist("TVscMaximum", Undimensional, 1.0);
  KenrMaximum = in->GetRealIfExist("KenrMaximum", Undimensional, 1.0);
  EpslMaximum = in->GetRealIfExist("EpslMaximum", Undimensional, 1.0);
  OmegMaximum = in->GetRealIfExist("OmegMaximum", Undimensional, 1.0);
  KtauMaximum = in->GetRealIfExist("KtauMaximum", Undimensional, 1.0);
  if (!d.Solves(PTurbulence)) return;
  if (KenrMinimum < 1.0 &&
      (d.Solves(PKinetic) || d.Solves(PKEpsilon) || d.Solves(PKOmega) || d.Solves(PKOmegaSST) || d.Solves(PKKT)))
    OLVU_WARNING(0, "Too low KEnergy_MinRatio found. Recommended value is 1.0");
  if (EpslMinimum < 1.0 && d.Solves(PKEpsilon))
    OLVU_WARNING(0, "Too low Epsilon_MinRatio found. Recommended value is 1.0");
  if (OmegMinimum < 1.0 && (d.Solves(PKOmega) || d.Solves(PKOmegaSST)))
    OLVU_WARNING(0, "Too low Omega_MinRatio found. Recommended value is 1.0");
  if (KtauMinimum < 1.0 && d.Solves(PKKT)) OLVU_WARNING(0, "Too low Ktau_MinRatio found. Recommended value is 1.0");
}

// A function of the initial data that gives no initial field (a material put there for its set's
// PhysicalPropertiesFunctions, say) is read and never used: a notice names it.
void NoticeUnusedInitialFunctions(FluidFuncTbl& initial) {
  using enum DofType;
  const DofType fields[] = {VelocityX, VelocityY, VelocityZ, Pressure, Temperature, Pseudoconcentration,
                            EddyLength, EddyKineticEnergy};
  const DofType materials[] = {Density, Viscosity, SpecificHeat, Conductivity, Compressibility, ConductivityXX,
                               ConductivityXY, ConductivityYY, ConductivityXZ, ConductivityYZ, ConductivityZZ,
                               SolidDensity, HeatSource, HeatSourceReaction};
  // This relies on the DofType ids running contiguously from VelocityX to MechanicalStrain. Each
  // id the table has a function for, other than an initial field, is named in a notice.
  for (int k = int(VelocityX); k <= int(MechanicalStrain); ++k) {
    if (!initial.FFunc(k) || std::find(std::begin(fields), std::end(fields), DofType(k)) != std::end(fields)) continue;
    const bool material = std::find(std::begin(materials), std::end(materials), DofType(k)) != std::end(materials);
    OLVU_NOTICE("InitialDataFunctions: Function " << To_FieldName(DofType(k)) << " gives no initial field and is not used"
                << (material ? ": a material property is given in its set's PhysicalPropertiesFunctions" : ""));
  }
}

}  // namespace

// ---------------------------------------------------------------- general data

void FluidDomain::ReadSolveKeywords(Input* in) {
  // Every flag is cleared, so only the keywords of this card are solved.
  problems_ = 0;
  auto on = [&](int k) { problems_[unsigned(k)] = 1; };
  // The notice of the segregated iteration, naming the domain whose card chose it.
  auto segregated = [](const char* who) {
    // With Max_Iterations 1 the notice names the fractional-step solver even for
    // Solve_NavierStokes or Solve_Stokes.
    if (Max_Iterations == 1) {
      OLVU_NOTICE(who << ": Using Implicit Fractional Step solver (Max_Iterations == 1)");
    } else {
      OLVU_NOTICE(who << ": Using Implicit Monolithic Scheme solver (Max_Iterations == " << Max_Iterations << ")");
    }
  };
  bool split = false;
  // The three flow keywords exclude one another: the first found of Solve_NavierStokes,
  // Solve_NStoFractionalStep and Solve_Stokes decides, and the others on the same card are passed
  // over.
  if (in->Exist("Solve_NavierStokes")) {
    on(PNavierStokes), on(PVelocity), on(PPressure);
    segregated("Fluid");
  } else if (in->Exist("Solve_NStoFractionalStep")) {
    on(PFractional), on(PVelocity), on(PPressure);
    // SplitPressure is read only with the fractional step; with the other forms split stays false.
    split = in->Exist("SplitPressure");
    OLVU_NOTICE("Using Implicit Fractional Step solver");
  } else if (in->Exist("Solve_Stokes")) {
    on(PStokes), on(PVelocity), on(PPressure);
    segregated(kind_ == 2 ? "Solid" : "Fluid");
  }
  if (in->Exist("Solve_Compressibility")) on(PCompressibility);
  if (in->Exist("Solve_Temperature")) on(PTemperature);
  if (in->Exist("Solve_Concentration")) on(PSpecies);
  if (in->Exist("Solve_PhiProblems")) on(PPhi);
  if (in->Exist("Solve_Mesh_Deformation")) {
    on(PMeshDeform);
    // An absent MeshDeformationType reads as an empty word and leaves the algorithm Unset without
    // a fatal message.
    const char* w = in->Exist("MeshDeformationType") ? in->GetWord("MeshDeformationType", "") : "";
    using enum DeformationAlgorithm;
    meshDefType_ = Is(w, "ByFunctions") ? ByFunctions
                   : Is(w, "ByAllData") ? ByAllData
                   : Is(w, "ByBodies")  ? ByBodies
                                        : Unset;
    // A misspelt type is refused here rather than after the first step's solves have run.
    static const char* const kinds[] = {"ByFunctions", "ByAllData", "ByBodies"};
    if (meshDefType_ == Unset && *w)
      OLVU_FATAL("Wrong mesh deformation algorithm type selected\n" << OneOf("MeshDeformationType", w, kinds));
  }
  if (in->Exist("Solve_Energy")) on(PEnergy);
  if (in->Exist("Solve_Pseudoconcentration")) on(PPseudo);
  // Two fluids and their interface are a fluid domain's: a solid has no fluid densities for the
  // pseudoconcentration to choose between.
  if (kind_ == 2 && Solves(PPseudo) && Solves(PVelocity)) {
    const char* flow = Solves(PNavierStokes) ? "Solve_NavierStokes" : Solves(PFractional) ? "Solve_NStoFractionalStep" : "Solve_Stokes";
    OLVU_FATAL("SolidDefinition: a solid domain cannot take Solve_Pseudoconcentration with " << flow
               << ": two fluids and their interface are solved in the FluidDefinition\n");
  }
  if (in->Exist("Solve_Transpiration")) on(PTranspiration);
  if (in->Exist("Solve_Kelvarid")) on(PKelvarid);
  // This loop must follow the flow keywords above, since every model refuses a domain whose
  // velocity is not solved.
  for (const TurbulenceWord& t : TurbulenceWords) {
    if (!in->Exist(t.word)) continue;
    // Every model reads the velocity and its gradients, which exist only where they are solved.
    if (!Solves(PVelocity))
      OLVU_FATAL("Turbulence model " << t.word << " needs the velocity solve: give Solve_NavierStokes, "
                 "Solve_NStoFractionalStep or Solve_Stokes with it\n");
    on(PTurbulence), on(t.flag1);
    if (t.flag2) on(t.flag2);
    // The model has no operation of its own: a user who chose it learns that nothing models
    // the turbulence.
    if (t.flag1 == PBaldwin)
      OLVU_WARNING(1, "Solve_Baldwin_Lomax: the Baldwin-Lomax model is not solved; the eddy viscosity keeps the "
                      "values of the initial data (EddyLength times the square root of EddyKineticEnergy)");
    break;
  }
  // This is computed last, from the final flags. Example: Solve_NStoFractionalStep with
  // SplitPressure gives kind Fractional, with projectsEachIteration, splitPressure and pseudoSteps
  // true and viscousShare false.
  form_ = FlowForm::Of(Solves(PVelocity), Solves(PPressure), Solves(PStokes), Solves(PFractional), split,
                       Solves(PPseudo));
}

void FluidDomain::LowerNorms() {
  // The tolerance of a field the domain does not solve (1e-10 unless given) asks for nothing.
  // Species and Phi problems are refused at reading, so velocity, pressure and temperature are
  // the fields that can be solved.
  const FluidFlag solved[3] = {PVelocity, PPressure, PTemperature};
  // Finds the smallest tolerance given for a solved field. For example, a steadyNorm_ of 1e-6 with
  // a velocity tolerance of 1e-8 becomes 1e-8. A norm of 0 is never raised.
  double tmin = 1e100;
  for (unsigned k = 0; k < 3; ++k)
    if (Solves(solved[k]) && HasConv(VarTolerance, ConvVar(k))) tmin = std::fmin(tmin, Conv(VarTolerance, ConvVar(k)));
  // When no solved field gives a tolerance, both norms keep the values read.
  if (tmin == 1e100) return;
  if (steadyNorm_ > tmin) steadyNorm_ = tmin;
  if (advectionNorm_ > tmin) advectionNorm_ = tmin;
}

void FluidDomain::ReadGeneralData(Input* in) {
  ReadSolveKeywords(in);
  scheme_ = GiveType(in->GetWord("Integration_Scheme", nullptr));

  ReadStabilisationOrders(in, stab_);

  const char* smoothing[4] = {"Velocity_Smoothing", "Turbulence_Smoothing", "Temperature_Smoothing",
                              "Energy_Smoothing"};
  // Only turbulence smoothing defaults to 1, so the warning below fires for a turbulence card that
  // does not give it.
  const int smoothDefault[4] = {0, 1, 0, 0};
  for (int k = 0; k < 4; ++k) smooth_[k] = in->Exist(smoothing[k]) ? in->GetInt(smoothing[k]) : smoothDefault[k];
  if (Solves(PTurbulence) && smooth_[1] < 2)
    OLVU_WARNING(3, "PROBLEM->Turbulence_Control >= 2 is recommended\n\tTurbulence_Control is the definition card's "
                    "\"Turbulence_Smoothing\", the level of the turbulence fields' discontinuity capturing, here "
                    << smooth_[1] << (in->Exist("Turbulence_Smoothing") ? "" : " (the level when it is not given)")
                    << ": \"Turbulence_Smoothing 2\" on the card doubles the diffusion it adds along the gradient "
                       "of k, epsilon or omega where a front of them crosses the flow (0 takes none).");

  steadyNorm_ = in->GetRealIfExist("SteadyNorm", Undimensional, 0.0);
  advectionNorm_ = in->GetRealIfExist("AdvectionNorm", Undimensional, 0.0);
  // This must follow the reads of both norms, which it can only lower.
  LowerNorms();
  // -1 means no increment control. The words map to 0.01 (High), 0.1 (Medium) and 0.5 (Low).
  incrControl_ = -1;
  if (in->Exist("Control_Increment")) {
    const char* w = in->GetWord("Control_Increment", "");
    incrControl_ = Is(w, "High") ? 0.01 : Is(w, "Medium") ? 0.1 : Is(w, "Low") ? 0.5 : -1;
    // Another word took no control in silence, a misspelt one as well.
    static const char* const kinds[] = {"High", "Medium", "Low", "None"};
    // "None" is accepted and leaves the value -1; any other unknown word is fatal.
    if (incrControl_ == -1 && !Is(w, "None"))
      OLVU_FATAL("Increment control " << w << " not implemented\n" << OneOf("Control_Increment", w, kinds));
  }
  if (incrControl_ != -1) OLVU_NOTICE("Variable increment control will be applied");

  totalPressure_ = in->Exist("Total_Pressure") ? 1 : 0;
  // Pseudoconcentration forces total pressure and drops any Pressure_Origin. Because the
  // transpiration test comes after it, a card with both ends with total pressure off.
  if (Solves(PPseudo)) {
    totalPressure_ = 1;
    if (FStatic.length() > 0) {
      OLVU_WARNING(0, "Cannot fix Pressure_Origin in Pseudoconcentration problem");
      FStatic.resize(0);
    }
  }
  if (Solves(PTranspiration) && totalPressure_ == 1) {
    OLVU_WARNING(0, "Transpiration problem only works with Use_Total_Pressure \"Off\".\n\t Taking Use_Total_Pressure \"Off\".");
    totalPressure_ = 0;
  }

  ReadTurbulenceLimits(in, *this);

  fixTurbBodies_ = in->Exist("FixTurbulenceOnBodies") ? 1 : 0;
  // The mesh is updated every step unless UpdateMeshEvery is given.
  updateMeshEvery_ = in->GetIntIfExist("UpdateMeshEvery", 1);
  couplingStep_ = -1;
  if (in->Exist("Coupling_Type")) {
    const char* w = in->GetWord("Coupling_Type", nullptr);
    const int step = in->GetInt("Coupling_Step");
    // Steady_State couples at the last step. Step_By_Step takes Coupling_Step, which is read
    // whatever the type; a Step_By_Step step of -1 stays -1 without a fatal message, because the
    // test excludes that word.
    couplingStep_ = Is(w, "Steady_State") ? Number_of_Steps : Is(w, "Step_By_Step") ? step : -1;
    static const char* const kinds[] = {"Steady_State", "Step_By_Step", "None"};
    if (couplingStep_ == -1 && !Is(w, "Step_By_Step") && !Is(w, "None"))
      OLVU_FATAL("Coupling type " << w << " not implemented\n" << OneOf("Coupling_Type", w, kinds));
  }
  // Kelvarid is coupled only with a coupling step of 1 or more.
  if (Solves(PKelvarid) && couplingStep_ < 1)
    OLVU_WARNING(0, "Kelvarid coupling type set to None. Kelvarid won't be solved.");

  // Presence is tested apart from Ratio, so the warnings come only for ratios the card gives.
  const bool givenV = in->Exist("MinTauV_Ratio");
  minTauV_ = Ratio(in, "MinTauV_Ratio", maxTauV_);
  if (givenV && minTauV_ > 0.5) OLVU_WARNING(0, "StabTauV_MinRatio: Too high values may cause unstabilities.");
  const bool givenP = in->Exist("MinTauP_Ratio");
  minTauP_ = Ratio(in, "MinTauP_Ratio", maxTauP_);
  if (givenP && minTauP_ > 0.5) OLVU_WARNING(0, "StabTauP_MinRatio: Large values may cause significant compressibility effect.");

  // This is read last: ReadProblemDefinitions tests the Phi and species flags set above.
  ReadFunctionBlocks(in);
}

void FluidDomain::ReadProblemDefinitions(Input* in) {
  // Without Phi or species problems no line is read here, and the current line is left for
  // ReadFunctionBlocks.
  if (!Solves(PPhi) && !Solves(PSpecies)) return;
  for (;;) {
    in->ReadLine();
    if (in->Exist("NewPhiDefinition")) {
      std::unique_ptr<PhiProblem> p = parts_->NewPhiProblem(in);
      // Each problem is stored at the index it read itself, which the per-problem cards and Node
      // lines later use to reach it.
      const int n = p->Index();
      phi_.Adopt(n, std::move(p));
    } else if (in->Exist("NewSpecDefinition")) {
      std::unique_ptr<SpcProblem> p = parts_->NewSpcProblem(in);
      const int n = p->Index();
      species_.Adopt(n, std::move(p));
    } else {
      break;
    }
  }
  // The first line that starts no definition is held so that the next reader sees it.
  in->HoldLine();
}

void FluidDomain::ReadCustomFunctions(Input* in) {
  auto read = [&](const char* key, Magnitude m) {
    // The function returned by the input is owned by the table that adopts it.
    return std::unique_ptr<FluidFunction>(in->GetFluidFunc(key, this, m));
  };
  if (in->Exist("MeshDeformationFunctions")) {
    // The three functions are adopted in X, Y, Z order, so their positions in meshDisp_ follow the
    // axes.
    for (const char* k : {"MeshDeformationX", "MeshDeformationY", "MeshDeformationZ"}) meshDisp_.Adopt(read(k, Length));
    in->ReadLine();
  }
  if (in->Exist("IntegralFunctions")) {
    for (const char* k : {"Integral1", "Integral2", "Integral3"}) customInt_.Adopt(read(k, Undimensional));
    in->ReadLine();
  }
  if (in->Exist("CustomisedResultsFunctions")) {
    for (;;) {
      in->ReadLine();
      if (in->Exist("EndCustomisedResultsFunctions")) break;
      customRes_.Adopt(read("CustomRes", Undimensional));
      const char* w = in->GetWord("Name", nullptr);
      auto copy = std::make_unique<char[]>(std::strlen(w) + 1);
      std::strcpy(copy.get(), w);
      // The name is copied and stored at the index its function just took in customRes_, so a name
      // and its function share one index.
      customNames_.Adopt(customRes_.high, std::move(copy));
    }
    in->ReadLine();
  }
}

void FluidDomain::ReadFunctionBlocks(Input* in) {
  ReadProblemDefinitions(in);
  in->ReadCard("InitialDataFunctions");
  // The table is built before readFrom, and the notice runs once the table is complete.
  initial_ = std::make_unique<FluidFuncTbl>(3, InternalUnits, this);
  initial_->readFrom(in, "EndInitialDataFunctions", "Initial Data");
  NoticeUnusedInitialFunctions(*initial_);

  // Per-problem cards "SpeciesInitialData n", "VariableInitialData n", "SpeciesConditional n",
  // "VariableConditional n": the card goes to problem n, or is passed over when there is none.
  auto perProblem = [&](const char* key, bool species, bool conditional) {
    while (in->Exist(key)) {
      const int n = in->GetInt(key);
      // A card for a problem that was not defined is skipped with its line.
      PhiProblem* p = species ? (species_.free(n) ? nullptr : species_.get_at(n))
                              : (phi_.free(n) ? nullptr : phi_.get_at(n));
      if (!p) in->JumpLine();
      else if (conditional) p->ReadConditional(key, in);
      else p->ReadInitialData(key, in);
      in->ReadLine();
    }
  };
  // Moves past the line of EndInitialDataFunctions. Each loop below stops at the first line
  // without its key, so these cards must come in the order: species initial, variable initial,
  // conditional block, species conditional, variable conditional.
  in->ReadLine();
  perProblem("SpeciesInitialData", true, false);
  perProblem("VariableInitialData", false, false);
  // The conditional table exists even when the card gives no ConditionalFunctions block.
  conditional_ = std::make_unique<FluidFuncTbl>(3, InternalUnits, this);
  if (in->Exist("ConditionalFunctions")) {
    conditional_->readFrom(in, "EndConditionalFunctions", "Conditional");
    in->ReadLine();
  }
  perProblem("SpeciesConditional", true, true);
  perProblem("VariableConditional", false, true);

  ReadCustomFunctions(in);
  if (in->Exist("NonSymmetric")) {
    // A NonSymmetric line is taken and the next line is read. Without one, a BiConjugateGradient
    // solver with tolerance 1e-10 and 300 iterations is built.
    solver1_ = std::make_unique<Solver>(in, in->GetWord("NonSymmetric", nullptr));
    in->ReadLine();
  } else {
    solver1_ = std::make_unique<Solver>(BiConjugateGradient, 1e-10, 300, "Convection-Difussion solver");
  }
  // When Symmetric is given the current line is left as it is; when it is absent the line is held
  // for the next reader, and a StabBiConjugateGradient default is built.
  if (in->Exist("Symmetric")) {
    solver2_ = std::make_unique<Solver>(in, in->GetWord("Symmetric", nullptr));
  } else {
    solver2_ = std::make_unique<Solver>(StabBiConjugateGradient, 1e-10, 300, "Diffusion solver");
    in->HoldLine();
  }
}

// Each of these builds the problem for index n alone and stores it at n.
void FluidDomain::CreatePhiProblem(int n) { phi_.Adopt(n, parts_->NewPhiProblem(n)); }

void FluidDomain::CreateSpcProblem(int n) { species_.Adopt(n, parts_->NewSpcProblem(n)); }

// ---------------------------------------------------------------- function domain

ReaVec* FluidDomain::GiveVector(const char* name) {
  // A name not in VarNames gives null.
  for (const VarName& v : VarNames)
    if (Is(name, v.name)) return &vars_[v.id];
  return nullptr;
}

// Unlike GiveVector, mesh names are compared with regard to case. The result is the iteration
// index that next returns with the match, or -1 when no mesh has the name.
int FluidDomain::GiveMaterialIndex(const char* name) {
  int i = 0;
  while (Mesh* m = meshes.next(i))
    if (std::strcmp(m->Name(), name) == 0) return i;
  return -1;
}

const BitVec* FluidDomain::MaterialNodes(int index) {
  // An index outside 1 to high, or one with no entry, gives null.
  if (index <= 0 || index > nodeMaterial_.high || nodeMaterial_.free(index)) return nullptr;
  return nodeMaterial_.get_at(index);
}

// No caller in the program (the functions' Mat() reads MaterialNodes): a test of one node's set
// would call it.
int FluidDomain::IsNodeInMaterialIndex(int index, int node) {
  // A material with no node set reports the node as outside it.
  const BitVec* b = MaterialNodes(index);
  return b ? (*b)(unsigned(node)) : 0;
}

void FluidDomain::RefreshNodeArray(bool renumbered) {
  // Slots beyond the length of toGlobal_ stay null with zero coordinates. A node with fewer than
  // three components keeps zeros in the components it lacks.
  nodeArray_.assign(std::size_t(numNodes), nullptr);
  nodeXYZ_.assign(3 * std::size_t(numNodes), 0.0);
  for (int k = 1; k <= numNodes && k <= int(toGlobal_.length()); ++k) {
    const ReaVec* x = allNodes->get_at(toGlobal_(unsigned(k)));
    nodeArray_[std::size_t(k - 1)] = x;
    for (unsigned c = 0; c < 3 && c < x->length(); ++c) nodeXYZ_[3 * std::size_t(k - 1) + c] = (*x)(c + 1);
  }
  // Any rebuild moves the geometry stamp; the topology stamp moves only when the nodes were
  // renumbered.
  ++geometryStamp_;
  if (renumbered) ++topologyStamp_;
}

DomainView FluidDomain::View() {
  DomainView v;
  v.nodes = numNodes;
  // The cache is rebuilt only when its size differs from numNodes. Coordinates that moved at the
  // same node count keep the stale pointers until RefreshNodeArray is called.
  if (int(nodeArray_.size()) != numNodes) RefreshNodeArray();
  v.coords = nodeArray_.data();
  // Gradient arrays are handed over only when both the pattern and the X gradient system exist;
  // the mass arrays only when the mass matrix has full row pointers.
  if (pattern_ && sys_[kGradX]) {
    v.graphRow = pattern_->row_ptr(0);
    v.graphCol = pattern_->col_ind(0);
    v.gx = NodalGradient(0)->val(0);
    v.gy = NodalGradient(1)->val(0);
    v.gz = NodalGradient(2)->val(0);
  }
  if (mass_ && mass_->full_row_ptr()) {
    v.massRow = mass_->full_row_ptr();
    v.massCol = mass_->full_col_ind();
    v.massPos = mass_->full_pos();
    v.massVal = mass_->sval(0);
  }
  // The inverse lumped mass is handed over only when it has one entry per node.
  if (int(invLumped_.length()) == numNodes && numNodes > 0) v.invLumped = invLumped_.GivePointer();
  v.globalToLocal = &globalToLocal_;
  v.normals = &normals_;
  v.meshMoves = Solves(PMeshDeform);
  return v;
}

// ---------------------------------------------------------------- accessors

double& FluidDomain::X(int i, int k) { return (*allNodes->get_at(toGlobal_(unsigned(i - k + 1))))(1); }
// X, Y and Z read local node i-k+1 through toGlobal_: for example (5,1) reads node 5 and (5,2)
// reads node 4. They return components 1, 2 and 3 by reference.
double& FluidDomain::Y(int i, int k) { return (*allNodes->get_at(toGlobal_(unsigned(i - k + 1))))(2); }
double& FluidDomain::Z(int i, int k) { return (*allNodes->get_at(toGlobal_(unsigned(i - k + 1))))(3); }

// A nonzero flag takes i as a global node number; otherwise i is local and is mapped through
// toGlobal_.
Node* FluidDomain::giveNode(int i, int flag) { return flag ? nodes.get_at(i) : nodes.get_at(toGlobal_(unsigned(i))); }
