// Definitions of the program-wide state declared in globals.h.
#include "app/globals.h"

SearchSetup searchSetup; // built once from the argument
int64_t matchCount;      // entries listed so far; exact however many
StampFields stampFields; // the date and time of the entry being listed
