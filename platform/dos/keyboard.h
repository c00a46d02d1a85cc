// The keyboard through the BIOS. Private to the DOS platform.
#pragma once

// Throws away every keystroke waiting, the second half of one included.
void discardKeys();
