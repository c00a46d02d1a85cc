// Checks of the rules that concurrent code keeps (which thread runs a
// procedure, which lock it holds): compiled in when the build sets
// VEXIL_CHECKS to 1 (every build that runs the tests) and nothing at all
// in the program as shipped. Any thread may run them. Private to the Linux
// platform.
//
// VEXIL_SANITIZED, also set by the build, says whether the program runs
// under a sanitizer, whose frames and stacks differ from the program's own.
#pragma once

#if !defined(VEXIL_CHECKS) || !defined(VEXIL_SANITIZED)
#error "VEXIL_CHECKS and VEXIL_SANITIZED are set by the build (CMakeLists.txt)"
#endif

// A rule broken: a line on standard error, then an abort, so that the test
// that ran into it fails where it happened.
[[noreturn]] void checkFailed(const char* what, const char* file, int line);

#if VEXIL_CHECKS
#define VEXIL_ASSERT(condition)                                                                    \
    ((condition) ? static_cast<void>(0) : checkFailed(#condition, __FILE__, __LINE__))
#else
#define VEXIL_ASSERT(condition) static_cast<void>(0)
#endif
