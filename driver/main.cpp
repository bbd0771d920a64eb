// The program entry: the command line, then one tool or one solve.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>

#include "coupling/coupling.h"
#include "driver/commandline.h"
#include "driver/problem.h"
#include "foundation/clock.h"
#include "foundation/error.h"
#include "foundation/threads.h"
#include "input/input.h"

namespace {

// The OpenMP runtime reads its wait policy once, as the program loads. Its default spins at
// every join for as long as a time slice: on a machine whose cores are busy with other work, the
// spinning threads take the cores from the one they wait for (four threads took 42 times the
// one-thread time of the 129 x 129 cavity, 1.3 times with the passive policy: README, Threads).
// Unless the user chose a policy,
// the program starts itself again with the passive one, whose threads sleep at the joins; a
// run on one thread never joins and is not started again.
void WaitPassivelyAtJoins(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT") || Threads() <= 1) return;
  if (setenv("OMP_WAIT_POLICY", "passive", 1) != 0) return;
  execv("/proc/self/exe", argv);
  unsetenv("OMP_WAIT_POLICY");  // not started again: the run goes on with the runtime's default
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0) WaitPassivelyAtJoins(argv);
  const CommandLine c = ParseCommandLine(argc, argv);
  const char* name = c.hasName ? c.name.c_str() : nullptr;
  MemoryControlOn(name);
  if (c.port != 0) {
    OLVU_NOTICE("Initialising Kelvarid coupling");
    char message[kCouplingMessageSize];
    const int port = int(c.port), timeout = int(std::min<long>(c.timeout, INT_MAX));
    if (InitCouplingLibrary(port, timeout, message) == -1) OLVU_FATAL(message << "\n");
  }
  if (c.hasTool) {
    if (name) {
      // The tool opens its data file first: a missing one leaves no timing table behind.
      Problem tool(name, c.tool.c_str());
      Clock root(name);
      tool.ExecuteTool(c.tool.c_str(), c.args);
    } else {
      Problem tool(name, c.tool.c_str());
      tool.ExecuteTool(c.tool.c_str(), c.args);
    }
  } else if (!name) {
    std::cerr << UsageLine(argc > 0 ? argv[0] : "olvu");
    return 1;
  } else {
    // The reader comes first: a missing data file leaves no timing table behind.
    // Destroyed in reverse: the problem, the timing section, then the reader.
    Input input(name);
    Clock root(name);
    Problem problem(&input, name);
  }
  MemoryControlOff();
  return 0;
}
