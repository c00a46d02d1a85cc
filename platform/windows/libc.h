// What the code that the hosts share takes from a C library and the one
// of MinGW-w64 lacks. Given to those files by the build
// (cmake/WindowsBuild.cmake); private to the Windows platform.
#pragma once

#include <stddef.h>

// The last `c` in the `n` bytes at `s`, as the GNU C library gives it.
extern "C" void* memrchr(const void* s, int c, size_t n);
