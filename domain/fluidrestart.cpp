// The fluid domain's block of the restart file: its solution vectors as named text vectors, each
// value written so that it reads back exactly.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "domain/phiproblem.h"
#include "domain/restartentry.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/input.h"
#include "input/line.h"
#include "solvers/sparsematrix.h"

namespace {

// Digits after the point of every value: 17 significant digits give each double back exactly, so
// that a restarted run goes on as the unbroken one would have, to its last bit.
constexpr int kDigits = 16;

// When a key is written: always (when its vector is sized), only beside wall laws, only where the
// fluid is compressible, or never.
enum class Written { Always, WallLaws, Compressible, Never };

struct RestartKey {
  const char* key;
  int id;
  Written written;
  const char* absent = nullptr;  // of an entry older programs did not write: what the run does without it
};

constexpr Written kAlways = Written::Always, kNever = Written::Never;
constexpr const char* kAsSetUp = "the run starts it as its set-up gives it";
constexpr const char* kShownAsSetUp = "the first results show it as the set-up gives it";
constexpr const char* kRebuilt = "it is rebuilt from the restored velocity";

// The keys in the order they are written; the previous-step keys are only read. A compressible
// fluid's density follows its pressure from step to step: it is a state, as the pressure is. The wall
// distance and the wall-law factor are carried from step to step where wall laws act: the distance
// follows the first-node distance of the laws, which the factor of the last wall-law solve and
// the velocity the step ends with set. The stabilisation parameter is that of the step's last
// solve, the kept vorticity that of the velocity the step ends with, which the step's results
// show: the restarted run's first results show them again.
constexpr RestartKey RestartKeys[] = {
    {"_VeltX_", VelX, kAlways},    {"_VeltY_", VelY, kAlways},    {"_VeltZ_", VelZ, kAlways},
    {"_Prest_", Pres, kAlways},    {"_Tempt_", Temp, kAlways},    {"_ViscT_", TVisc, kAlways},
    {"_VT_t_", SAVar, kAlways},    {"_KEn_t_", KEnergy, kAlways}, {"_Eps_t_", Epsilon, kAlways},
    {"_Ome_t_", Omega, kAlways},   {"_KT_t_", KTau, kAlways},     {"_Ene_t_", EnergyV, kAlways},
    {"_Pse_t_", Pseudo, kAlways},  {"_MestX_", MeshX, kAlways},   {"_MestY_", MeshY, kAlways},
    {"_MestZ_", MeshZ, kAlways},   {"_MaccX_", MeshX0, kAlways},  {"_MaccY_", MeshY0, kAlways},
    {"_MaccZ_", MeshZ0, kAlways},  {"_VtdtX_", VelX0, kNever},    {"_VtdtY_", VelY0, kNever},
    {"_VtdtZ_", VelZ0, kNever},    {"_P_tdt_", Pres0, kNever},    {"_Tmtdt_", Temp0, kNever},
    {"_VTtdt_", SAVar0, kNever},   {"_KEtdt_", KEnergy0, kNever}, {"_Eptdt_", Epsilon0, kNever},
    {"_Omtdt_", Omega0, kNever},   {"_KTtdt_", KTau0, kNever},    {"_Entdt_", EnergyV0, kNever},
    {"_Pstdt_", Pseudo0, kNever},
    {"_WDist_", WallDist, Written::WallLaws, kAsSetUp},
    {"_WFact_", WallFactor, Written::WallLaws, kAsSetUp},
    {"_TauV_", TauV, kAlways, kShownAsSetUp},
    {"_Vort_", Vorticity, kAlways, kRebuilt},
    {"_Dens_", Dens, Written::Compressible, kAsSetUp},
};

// The factor a restored density may lie above or below the density the data give (see the check).
constexpr double kDensityReach = 1e3;

// How far a restored vorticity may lie from the one the restored velocity gives, as a share of
// the largest of these: further, the file's is not that of its velocity.
constexpr double kVorticityTolerance = 1e-6;

// The key of the turbulence fields' extremes that the limits were set from.
constexpr const char* kExtremesKey = "_Refs_";

// The key of the turbulence model that wrote the file (FluidDomain::TurbulenceModel).
constexpr const char* kModelKey = "_TModel_";

// The key of the pseudo-step that files of an earlier program hold: the pseudo-steps of a step
// now come from the state it starts from, which the file restores, so the entry is read and left.
constexpr const char* kPseudoStepKey = "_PStep_";

// True when the domain writes the entry of key k: a wall-law entry only where wall laws act (the
// nearest wall node of every node is known then).
bool Writes(FluidDomain& d, const RestartKey& k) {
  if (k.written == Written::WallLaws) return d.NearestWallNode().length() == unsigned(d.numNodes);
  if (k.written == Written::Compressible) return d.Solves(PCompressibility);
  return k.written == Written::Always;
}

// The key that `word` names, alone or glued to its "len" word; null when none.
const RestartKey* KeyOf(const char* word, bool& glued) {
  for (const RestartKey& k : RestartKeys) {
    const std::size_t n = std::strlen(k.key);
    if (strncasecmp(word, k.key, n) != 0) continue;
    if (word[n] == '\0') return glued = false, &k;
    if (strcasecmp(word + n, "len") == 0) return glued = true, &k;
  }
  return nullptr;
}

// An entry the writer writes for the domain that the file has not given (yet): what the run does
// without it, and whether older programs did not write it.
struct Missing {
  std::string key;
  const char* instead;
  bool older;
};

// What the reading of a domain's block has found so far.
struct BlockRead {
  std::vector<Missing> missing;
  ReaVec setUpExtremes;  // the turbulence fields' extremes as a new run of the data sets them
  ReaVec extremes;       // the file's, once read
  ReaVec meshDistance;   // the wall distance the mesh gives, once a restored one is read
  bool tau = false, vorticity = false;  // the file gave the domain's stabilisation parameter, vorticity

