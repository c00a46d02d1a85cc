// The controlling terminal's mode for the run (non-canonical input without
// echo, signals kept on), and putting it back as it was found on every way
// out. Private to the Linux platform.
#pragma once

#include <signal.h>

// Set when typed input may be waiting: by the terminal's signal for input
// (now and then without any) and whenever a look cannot be sure; the
// keyboard confirms it with a poll. Always set when the terminal cannot
// signal input, so that every test polls.
extern volatile sig_atomic_t inputSignalled;
extern bool inputSignals;  // the terminal signals typed input

// Switches the terminal `fd` to the run's mode and sets up the signals that
// put it back: every signal that would end the run, the stop (Ctrl-Z, after
// which the run's mode comes back on continuing), and the signal for input.
void enterRunMode(int fd);

// Puts the terminal's modes and the file flags of its descriptor back as
// they were found, for good. Safe in a signal handler; does nothing before
// enterRunMode or a second time.
void leaveRunMode();
