// A restart against the unbroken run: a data file run 2N steps at once, and N steps then
// "Restart" to 2N in another folder, with every file the two runs write after step N compared.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/driver/run_olvu.h"

namespace olvu_test {

/// What a restarted run gave against the unbroken one.
struct RestartComparison {
  std::string failed;         ///< what went wrong running (empty when all three runs ended well)
  double largest = 0;         ///< largest difference of a value over the largest |value| of its block,
                              ///< table column or restart entry
  std::string where;          ///< what the largest difference was in
  int compared = 0;           ///< result blocks, table lines and restart entries compared
  std::string restartTime;    ///< time of step N in the unbroken run's result blocks
  std::string firstTime;      ///< time of the restarted run's first result block
  bool earlierBlocks = false; ///< the restarted run wrote a block before the time of step N
  std::string notices;        ///< the notices and warnings of a continuation (CompareContinuations)
  std::string res;            ///< its result file
};

namespace restart_detail {

/// One result block: name, label, time text and node values.
struct Block {
  std::string name, label, time;
  std::vector<std::vector<double>> values;
};

inline std::vector<Block> Blocks(const std::string& res) {
  std::vector<Block> out;
  std::istringstream in(res);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Result \"", 0) != 0) continue;
    Block b;
    std::istringstream head(line.substr(7));
    head >> std::quoted(b.name) >> std::quoted(b.label) >> b.time;
    while (std::getline(in, line) && line != "Values") {
    }
    while (std::getline(in, line) && line != "End Values") {
      std::istringstream v(line);
      int node;
      v >> node;
      b.values.emplace_back();
      for (double x; v >> x;) b.values.back().push_back(x);
    }
    out.push_back(std::move(b));
  }
  return out;
}

/// The fields of a table line split at tabs, commas, semicolons and blanks.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::string f;
  for (char c : line + " ") {
    if (c == '\t' || c == ',' || c == ';' || c == ' ') {
      if (!f.empty()) out.push_back(f);
      f.clear();
    } else {
      f += c;
    }
  }
  return out;
}

inline bool Number(const std::string& s, double& x) {
  char* end = nullptr;
  x = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && end != s.c_str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

/// The entries of a restart file: key (with its index) -> values.
inline std::map<std::string, std::vector<double>> Entries(const std::string& rst) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(rst);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("len = ");
    if (at == std::string::npos) continue;
    std::string key = line.substr(0, at);
    key.erase(std::remove(key.begin(), key.end(), '\t'), key.end());
    const int n = std::stoi(line.substr(at + 6));
    std::vector<double>& v = out[key];
    for (double x; int(v.size()) < n && in >> x;) v.push_back(x);
  }
  return out;
}

}  // namespace restart_detail

namespace restart_detail {

/// The differences of one run's outputs from another's, each over the largest |value| of its
/// block, table column or restart entry, noted into a RestartComparison.
class Differences {
 public:
  explicit Differences(RestartComparison& r) : r_(r) {}