  // The file gave entry `key`.
  void Given(const std::string& key) {
    std::erase_if(missing, [&key](const Missing& m) { return strcasecmp(m.key.c_str(), key.c_str()) == 0; });
  }
  // The file has not given entry `key`.
  bool Lacks(const char* key) const {
    return std::any_of(missing.begin(), missing.end(),
                       [key](const Missing& m) { return strcasecmp(m.key.c_str(), key) == 0; });
  }
};

// The entries the writer writes for d, each with what the run does without it.
std::vector<Missing> WrittenEntries(FluidDomain& d) {
  std::vector<Missing> out;
  if (d.Solves(PTurbulence)) {
    out.push_back({kExtremesKey, "the turbulence limits are set as a new run of the data sets them", true});
    out.push_back(
        {kModelKey, "the model is taken for another than the file's: the steady test waits for its fields too", true});
  }
  for (const RestartKey& k : RestartKeys)
    if (Writes(d, k) && d.Var(k.id).length()) out.push_back({k.key, k.absent ? k.absent : kAsSetUp, bool(k.absent)});
  int f = 0;
  if (d.Solves(PTranspiration))
    while (Mesh* m = d.giveNextFreeSMeshesMesh(f))
      out.push_back({"_Beta_t_ " + std::to_string(m->Num()), kAsSetUp, false});
  auto problems = [&out](const char* key, auto& table) {
    int k = 0;
    while (PhiProblem* p = table.next(k))
      if (p->Phi_t().length()) out.push_back({std::string(key) + " " + std::to_string(p->Index()), kAsSetUp, false});
  };
  problems("_Phi_t_", d.PhiProblems());
  problems("_Con_t_", d.SpcProblems());
  return out;
}

// Reads the restart entry `key` ("_Phi_t_", "_Phtdt_", "_Con_t_", "_Cntdt_") of a problem of d;
// gives the entry with its problem's index.
std::string ReadProblemRestart(FluidDomain& d, Input* in, const char* key, bool species) {
  // The number must name a problem of this domain: numbers below 1 and missing problems are refused.
  const int n = in->GetInt(key);
  PhiProblem* p = nullptr;
  if (n >= 1) {
    if (species) p = d.SpcProblems().free(n) ? nullptr : d.SpcProblems().get_at(n);
    else p = d.PhiProblems().free(n) ? nullptr : d.PhiProblems().get_at(n);
  }
  if (!p) OLVU_FATAL("Restart data error. Wrong vector ID for " << (species ? "Concentration" : "Phi") << ".\n");
  const bool current = strcasecmp(key, species ? "_Con_t_" : "_Phi_t_") == 0;
  ReaVec& v = current ? p->Phi_t() : p->Phtdt();
  const std::string entry = std::string(key) + " " + std::to_string(n);
  ReadRestartEntry(in, d.DomainName(), entry, v.length(), v, -1);
  // The step goes on from the restarted field unless a previous-step entry follows.
  if (current) p->Phtdt() = v;
  return entry;
}

// Reads the elevation of a free-surface set of d ("_Beta_t_" and the set's number); gives the entry.
std::string ReadElevation(FluidDomain& d, Input* in) {
  const int n = in->GetInt("_Beta_t_");
  bool exists = false;
  int f = 0;
  while (Mesh* m = d.giveNextFreeSMeshesMesh(f)) exists = exists || m->Num() == n;
  if (n < 1 || !exists) OLVU_FATAL("Restart data error. Wrong vector ID for Wave Elevation.\n");
  ReaVec& beta = d.Parts().Elevation(n);
  const std::string entry = "_Beta_t_ " + std::to_string(n);
  ReadRestartEntry(in, d.DomainName(), entry, beta.length(), beta, d.Solves(PTranspiration) ? 1 : -1);
  return entry;
}

// Reads the entry of the turbulence fields' extremes: each a size, finite and not negative.
void ReadExtremes(FluidDomain& d, Input* in, BlockRead& r) {
  ReaVec& e = r.extremes;
  ReadRestartEntry(in, d.DomainName(), kExtremesKey, FluidDomain::kTurbulenceExtremes, e, 1);
  for (unsigned i = 1; i <= e.length(); ++i)
    if (!std::isfinite(e(i)) || e(i) < 0)
      OLVU_FATAL("Restart data error. Wrong " << kExtremesKey << " entry: value " << i << " (" << e(i)
                                              << ") is no size of a field.\n");
}

// Reads the entry of the turbulence model that wrote the file: a flag, 0 or 1, for each model. A
// run under another model says so and its steady test waits for the model's fields too.
void ReadModel(FluidDomain& d, Input* in) {
  ReaVec m;
  const ReaVec now = d.TurbulenceModel();
  ReadRestartEntry(in, d.DomainName(), kModelKey, now.length(), m, 1);
  for (unsigned i = 1; i <= m.length(); ++i)
    if (m(i) != 0 && m(i) != 1)
      OLVU_FATAL("Restart data error. Wrong " << kModelKey << " entry: value " << i << " (" << m(i)
                                              << ") is no flag of a model.\n");
  if (!d.Solves(PTurbulence)) return;
  for (unsigned i = 1; i <= m.length(); ++i)
    if (m(i) != now(i)) {
      OLVU_NOTICE(d.DomainName() << ": Restart file written under another turbulence model than the data's: the "
                                 << "steady test waits for the model's fields as well as for the flow");
      d.SetTurbulenceModelChanged();
      return;
    }
}

// Reads the pseudo-step entry of an earlier program's file and leaves it, with a notice.
void SkipPseudoStep(FluidDomain& d, Input* in) {
  ReaVec t;
  ReadRestartEntry(in, d.DomainName(), kPseudoStepKey, 1, t, 1);
  OLVU_NOTICE(d.DomainName() << ": Restart entry " << kPseudoStepKey << " left unused: the pseudo-steps of a step "
                             << "come from the state it starts from");
}

// Reads the entry whose first word `word` names no field of the table: the extremes, the
// pseudo-step, a problem's field or a free surface's elevation. False when it is none of them.
bool ReadOtherEntry(FluidDomain& d, Input* in, const char* word, BlockRead& r) {
  if (strcasecmp(word, kExtremesKey) == 0) {
    ReadExtremes(d, in, r);
    r.Given(kExtremesKey);
    return true;
  }
  if (strcasecmp(word, kModelKey) == 0) {
    ReadModel(d, in);
    r.Given(kModelKey);
    return true;
  }
  if (strcasecmp(word, kPseudoStepKey) == 0) {
    SkipPseudoStep(d, in);
    return true;
  }
  const bool species = strcasecmp(word, "_Con_t_") == 0 || strcasecmp(word, "_Cntdt_") == 0;
  if (species || strcasecmp(word, "_Phi_t_") == 0 || strcasecmp(word, "_Phtdt_") == 0) {
    r.Given(ReadProblemRestart(d, in, word, species));
    return true;
  }
  if (strcasecmp(word, "_Beta_t_") != 0) return false;
  r.Given(ReadElevation(d, in));
  return true;
}

// The problem-wide number of domain node j, as messages name it.
int NodeNumber(FluidDomain& d, unsigned j) { return d.allNodes->get_at(d.ToGlobal()(j))->num[0]; }

// Reads the entry of field key k, its first word `word` (its "len" word glued to it when `glued`).
void ReadFieldEntry(FluidDomain& d, Input* in, const RestartKey& k, const char* word, bool glued, BlockRead& r) {
  // A vector the domain does not use is skipped (its entry comes from another problem); one it
  // uses must have its length.
  const std::string lenWord = glued ? std::string(word) : std::string("len");
  ReaVec& v = d.Var(k.id);
  const unsigned have = v.length();
  // The wall distance the mesh gives, which with the wall nodes' values gives the others'.
  if (k.id == WallDist && have && !r.meshDistance.length()) r.meshDistance = v;
  // The density the data give, which the file's replaces.
  ReaVec dataDensity;
  if (k.id == Dens && have) dataDensity = v;
  ReadRestartEntry(in, d.DomainName(), k.key, have, v, -1, lenWord.c_str());
  if (!have) OLVU_NOTICE(d.DomainName() << ": Restart entry " << k.key << " skipped: this problem has no such field");
  r.Given(k.key);
  r.tau = r.tau || (k.id == TauV && have);
  r.vorticity = r.vorticity || (k.id == Vorticity && have);
  // A distance or a wall-law factor is a finite number, not negative (the friction velocity is
  // the factor's root).
  if (k.written == Written::WallLaws)
    for (unsigned j = 1; j <= have; ++j)
      if (!(v(j) >= 0 && std::isfinite(v(j))))
        OLVU_FATAL("Restart data error. Wrong " << k.key << " entry: the value of node " << j << " (" << v(j)
                                                << (v(j) < 0 ? ") is negative.\n" : ") is not finite.\n"));
  // A density is a finite number above 0, and one the fluid of the data can reach: the density
  // follows the pressure by (1/c^2) dp, a few parts in ten thousand of the data's in the acoustic
  // tube and some per cent in any flow a slightly compressible law describes (the density halves
  // where the pressure over it falls by c^2 / 2). A thousand times the data's or a thousandth,
  // the file is not this fluid's or not whole; below the least density a set may have, 1e-14,
  // the run would refuse the material.
  if (k.id == Dens)
    for (unsigned j = 1; j <= have; ++j) {
      if (!(v(j) > 0 && std::isfinite(v(j))))
        OLVU_FATAL("Restart data error. Wrong " << k.key << " entry of " << d.DomainName() << ": the density of node "
                                                << NodeNumber(d, j) << " (" << v(j) << ") is no density.\n");
      const double given = dataDensity.length() == have ? dataDensity(j) : v(j);
      if (v(j) < 1e-14 || v(j) > kDensityReach * given || v(j) * kDensityReach < given)
        OLVU_FATAL("Restart data error. Wrong " << k.key << " entry of " << d.DomainName() << ": the density of node "
                                                << NodeNumber(d, j) << " (" << v(j) << ") is no density of this fluid: "
                                                << "its data give it " << given << " there, and its compressibility moves "
                                                << "it by a few per cent at most (the entry may lie between a thousandth "
                                                << "of that and a thousand times it, and not below 1e-14).\n");
    }
  // Without a pressure solve there is no pressure, and no imposed pressure to take it.
  if (k.id == Pres && have && d.PreviousPressure().length() == have)
    for (int j = 1; j <= d.numNodes; ++j)
      if (!d.Marked(FixPres, j)) d.PreviousPressure()(unsigned(j)) = v(unsigned(j));
}

// The largest stabilisation parameter a step gives: an element at rest takes half of theta dt
// (theta at most 1), a moving one at most half its extent over its speed, which is at least 1e-3
// of the problem's largest and so at least 1e-9 (below a largest speed of 1e-6 every element
// counts as at rest). The extent is bounded by the diagonal of the box holding the mesh where the
// step solved on it and where it ended. With an advection norm a step may keep the parameter of
// an earlier step of another increment: no bound then.
double LargestTau(FluidDomain& d) {
  if (d.AdvectionNorm() > 0) return INFINITY;
  const bool moved = d.Solves(PMeshDeform) && d.Var(MeshX0).length() == unsigned(d.numNodes) &&
                     d.Var(MeshX).length() == unsigned(d.numNodes);
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (unsigned j = 1; j <= unsigned(d.numNodes); ++j) {
    const Node& nd = *d.allNodes->get_at(d.ToGlobal()(j));
    for (int c = 0; c < 3; ++c) {
      const double x = nd(unsigned(c + 1)), end = moved ? x + d.Var(MeshX0 + c)(j) : x;
      const double start = moved ? end - d.Var(MeshX + c)(j) : x;
      lo[c] = std::min({lo[c], x, start, end});
      hi[c] = std::max({hi[c], x, start, end});
    }
  }
  double diagonal = 0;
  for (int c = 0; c < 3; ++c)
    if (hi[c] > lo[c]) diagonal += (hi[c] - lo[c]) * (hi[c] - lo[c]);
  return std::max(0.5 * Ref_Time_Increment, 5e8 * std::sqrt(diagonal));
}

// The restored stabilisation parameter: one that no data give (negative, not finite) ends the run;
// one beyond the largest a step of these data gives (with room for the rounding of the nodal
// averages) is not taken, with a notice: the first results show it as the set-up gives it.
void SettleTau(FluidDomain& d) {
  ReaVec& tau = d.Var(TauV);
  const double largest = LargestTau(d);
  for (unsigned j = 1; j <= tau.length(); ++j)
    if (!(tau(j) >= 0 && std::isfinite(tau(j))))
      OLVU_FATAL("Restart data error. Wrong _TauV_ entry of "
                 << d.DomainName() << ": the stabilisation parameter of node " << NodeNumber(d, j) << " ("
                 << tau(j) << ") lies outside those a step gives, 0 to " << largest << ".\n");
  for (unsigned j = 1; j <= tau.length(); ++j) {
    if (tau(j) <= largest * (1 + 1e-6)) continue;
    std::ostringstream where;
    where << "node " << NodeNumber(d, j) << ": " << tau(j) << ", beyond the largest a step gives, " << largest;
    RebuiltRestartNotice(d.DomainName(), "_TauV_", "dropped (the first results show it as the set-up gives it)",
                         where.str());
    tau = 0.0;
    return;
  }
}

// The turbulence fields' extremes the limits are set from: as a new run of the data sets them
// from its initial fields, as the run the file continues did; the file's, when it gave them,
// must be those, or the run says so.
void SettleExtremes(FluidDomain& d, const BlockRead& r) {
  if (!d.Solves(PTurbulence)) return;
  const ReaVec& e = r.setUpExtremes;
  for (unsigned i = 1; r.extremes.length() == e.length() && i <= e.length(); ++i) {
    if (std::fabs(r.extremes(i) - e(i)) <= 1e-12 * e(i)) continue;
    std::ostringstream where;
    where << "value " << i << ": " << r.extremes(i) << " in the file, " << e(i) << " from the data";
    RebuiltRestartNotice(d.DomainName(), kExtremesKey, "set as a new run of the data sets it", where.str());
    break;
  }
  d.TurbulenceExtremes() = e;
}

// Ends the run at a restored vorticity that no velocity gives (negative, not finite).
void CheckVorticityValues(FluidDomain& d) {
  const ReaVec& w = d.Var(Vorticity);
  for (unsigned j = 1; j <= w.length(); ++j)
    if (!(w(j) >= 0 && std::isfinite(w(j))))
      OLVU_FATAL("Restart data error. Wrong _Vort_ entry of " << d.DomainName() << ": the vorticity of node "
                                                              << NodeNumber(d, j) << " (" << w(j)
                                                              << ") is no size of a curl.\n");
}

// The restored vorticity: one further than kVorticityTolerance of the largest value from the
// vorticity the restored velocity gives is rebuilt from it, with a notice.
void SettleVorticity(FluidDomain& d) {
  ReaVec& w = d.Var(Vorticity);
  const unsigned n = w.length();
  if (!d.SystemMatrix(kGradX) || d.Var(VelX).length() != n) return;  // no velocity to build one from
  ReaVec rebuilt(n, 0.0);
  d.CalcVorticity(rebuilt);
  const double tolerance = kVorticityTolerance * (n ? rebuilt.max_abs() : 0.0);
  for (unsigned j = 1; j <= n; ++j) {
    if (std::fabs(w(j) - rebuilt(j)) <= tolerance) continue;
    std::ostringstream where;
    where << "node " << NodeNumber(d, j) << ": " << w(j) << " in the file, " << rebuilt(j) << " from the velocity";
    RebuiltRestartNotice(d.DomainName(), "_Vort_", "rebuilt from the restored velocity", where.str());
    w = rebuilt;
    return;
  }
}

}  // namespace

