// The listing line: one matching entry in the fixed column layout.
#pragma once

#include "platform/dirsearch.h"

// Writes the line for `entry`, found in the directory text `dir`, using the
// date and time already decoded into stampFields.
void writeListingLine(const DirEntry& entry, const char* dir, unsigned dirLength);
