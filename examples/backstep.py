#!/usr/bin/env python3
"""Writes the data file of the flow over a backward-facing step (examples/backstep).

The standard steady benchmark (Gartling, 1990): a channel of height H = 1 and length 30 H whose
lower half is blocked at the inlet by the step, expansion ratio 2. The inflow fills the upper half,
0 <= y <= 0.5 at x = 0, with the parabola u = 24 y (0.5 - y) (mean speed 1, 1.5 on its axis); the
step's face below it and both long walls hold the fluid still; the outlet at x = 30 is free, its
pressure 0. Density 1, viscosity 1/RE: Re = U H / nu on the mean inflow speed and the outlet's
height (800 by default). The flow separates at the step's edge and reattaches on the lower wall,
at 6.10 H at Re 800 (the benchmark); a second eddy lies on the upper wall.

Mesh: NX x NY cells of two three-node triangles over the 30 x 1 channel, (NX + 1) (NY + 1) nodes.

    python3 examples/backstep.py > backstep                  (300 x 20 cells, 3 steps of 1e6 s)
    python3 PATH/examples/backstep.py NX NY DT ITERATIONS STEPS [RE] > backstep

DT the time increment in seconds, ITERATIONS the "Max_Iterations" of a step, STEPS the number of
steps; the run stops at its steady state ("SteadyNorm" 1e-5) when it comes first. Figures:
python3 PATH/examples/report.py backstep, in the folder where the run wrote its files, prints x_r:
where the velocity along the lower wall, on the first row of nodes above it, turns downstream.
"""
import sys

LENGTH, HEIGHT = 30.0, 1.0

DEFAULT = dict(nx=300, ny=20, dt="1e6", iterations=1000, steps=3, re=800.0)


def comment(p):
    """The data file's comment."""
    lines = [
        "! Flow over a backward-facing step, Re %g (at 800 the benchmark of Gartling, 1990): a channel of" % p["re"],
        "! height 1 and length 30, the lower half of its inlet blocked by the step; parabolic inflow",
        "! u = 24 y (0.5 - y) on 0 <= y <= 0.5 (mean 1), no slip on the walls and the step's face,",
        "! outlet pressure 0. Mesh: %d x %d cells of two three-node triangles, %d nodes, written by"
        % (p["nx"], p["ny"], (p["nx"] + 1) * (p["ny"] + 1)),
        "!   python3 examples/backstep.py %d %d %s %d %d %g" % (p["nx"], p["ny"], p["dt"], p["iterations"], p["steps"],
                                                              p["re"]),
    ]
    if (p["nx"], p["ny"], p["dt"], p["re"]) == (DEFAULT["nx"], DEFAULT["ny"], DEFAULT["dt"], DEFAULT["re"]):
        lines += [
            "! Steps of 1e6 s, far longer than the 20 s the flow takes to cross the channel, give its steady",
            "! flow: their iterations go on in pseudo-steps as short as each element needs, 689 in the first",
            "! step, 54 in the second and 1 in the third, which changes the flow no more (\"Steady State",
            "! Found.\"). The reattachment lies at x_r = 5.90 H, 0.1% short of the 5.90 H that steps of 0.5 s",
            "! reach (with every tolerance and \"SteadyNorm\" 1e-6), 3.3% short of the benchmark.",
        ]
    lines += [
        "! Figures:  python3 PATH/examples/report.py backstep prints x_r, where the flow reattaches to the",
        "! lower wall, against the benchmark's 6.10; its band:",
        "!   x_r within 6% of the benchmark's 6.10",
    ]
    return lines


def main(argv):
    p = dict(DEFAULT)
    if len(argv) not in (1, 6, 7):
        sys.exit(__doc__)
    if len(argv) > 1:
        try:
            p = dict(nx=int(argv[1]), ny=int(argv[2]), dt=argv[3], iterations=int(argv[4]), steps=int(argv[5]),
                     re=float(argv[6]) if len(argv) == 7 else DEFAULT["re"])
            float(p["dt"])
        except ValueError:
            sys.exit(__doc__)
    nx, ny = p["nx"], p["ny"]
    if nx < 2 or ny < 2 or ny % 2 or p["iterations"] < 1 or p["steps"] < 1 or not float(p["dt"]) > 0 \
            or not p["re"] > 0:
        sys.exit("backstep.py: the cells must be at least 2 (an even number across), ITERATIONS, STEPS, DT and "
                 "RE above 0")
    n = nx + 1
    out = ["OLVU_2D;"] + comment(p)
    out += ["ProblemDefinition;",
            "GeneralData Number_of_Steps %d Time_Increment \"%s\" [s] OutPut_Step %d Max_Iterations %d;"
            % (p["steps"], p["dt"], p["steps"], p["iterations"]),
            "! The benchmark has no gravity, hence the warning \"Null gravity vector found. Is it correct?\"; the",
            "! pressure origin spares the warning of a missing one. The walls are node conditions, not body",
            "! sets, hence the note \"FluidBoundaries not defined. Is this right?\".",
            "PhysicalData Gravity 0 0 0 [m/s2] Pres_Origin 30 0.5 0 [m];",
            "Nodes;"]
    # Node (i, j) at x = 30 i / nx, y = -0.5 + j / ny.
    out += ["%d %.17g %.17g 0" % (1 + i + n * j, LENGTH * i / nx, -0.5 + HEIGHT * j / ny)
            for j in range(ny + 1) for i in range(n)]
    out += ["FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler SteadyNorm 1e-5;",
            "InitialDataFunctions;",
            "",
            "EndInitialDataFunctions;",
            "NonSymmetric Momentum Max_Iter 300 Tolerance 1e-8 Solver GMRes Kdim 30 Preconditioner ILU;",
            "Symmetric Pressure Max_Iter 500 Tolerance 1e-8 Solver ConjugateGradient Preconditioner IC;",
            "ElmSets;",
            "Set 1 Type Fluid ElmType Triangle NNode 3 Name F;",
            "PhysicalPropertiesFunctions;",
            "Function Density \"1\" [Kg/m3];",
            "Function Viscosity \"%.17g\" [Kg/m.s];" % (1 / p["re"]),
            "EndPhysicalPropertiesFunctions;",
            "Elements"]
    e = 0
    for j in range(ny):
        for i in range(nx):
            a = 1 + i + n * j
            out += ["%d %d %d %d" % (e + 1, a, a + 1, a + 1 + n), "%d %d %d %d" % (e + 2, a, a + 1 + n, a + n)]
            e += 2
    out += ["End Elements", "EndElmSets;", "Boundary;", "BoundaryUnits Length [m] Time [s] Mass [Kg];"]
    for j in range(ny + 1):
        y = -0.5 + HEIGHT * j / ny
        for i in range(n):
            node = 1 + i + n * j
            if j in (0, ny) or (i == 0 and y <= 0):
                out.append("Node %d Velc 0 0 0;" % node)
            elif i == 0:
                out.append("Node %d Velc %.17g 0 0;" % (node, 24 * y * (0.5 - y)))
            elif i == nx:
                out.append("Node %d Pres 0;" % node)
    out += ["EndBoundary;",
            "TotalDefinition;",
            "ToleranceData VelConvergenceNorm 1e-5 PreConvergenceNorm 1e-5;",
            "ElmSets;",
            "EndElmSets;",
            "EndProblem;"]
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
