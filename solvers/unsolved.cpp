#include "solvers/unsolved.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "foundation/error.h"

namespace {

// A system left unsolved in the current step.
struct Unsolved {
  std::string name;         // the setting's name and the system's, as "Not Solved" gives them
  int maxIter = 0;          // the setting's iteration limit
  int count = 0;            // solves of the step it stopped unsolved
  double largest = 0;       // the largest residual ratio they stopped at
  bool saidAtOnce = false;  // the run's first, warned of when it happened
};

std::vector<Unsolved> stepNotes;
bool firstSaid = false;

}  // namespace

void NoteUnsolved(const std::string& name, const char* what, int maxIter, double tol, double ratio) {
  const std::string system = name + " " + what;
  auto known = std::find_if(stepNotes.begin(), stepNotes.end(), [&](const Unsolved& u) { return u.name == system; });
  if (known == stepNotes.end()) known = stepNotes.insert(stepNotes.end(), {system, maxIter, 0, 0, false});
  ++known->count;
  known->largest = std::max(known->largest, ratio);
  if (firstSaid) return;
  // The run's first says at once what to do; the rest wait for the count at their step's end.
  firstSaid = known->saidAtOnce = true;
  std::ostringstream text;
  text << "Not Solved " << system << " after " << maxIter << " Iterations. Norm = " << ratio
       << "\n\tThe solver stopped at its Max_Iter with the residual above its Tolerance (" << tol
       << " of |b|; Norm is the residual's): raise Max_Iter, loosen a Tolerance the solver cannot reach, or choose "
          "another Solver or Preconditioner on its \"NonSymmetric\" or \"Symmetric\" card. Later solves left "
          "unsolved are said once per step and system, with their count.";
  OLVU_WARNING(0, text.str());
}

void EndUnsolvedStep(int step, double time) {
  for (const Unsolved& u : stepNotes) {
    if (u.count == 1 && u.saidAtOnce) continue;
    std::ostringstream text;
    text << "STEP = " << step << ", TIME = " << time << ": Not Solved " << u.name;
    if (u.count > 1) text << " in " << u.count << " solves of the step, each";
    text << " after " << u.maxIter << " Iterations. " << (u.count > 1 ? "Largest " : "") << "Norm = " << u.largest;
    OLVU_WARNING(0, text.str());
  }
  stepNotes.clear();
}
