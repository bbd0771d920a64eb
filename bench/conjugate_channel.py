#!/usr/bin/env python3
"""Writes the data file of a heated conjugate channel to standard output.

A plane channel 0 <= x <= L, 0 <= y <= 1 of still-profile flow u = 6 y (1 - y) (mean 1; the
velocity is given, only the temperature is solved) enters at T = 0; below it a solid wall
-t <= y <= 0 of conductivity KS takes a heat flux of 1 through its lower face and gives it to the
fluid through a contact of conductance H along y = 0. Triangles, NX cells along, NYF across the
fluid and NYS across the solid; one step of 1e10 s (the steady state); the fluid's temperature
solver GMRES(50) with ILU at 1e-13.

    python3 bench/conjugate_channel.py NX NYF NYS KS H [L] > channel.dat
    olvu -name channel.dat
"""
import sys


def channel(nx, nyf, nys, ks, h, length=30.0, thick=0.25, k=0.05):
    ny = nyf + nys

    def node(i, j):  # column by column, from the solid's lower face up
        return i * (ny + 1) + j + 1

    def y(j):
        return -thick + thick * j / nys if j <= nys else (j - nys) / nyf

    out = ['OLVU_2D;\nProblemDefinition;\nGeneralData Number_of_Steps 1 Time_Increment "1e10" [s] OutPut_Step 1 '
           'Max_Iterations 300;\nPhysicalData Gravity 0 -9.81 0 [m/s2];\nWriteResultsData Temperature;\nNodes;\n']
    out += ['%d %.15g %.15g 0\n' % (node(i, j), length * i / nx, y(j)) for i in range(nx + 1) for j in range(ny + 1)]

    def elements(j0, j1):
        lines, e = ['Elements\n'], 0
        for i in range(nx):
            for j in range(j0, j1):
                a, b, c, d = node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)
                lines += ['%d %d %d %d\n' % (e + 1, a, b, c), '%d %d %d %d\n' % (e + 2, a, c, d)]
                e += 2
        return ''.join(lines) + 'End Elements\n'

    cards = 'Symmetric Diff Max_Iter 5000 Tolerance 1e-13 Solver GMRes Kdim 50 Preconditioner ILU;\n'
    out.append('FluidDefinition Solve_Temperature Integration_Scheme Backward_Euler TM_AdvecStab_2nd_Order;\n'
               'InitialDataFunctions;\nFunction VelocityX "6*Y*(1-Y)" [m/s];\nFunction VelocityY "0" [m/s];\n'
               'Function Temperature "0.0" [Gt];\nEndInitialDataFunctions;\n'
               'NonSymmetric Temp Max_Iter 5000 Tolerance 1e-13 Solver GMRes Kdim 50 Preconditioner ILU;\n' + cards +
               'ElmSets;\nSet 1 Type Fluid ElmType Triangle NNode 3 Name Gap;\nPhysicalPropertiesFunctions;\n'
               'Function Density "1" [Kg/m3];\nFunction SpecificHeat "1" [J/Kg.Gt];\n'
               'Function Conductivity "%g" [W/m.Gt];\nFunction Viscosity "1" [Kg/m.s];\n'
               'EndPhysicalPropertiesFunctions;\n' % k + elements(nys, ny) +
               'EndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n')
    out += ['Node %d Temp 0.0;\n' % node(0, j) for j in range(nys, ny + 1)]
    out.append('EndBoundary;\nSolidDefinition Solve_Temperature Integration_Scheme Backward_Euler;\n'
               'InitialDataFunctions;\nFunction Temperature "0.0" [Gt];\nEndInitialDataFunctions;\n' + cards +
               'ElmSets;\nSet 2 Type Solid ElmType Triangle NNode 3 Name Wall;\nPhysicalPropertiesFunctions;\n'
               'Function SolidDensity "1" [Kg/m3];\nFunction SpecificHeat "1" [J/Kg.Gt];\n'
               'Function ConductivityXX "%g" [W/m.Gt];\nFunction ConductivityXY "0" [W/m.Gt];\n'
               'Function ConductivityYY "%g" [W/m.Gt];\nEndPhysicalPropertiesFunctions;\n' % (ks, ks) +
               elements(0, nys) +
               'Set 4 Type WBody ElmType Linear NNode 2 Name Heater None_Wall Mass 1 [Kg];\n'
               'PhysicalPropertiesFunctions;\nFunction HeatFlux "1.0" [W/m2];\nEndPhysicalPropertiesFunctions;\n'
               'Elements\n')
    out += ['%d %d %d\n' % (i + 1, node(i, 0), node(i + 1, 0)) for i in range(nx)]
    out.append('End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\nEndBoundary;\n'
               'TotalDefinition;\nToleranceData TemConvergenceNorm 1e-10;\nElmSets;\n'
               'Set 3 Type Interface ElmType Linear NNode 2 Name Contact Rest_Tem "%g" [W/m2.Gt];\nElements\n' % h)
    out += ['%d %d %d\n' % (i + 1, node(i, nys), node(i + 1, nys)) for i in range(nx)]
    out.append('End Elements\nEndElmSets;\nEndProblem;\n')
    return ''.join(out)


if __name__ == '__main__':
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    a = sys.argv[1:]
    sys.stdout.write(channel(int(a[0]), int(a[1]), int(a[2]), float(a[3]), float(a[4]),
                             float(a[5]) if len(a) > 5 else 30.0))
