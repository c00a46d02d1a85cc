// One run of the program, from the argument count to the summary.
#pragma once

// Returns the exit status.
int runVexil();
