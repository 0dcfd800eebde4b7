// Checks of the evaluation's own measures and signals on cases whose answers are known, run
// before every evaluation (and alone with --check), so that a broken measure cannot pass as a
// result.
#pragma once

// Prints one line per failed check to standard error; returns the number of failures.
int RunSelfCheck();
