// The solid temperature step at 10^6 nodes (1000 x 1000 triangle grid, anisotropic conductivity):
// forming its system matrix and right-hand side from the stored component matrices, beside one
// product of that system matrix with a vector on the same pattern.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "domain/soliddomain.h"
#include "foundation/declarations.h"
#include "input/input.h"
#include "mesh/mesh.h"
#include "mesh/node.h"
#include "solvers/sparsematrix.h"

namespace {

constexpr int kSide = 1000;  // nodes per side

// A solid-only data file of kSide x kSide nodes.
std::string WriteDataFile() {
  // The process id in the name keeps runs that happen at the same time from writing the same file.
  const std::string path = "/tmp/olvu_solid_bench_" + std::to_string(getpid()) + ".dat";
  std::ofstream f(path);
  // n is the count of cells per side, so the coordinates i / n run from 0 to 1.
  const int n = kSide - 1;
  // Node numbers are 1-based and row by row: (0,0) is 1, (999,0) is 1000 and (0,1) is 1001.
  auto id = [&](int i, int j) { return j * kSide + i + 1; };
  f << "Nodes;\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) f << id(i, j) << ' ' << double(i) / n << ' ' << double(j) / n << " 0\n";
  f << "SolidDefinition Solve_Temperature Integration_Scheme Backward_Euler;\nInitialDataFunctions;\n"
       "Function Temperature \"X*Y\" [Gt];\nEndInitialDataFunctions;\nElmSets;\n"
       "Set 1 Type Solid ElmType Triangle NNode 3 Name Plate;\nPhysicalPropertiesFunctions;\n"
       "Function SolidDensity \"7800\" [Kg/m3];\nFunction SpecificHeat \"460\" [J/Kg.Gt];\n"
       "Function ConductivityXX \"40\" [W/m.Gt];\nFunction ConductivityXY \"10\" [W/m.Gt];\n"
       "Function ConductivityYY \"20\" [W/m.Gt];\nEndPhysicalPropertiesFunctions;\nElements\n";
  // Each of the n x n cells adds two triangles, giving 2 x 999 x 999 = 1,996,002 elements.
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Both triangles of a cell use the diagonal from (i,j) to (i+1,j+1), and each lists its
      // corners counterclockwise.
      f << ++e << ' ' << id(i, j) << ' ' << id(i + 1, j) << ' ' << id(i + 1, j + 1) << '\n';
      f << ++e << ' ' << id(i, j) << ' ' << id(i + 1, j + 1) << ' ' << id(i, j + 1) << '\n';
    }
  f << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\nEndBoundary;\n";
  return path;
}

// The plate's domain, built once for all the cases.
struct Plate {
  Plex<Node> all{1000, "All the Nodes of the geometry"};
  std::unique_ptr<Input> in;
  std::unique_ptr<SolidDomain> solid;
  Plate() {
    const std::string path = WriteDataFile();
    in = std::make_unique<Input>(path.c_str());
    in->ReadCard("Nodes");
    ReadNodesFromAscii(in.get(), &all, 1.0, 3);
    // The map is sized to the node count before the solid domain is constructed with it.
    GlobalToSolid.resize(unsigned(all.count), 0);
    in->ReadCard("SolidDefinition");
    solid = std::make_unique<SolidDomain>(&all, in.get(), SolidToGlobal, GlobalToSolid, 2, 1);
    std::remove(path.c_str());
    // The initial temperature is read before the step starts.
    solid->ReadInitialConditions();
    Initial_Phase = 0;
    Run_Time_Increment = 1.0;
    solid->StartNewStep();
  }
};

// The function-local static builds the plate on first use and shares it between the benchmarks, so
// the build runs before any timed loop.
Plate& ThePlate() {
  static Plate p;
  return p;
}

void BM_SolidTemperature_Assembly(benchmark::State& s) {
  SolidDomain& d = *ThePlate().solid;
  for (auto _ : s) {
    d.AssembleTemperature(true);
    // DoNotOptimize on the first matrix value keeps the assembly from being removed as unused.
    benchmark::DoNotOptimize(d.SystemMatrix(kSolve)->val(0));
  }
  // The nonzero count is read after the loop from the last assembled matrix.
  s.counters["nnz"] = d.SystemMatrix(kSolve)->numnonzeros();
}

void BM_SolidTemperature_OneProduct(benchmark::State& s) {
  SolidDomain& d = *ThePlate().solid;
  ReaVec& x = d.Var(Temp);
  // y takes x's length so the product fills one value per temperature unknown.
  ReaVec y(x.length());
  for (auto _ : s) {
    d.SystemMatrix(kSolve)->mult(x.GivePointer(), y.GivePointer());
    benchmark::DoNotOptimize(y.GivePointer());
  }
}

BENCHMARK(BM_SolidTemperature_OneProduct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolidTemperature_Assembly)->Unit(benchmark::kMillisecond);

}  // namespace
