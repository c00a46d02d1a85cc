// The keyboard through the console's input events. Private to the Windows
// platform.
#pragma once

// Throws away every key waiting, the rest of one taken included.
void discardKeys();
