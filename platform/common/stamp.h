// Times of the host in the packed DOS date and time form. Called on the
// walk's thread; it touches nothing of the program's (localtime_r).
#pragma once

#include <stdint.h>
#include <time.h>

// Packs a broken-down local time; before 1980 gives 1 January 1980 0:00:00,
// after 2107 gives 31 December 2107 23:59:58.
uint32_t packStamp(const struct tm& local);

// The DOS stamp of a host time, in local time as the C library gives it.
uint32_t stampOfTime(time_t t);
