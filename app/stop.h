// The end of a walk stopped from the keyboard.
#pragma once

// When a key is waiting after the walk: the notice, then every key typed
// taken from the keyboard, so that none is left for whatever runs next.
void reportInterruption();
