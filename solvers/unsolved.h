// The "Not Solved" warnings of the linear solves. A solver starved of iterations or asked for a
// tolerance it cannot reach stops unsolved at every iteration of every step: the run's first
// says at once what to do, and each step's end says once per system how often.
#pragma once

#include <string>

/// Notes a solve of the system `name` `what` that stopped at its `maxIter` iterations with the
/// residual ratio `ratio` above its tolerance `tol`; the run's first is warned of at once.
void NoteUnsolved(const std::string& name, const char* what, int maxIter, double tol, double ratio);

/// Ends the notes of a step (`step`, at the output time `time`): one warning for each system
/// left unsolved in it (but a single solve warned of at once), with the count and the largest
/// ratio.
void EndUnsolvedStep(int step, double time);
