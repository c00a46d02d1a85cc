// The command tail, as the process's command line gives it. Private to the
// Windows platform.
#pragma once

// Takes the tail of the command line in UTF-8 and divides it into
// arguments. Called first thing.
void takeCommandTail();
