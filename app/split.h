// Turning the one argument into the start directory and the file pattern.
#pragma once

#include "app/globals.h"

// The directory, name and extension parts of an argument text. Parts longer
// than they hold are cut; the directory part keeps at most DIR_PART_MAX.
void splitArgument(const char* argument, unsigned length, Text<PATH_TEXT_MAX>& dirPart,
                   Text<8>& namePart, Text<4>& extPart);

// Fills searchSetup from the argument: the split, the defaults for a missing
// name or extension, and a backslash after a start directory that ends with
// no separator.
void buildSearchSetup(const char* argument, unsigned length);