std::string RestartEntryName(Input* in, const char* owner, const std::string& entry) {
  return std::string("Restart file ") + in->FileName() + ", entry " + entry + " of " + owner;
}

int RestartEntryLength(Input* in, const char* owner, const std::string& entry, unsigned expected, const char* lenWord) {
  const int found = in->GetInt(lenWord);
  if (found >= 0 && (expected == 0 || unsigned(found) == expected)) return found;
  OLVU_FATAL(RestartEntryName(in, owner, entry)
             << ": Wrong data found in Restart file. Cannot restart.\n\t"
             << (expected ? std::to_string(expected) + " values" : std::string("a length of 0 or more"))
             << " expected, " << found << " found.\n");
}

int ReadRestartEntry(Input* in, const char* owner, const std::string& entry, unsigned expected, ReaVec& v, int mode,
                     const char* lenWord) {
  RestartEntryLength(in, owner, entry, expected, lenWord);
  const std::string head = RestartEntryName(in, owner, entry) + ": Wrong data found in Restart file. Cannot restart.";
  return in->GetAsciiReaVec(v, mode, lenWord, head.c_str());
}

void AbsentRestartNotice(const char* owner, const std::string& key, const char* instead, bool older) {
  OLVU_NOTICE(owner << ": Restart file holds no entry " << key << (older ? " (an older file): " : ": ") << instead);
}

