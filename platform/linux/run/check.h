// Checks of the rules that concurrent code keeps (which thread runs a
// procedure, which lock it holds): active in debug and sanitizer builds,
// and nothing at all in a release build. Private to the Linux platform.
#pragma once

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXIL_CHECKS 1
#else
#define VEXIL_CHECKS 0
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
