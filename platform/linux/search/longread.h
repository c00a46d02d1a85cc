// The hook the directory search calls before a reading that takes a while
// (a directory of thousands of entries). Implemented by the console. Called
// on the walk's thread, which is the console's (the main thread).
#pragma once

// Passes on what the console holds, so that the status line shows while
// the reading lasts.
void beforeLongRead();