  /// Notes a difference `diff` over `scale` (itself when scale is 0) found in `where`.
  void Note(double diff, double scale, const std::string& where) {
    const double d = scale > 0 ? diff / scale : diff;
    if (!(d <= r_.largest)) r_.largest = d, r_.where = where;  // a NaN is the largest of all
  }
  /// Two blocks of node values.
  void Values(const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y,
              const std::string& where) {
    double scale = 0, diff = 0;
    for (const auto& row : x)
      for (double v : row) scale = std::max(scale, std::fabs(v));
    if (x.size() != y.size()) return Note(INFINITY, 1, where + " (other node count)");
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].size() != y[i].size()) return Note(INFINITY, 1, where + " (other component count)");
      for (std::size_t k = 0; k < x[i].size(); ++k) diff = std::max(diff, std::fabs(x[i][k] - y[i][k]));
    }
    Note(diff, scale, where);
    ++r_.compared;
  }
  /// The force and movement tables, the last n lines of a's (all of them when n is 0) against
  /// b's, column by column, and the sink-and-trim tables whole, line by line.
  void Tables(const Folder& a, const Folder& b, int n) {
    for (const char* ext : {"c.dat.for", "c.dat.mov", "c.dat.sat"}) {
      const bool sat = std::string(ext) == "c.dat.sat";
      std::vector<std::string> x = Lines(a.read(ext)), y = Lines(b.read(ext));
      if (!sat && n > 0 && x.size() >= std::size_t(n)) x.erase(x.begin(), x.end() - n);
      if (x.size() != y.size()) {
        const std::string counts = std::to_string(y.size()) + " lines, not " + std::to_string(x.size());
        Note(INFINITY, 1, std::string(ext) + " (" + counts + ")");
        continue;
      }
      Table(x, y, ext, sat);
    }
  }
  /// Two restart files: the frame, and every entry to its last digit.
  void RestartFiles(const std::string& ra, const std::string& rr) {
    if (RstFrame(ra) != RstFrame(rr)) Note(INFINITY, 1, "restart frame");
    const auto ea = Entries(ra), er = Entries(rr);
    for (const auto& [key, v] : ea) {
      const auto at = er.find(key);
      if (at == er.end()) Note(INFINITY, 1, "restart entry " + key + " (missing)");
      else Values({v}, {at->second}, "restart entry " + key);
    }
    if (ea.size() != er.size()) Note(INFINITY, 1, "restart entries (other count)");
  }

 private:
  // The lines x of table `ext` against y; a value's scale is the largest of its column, or of its
  // line in the sink-and-trim table (`sat`), whose lines are of different kinds.
  void Table(const std::vector<std::string>& x, const std::vector<std::string>& y, const std::string& ext, bool sat) {
    std::vector<double> scale;
    for (const std::string& l : x) {
      const std::vector<std::string> f = Fields(l);
      if (scale.size() < f.size()) scale.resize(f.size(), 0.0);
      for (std::size_t k = 0; k < f.size(); ++k) {
        double v;
        if (Number(f[k], v)) scale[k] = std::max(scale[k], std::fabs(v));
      }
    }
    auto lineScale = [](const std::vector<std::string>& f) {
      double m = 0, v;
      for (const std::string& w : f)
        if (Number(w, v)) m = std::max(m, std::fabs(v));
      return m;
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
      const std::vector<std::string> f = Fields(x[i]), g = Fields(y[i]);
      const std::string where = ext + " line " + std::to_string(i + 1);
      if (f.size() != g.size()) {
        Note(INFINITY, 1, where + " (other fields)");
        continue;
      }
      for (std::size_t k = 0; k < f.size(); ++k) {
        double u, v;
        if (Number(f[k], u) && Number(g[k], v)) Note(std::fabs(u - v), sat ? lineScale(f) : scale[k], where);
        else if (f[k] != g[k]) Note(INFINITY, 1, where + " (" + g[k] + " for " + f[k] + ")");
      }
      ++r_.compared;
    }
  }

  RestartComparison& r_;
};

/// `data` with its steps and output step set for a run of `steps` steps, output every `every`.
inline std::string WithSteps(const std::string& data, int steps, int every) {
  const std::string t =
      std::regex_replace(data, std::regex("OutPut_Step +[0-9]+"), "OutPut_Step " + std::to_string(every));
  return std::regex_replace(t, std::regex("Number_of_Steps +[0-9]+"), "Number_of_Steps " + std::to_string(steps));
}

/// `data` with "Restart" on its general-data card.
inline std::string Restarting(const std::string& data) { return Replace(data, "GeneralData ", "GeneralData Restart "); }

/// Writes `text` as c.dat in dir and runs it (with -3D when `threeD`) unless an earlier run of r
/// failed; a run that fails records `what`, its .err and its standard error in r.failed.
inline void RunInto(RestartComparison& r, const Folder& dir, const std::string& text, bool threeD, const char* what) {
  dir.write("c.dat", text);
  if (!r.failed.empty()) return;
  std::vector<std::string> args{"-name", "c.dat"};
  if (threeD) args.push_back("-3D");
  const Outcome o = dir.olvu(args);
  if (o.status != 0) r.failed = std::string(what) + ": " + dir.read("c.dat.err") + o.err;
}

}  // namespace restart_detail

