#!/usr/bin/env python3
"""Writes the data file of the collapsing water column (examples/dam_break) on a mesh of any size.
A square column of water, a = 1 m, stands at the back of a closed box 4 a long and 1.5 a high full
of air (density 1000 and 1; viscosity 0.001 and 1.5e-5), on CELLS x CELLS cells of two three-node
triangles per column width, the diagonals of neighbouring cells crossed. The time increment is
0.05 / CELLS s, the run 0.6 s long (T = t sqrt(2 g / a) = 2.66), results every 0.01 s.
    python3 examples/dam_break.py > examples/dam_break      (the example: 10 cells)
    python3 PATH/examples/dam_break.py 40 > dam_break40      (40 cells per column width)
Other sizes have a short comment of their own; `report.py` judges every size alike.
"""
import sys

EXAMPLE = [
    "! Collapse of a square column of water (the dam break) against Martin & Moyce's measurements.",
    "! A column of water a = 1 m wide and high (density 1000, viscosity 0.001) stands at the back of",
    "! a closed box 4 a long and 1.5 a high, the rest of which holds air (density 1, viscosity",
    "! 1.5e-5); at t = 0 it is let go. The walls are slip walls. \"Solve_Pseudoconcentration\" tells",
    "! the fluids apart: the pseudoconcentration, positive in the water, starts as the distance to the",
    "! column's surface (the initial function \"Pseudoconcentration\"); the flow carries it every step,",
    "! the reinitialisation keeps it a distance and the water's area what it was, and the density and",
    "! viscosity functions of \"Ps\" follow it.",
    "! Mesh: 41 x 16 nodes, 1200 three-node triangles (10 cells per column width).",
    "! Run:  olvu -name dam_break",
    "! Measured on this file: the front (the farthest point of the bottom that the water wets) at",
    "! x / a = 1.76, 2.47, 2.87 and 3.21 at T = t sqrt(2 g / a) = 1.19, 1.83, 2.20 and 2.51, where",
    "! Martin & Moyce measured 1.44, 2.11, 2.56 and 3.00; the water's area within 0.11% of the",
    "! column's over the run. The computed front leads the measured one by about 0.3 a from the",
    "! start on every mesh (the computed column is let go at once), and the lead shrinks as the",
    "! front runs; on this coarse mesh the thin tongue of water runs ahead a little more: 40 cells",
    "! per column width bring the lead down to 0.07 a at T = 2.51 (the README gives the meshes).",
    "! Figures:  python3 PATH/examples/report.py dam_break, in the folder where the run wrote its files,",
    "! prints the front at Martin & Moyce's times (interpolated between the results every 0.01 s) and",
    "! the water's area furthest from the start's; their bands:",
]
BANDS = [
    "!   front_119 within 0.4 of Martin & Moyce's x / a at T = 1.19",
    "!   front_183 within 0.4 of Martin & Moyce's x / a at T = 1.83",
    "!   front_220 within 0.4 of Martin & Moyce's x / a at T = 2.20",
    "!   front_251 within 0.4 of Martin & Moyce's x / a at T = 2.51",
    "!   water_area within 1% of the column's area",
]
NOTES = [
    "! dam_break.war holds, besides the step lines, these notes, all expected here:",
    "!  - \"FluidBoundaries not defined\": the walls are velocity conditions, no body sets are needed;",
    "!  - \"Pressure not fixed in any point\": the box is closed, the air's pressure at the box's top",
    "!    corner is 0;",
    "!  - \"Null velocity found everywhere\": the column starts at rest;",
    "!  - \"Giving a reference for the total pressure is recommended\": a pseudoconcentration problem",
    "!    takes none from the data (\"Pres_Origin\"); the highest corner is taken.",
]
GENERAL = [
    "ProblemDefinition;",
    "! One nonlinear iteration per step: the fractional step of momentum, pressure and projection.",
]