void OlderRestartNotice(const char* owner, const char* key, const char* instead) {
  AbsentRestartNotice(owner, key, instead, true);
}

void RebuiltRestartNotice(const char* owner, const std::string& key, const char* done, const std::string& where) {
  OLVU_NOTICE(owner << ": Restart entry " << key << " " << done << ", as it disagrees with the data and the restored "
                    << "fields (" << where << "): the data changed since the file was written, or an older program "
                    << "wrote it");
}

ReaVec FluidDomain::TurbulenceModel() const {
  ReaVec m(unsigned(PBaldwin - PSmagorinsky + 1), 0.0);
  for (int f = PSmagorinsky; f <= PBaldwin; ++f)
    if (Solves(FluidFlag(f))) m(unsigned(f - PSmagorinsky + 1)) = 1;
  return m;
}

void FluidDomain::OutputRestart(std::ostream& out, const char* name) {
  out << name << ";\n";
  for (const RestartKey& k : RestartKeys) {
    if (!Writes(*this, k) || vars_[k.id].length() == 0) continue;
    out << "\t";
    vars_[k.id].WriteAscii(out, k.key, kDigits);
  }
  if (Solves(PTurbulence) && turbulenceExtremes_.length() == kTurbulenceExtremes) {
    out << "\t";
    turbulenceExtremes_.WriteAscii(out, kExtremesKey, kDigits);
  }
  if (Solves(PTurbulence)) {
    out << "\t";
    TurbulenceModel().WriteAscii(out, kModelKey, kDigits);
  }
  int i = 0;
  if (Solves(PTranspiration))
    while (Mesh* m = freeMeshes_.next(i)) {
      out << "\t_Beta_t_ " << m->Num() << "\t";
      parts_->Elevation(i).WriteAscii(out, "", kDigits);
    }
  // The problems' fields carry their index; the previous-step values are not written.
  auto write = [&](const char* key, PhiProblem& p) {
    if (p.Phi_t().length() == 0) return;
    out << "\t" << key << " " << p.Index() << "\t";
    p.Phi_t().WriteAscii(out, "", kDigits);
  };
  int k = 0;
  while (PhiProblem* p = phi_.next(k)) write("_Phi_t_", *p);
  k = 0;
  while (SpcProblem* p = species_.next(k)) write("_Con_t_", *p);
  parts_->WriteSetsRestart(out, kDigits);
  out << "End" << name << ";\n";
}