/// Runs `data` (a data file of 2N steps whose general-data card starts "GeneralData" and holds
/// "Number_of_Steps 2N") at once, and for N steps then again with "Restart" to 2N, in folders of
/// their own, with output every N steps. `tamper`, when given, changes the N-step run's restart
/// file before the restart reads it. Compares every block of the restarted run's first output with
/// the unbroken run's at step N, every result block after step N, every line of the
/// force and movement tables after step N, the sink-and-trim table and every entry of the restart
/// files of step 2N.
inline RestartComparison CompareRestart(const std::string& data, int n, bool threeD,
                                        const std::function<std::string(const std::string&)>& tamper = {}) {
  using namespace restart_detail;
  RestartComparison r;
  const std::string whole = WithSteps(data, 2 * n, n);
  Folder a, b;
  auto run = [&](const Folder& dir, const std::string& text, const char* what) { RunInto(r, dir, text, threeD, what); };
  run(a, whole, "unbroken run");
  run(b, WithSteps(data, n, n), "first half");
  if (tamper) b.write("c.dat.rst", tamper(b.read("c.dat.rst")));
  run(b, Restarting(whole), "restarted run");
  if (!r.failed.empty()) return r;
  Differences diff(r);

  // Result blocks: the unbroken run's times are 0, step N and step 2N.
  const std::vector<Block> wb = Blocks(a.read("c.dat.res")), rb = Blocks(b.read("c.dat.res"));
  std::vector<std::string> times;
  for (const Block& k : wb)
    if (std::find(times.begin(), times.end(), k.time) == times.end()) times.push_back(k.time);
  if (times.size() != 3) {
    r.failed = "the unbroken run wrote blocks at " + std::to_string(times.size()) + " times, not 3";
    return r;
  }
  r.restartTime = times[1];
  r.firstTime = rb.empty() ? "" : rb.front().time;
  // Blocks of one name and label at one time (the density and the compressibility are both
  // "DENSITY") pair in the order they are written.
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<const Block*>> later;
  std::map<std::pair<std::string, std::string>, std::vector<const Block*>> restored;  // the first output
  std::set<std::pair<std::string, std::string>> initial;  // the unbroken run's first output
  for (const Block& k : rb) {
    if (std::stod(k.time) < std::stod(times[1])) r.earlierBlocks = true;
    if (k.time == times[2]) later[{k.name, k.label, k.time}].push_back(&k);
    if (k.time == r.firstTime) restored[{k.name, k.label}].push_back(&k);
  }
  for (const Block& k : wb)
    if (k.time == times[0]) initial.insert({k.name, k.label});
  for (const Block& k : wb) {
    const std::string where = "block " + k.name + " at " + k.time;
    if (k.time == times[1]) {
      // Every block of the restarted run's first output is the restored state of step N.
      auto& at = restored[{k.name, k.label}];
      if (at.empty() || at.front()->time != k.time) diff.Note(INFINITY, 1, where + " (no restored block)");
      else diff.Values(k.values, at.front()->values, where + " (restored)"), at.erase(at.begin());
      continue;
    }
    if (k.time != times[2]) continue;
    auto& at = later[{k.name, k.label, k.time}];
    if (at.empty()) {
      diff.Note(INFINITY, 1, where + " (missing after the restart)");
      continue;
    }
    diff.Values(k.values, at.front()->values, where);
    at.erase(at.begin());
  }
  // What else the first output holds is the initial data, as the unbroken run's first output.
  for (const auto& [key, blocks] : restored)
    for (const Block* block : blocks)
      if (!initial.count(key)) diff.Note(INFINITY, 1, "block " + block->name + " only in the restarted run's first output");
  for (const auto& [key, blocks] : later)
    for (const Block* block : blocks) diff.Note(INFINITY, 1, "block " + block->name + " only after the restart");
  // Tables: the lines of the steps after N; the restart files of step 2N.
  diff.Tables(a, b, n);
  diff.RestartFiles(a.read("c.dat.rst"), b.read("c.dat.rst"));
  return r;
}

/// A restart file changed, or left as it is (an empty function).
using RestartEdit = std::function<std::string(const std::string&)>;

/// Two continuations of the N-step run of `data` (as CompareRestart takes it) to step 2N: one
/// with the data `first` from the restart file the run wrote as `firstEdit` leaves it, the other
/// with the data `second` from the file as `secondEdit` leaves it. Compares the result blocks of
/// their last output, their force, movement and sink-and-trim tables and their last restart
/// files; `notices` and `res` are the first continuation's.
inline RestartComparison CompareContinuations(const std::string& data, const std::string& first,
                                              const std::string& second, int n, bool threeD,
                                              const RestartEdit& firstEdit, const RestartEdit& secondEdit) {
  using namespace restart_detail;
  RestartComparison r;
  Folder a, b;
  auto run = [&](const Folder& dir, const std::string& text, const char* what) { RunInto(r, dir, text, threeD, what); };
  run(a, WithSteps(data, n, n), "first half");
  const std::string written = a.read("c.dat.rst");
  if (firstEdit) a.write("c.dat.rst", firstEdit(written));
  b.write("c.dat.rst", secondEdit ? secondEdit(written) : written);
  run(a, Restarting(WithSteps(first, 2 * n, n)), "continuation");
  run(b, Restarting(WithSteps(second, 2 * n, n)), "continuation from the edited file");
  if (!r.failed.empty()) return r;
  r.notices = a.read("c.dat.war");
  r.res = a.read("c.dat.res");
  Differences diff(r);
  const std::vector<Block> x = Blocks(r.res), y = Blocks(b.read("c.dat.res"));
  std::map<std::pair<std::string, std::string>, const Block*> last;
  for (const Block& k : y)
    if (k.time == y.back().time) last[{k.name, k.label}] = &k;
  for (const Block& k : x) {
    if (k.time != x.back().time) continue;
    const auto at = last.find({k.name, k.label});
    if (at == last.end() || at->second->time != k.time) diff.Note(INFINITY, 1, "block " + k.name + " (missing)");
    else diff.Values(k.values, at->second->values, "block " + k.name + " at " + k.time), last.erase(at);
  }
  for (const auto& [key, block] : last) diff.Note(INFINITY, 1, "block " + block->name + " only from the edited file");
  diff.Tables(a, b, 0);
  diff.RestartFiles(a.read("c.dat.rst"), b.read("c.dat.rst"));
  return r;
}

}  // namespace olvu_test
