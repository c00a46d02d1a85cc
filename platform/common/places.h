// Places of the writes that can fail, shown as SSSS:OOOO in the report, the
// same on every host. Documented for users in docs/ERRORS.md.
#pragma once

#define PLACE_LISTING_BUFFER "0001:0001" // the listing buffer passed on
#define PLACE_LISTING_LINE "0001:0002"   // a listing piece or line passed on to a terminal or device
#define PLACE_CONSOLE "0002:0001"        // a console write (cannot fail on the PC's screen)