void FluidDomain::ReadRestart(Input* in, const char* name) {
  // The volume the pseudoconcentration keeps is that of the restored field.
  work_.positiveVolume = -1;
  work_.restored = true;
  in->ReadCard(name);
  in->ReadLine();
  const std::string end = std::string("End") + name;
  BlockRead r;
  r.missing = WrittenEntries(*this);
  // The fields are the set-up's still: the extremes a new run sets its limits from.
  if (Solves(PTurbulence)) r.setUpExtremes = TurbulenceExtremesOf(*this);
  while (!in->Exist(end.c_str())) {
    const char* word = in->FirstWord();
    bool glued = false;
    if (const RestartKey* k = KeyOf(word, glued)) ReadFieldEntry(*this, in, *k, word, glued, r);
    else if (!parts_->ReadSetsRestart(in, word) && !ReadOtherEntry(*this, in, word, r))
      OLVU_FATAL("FluidDomain::ReadRestart Command " << word << " unknown\n");
    in->ReadLine();
  }
  // A y+ wall node's restored distance stands on the restored wall-law factor and velocity, and on
  // a viscosity the file does not hold: the set-up's, unless it changes from step to step.
  const bool factors = !r.Lacks("_WFact_") && !r.Lacks("_VeltX_") && !r.Lacks("_VeltY_") &&
                       (Dimension_Olvu != 3 || !r.Lacks("_VeltZ_"));
  const bool exact = factors && !VariesInTime(DofType::Viscosity) && !VariesInTime(DofType::Density);
  for (const Missing& m : r.missing) AbsentRestartNotice(name_, m.key, m.instead, m.older);
  if (Solves(PTurbulence) && r.Lacks(kModelKey)) turbulenceModelChanged_ = true;
  // What the data and the restored fields determine, once all of these are read.
  SettleExtremes(*this, r);
  if (r.tau) SettleTau(*this);
  if (r.meshDistance.length()) parts_->RebuildWallDistance(r.meshDistance, exact);
  if (r.vorticity) CheckVorticityValues(*this);
  // A moving mesh's step built its vorticity on the mesh before the step's movement, which the
  // restart does not build again: there it is only a value no velocity gives that ends the run.
  if (r.vorticity && !Solves(PMeshDeform)) SettleVorticity(*this);
  // Without the entry the set-up builds the vorticity from the restored velocity.
  vorticityRestored_ = r.vorticity;
  // Two fluids' materials are those of the restored interface, which the restored pressure over
  // the density stands on.
  if (TwoFluids(*this)) TwoFluidMaterials(*this, true, false);
  parts_->FinishSetsRestart();
}