def other(cells):
    """The comment of a mesh other than the example's."""
    return [
        "! Collapse of a square column of water: the data of examples/dam_break (its comment tells the",
        "! cards) with %d cells per column width, %d x %d nodes, written by" % (cells, 4 * cells + 1, 3 * cells // 2 + 1),
        "!   python3 examples/dam_break.py %d" % cells,
        "! Run:  olvu -name NAME. Figures:  python3 PATH/examples/report.py dam_break, in the folder",
        "! where the run wrote its files; the bands of the example:",
    ] + BANDS


def main(argv):
    if len(argv) > 2:
        sys.exit(__doc__)
    try:
        cells = int(argv[1]) if len(argv) > 1 else 10
    except ValueError:
        sys.exit(__doc__)
    if cells < 2 or cells % 2:
        sys.exit("dam_break.py: the cells must be an even number from 2")
    nx, ny = 4 * cells, 3 * cells // 2
    example = cells == 10
    out = ["OLVU_2D;"]
    out += EXAMPLE + BANDS + NOTES if example else other(cells)
    out += GENERAL
    out += ["GeneralData Number_of_Steps %d Time_Increment \"%.10g\" [s] OutPut_Step %d Max_Iterations 1;"
            % (12 * cells, 0.05 / cells, cells // 5 if cells % 5 == 0 else 1),
            "PhysicalData Gravity 0 -9.81 0 [m/s2];",
            "WriteResultsData Velocity Pressure Pseudoconc;",
            "Nodes;"]

    def node(i, j):
        return 1 + i + (nx + 1) * j

    out += ["%d %.17g %.17g 0" % (node(i, j), i / cells, j / cells) for j in range(ny + 1) for i in range(nx + 1)]
    out += ["FluidDefinition Solve_NavierStokes Solve_Pseudoconcentration Integration_Scheme Backward_Euler;",
            "! The distance to the column's surface (the right side x = 1 and the top y = 1), positive inside.",
            "InitialDataFunctions;",
            "Function Pseudoconcentration \"if ((X > 1) * (Y > 1)) then -sqrt((X-1)^2+(Y-1)^2) elif (X > 1) then"
            " 1-X elif (Y > 1) then 1-Y elif (1-X < 1-Y) then 1-X else 1-Y endif\";",
            "EndInitialDataFunctions;",
            "ElmSets;",
            "Set 1 Type Fluid ElmType Triangle NNode 3 Name Tank;",
            "PhysicalPropertiesFunctions;",
            "Function Density \"if (Ps > 0) then 1000.0 else 1.0 endif\" [Kg/m3];",
            "Function Viscosity \"if (Ps > 0) then 0.001 else 1.5e-05 endif\" [Kg/m.s];",
            "EndPhysicalPropertiesFunctions;",
            "Elements"]
    e = 0
    for j in range(ny):
        for i in range(nx):
            a, b, c, d = node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)
            cut = [(a, b, c), (a, c, d)] if (i + j) % 2 == 0 else [(a, b, d), (b, c, d)]
            for t in cut:
                e += 1
                out.append("%d %d %d %d" % (e, *t))
    out += ["End Elements", "EndElmSets;", "Boundary;", "BoundaryUnits Length [m] Time [s] Mass [Kg];"]
    # Slip walls: the velocity normal to each wall is 0, both at the corners.
    for j in range(ny + 1):
        for i in range(nx + 1):
            fx, fy = i in (0, nx), j in (0, ny)
            if fx or fy:
                out.append("Node %d Velc 0.0 0.0 0.0 Fix %d %d 1;" % (node(i, j), fx, fy))
    out += ["EndBoundary;",
            "TotalDefinition;",
            "ToleranceData VelConvergenceNorm 1e-4 PreConvergenceNorm 1e-4 TemConvergenceNorm 1e-4;",
            "ElmSets;",
            "EndElmSets;",
            "EndProblem;"]
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
