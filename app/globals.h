// The program-wide state of a run: set up before the walk, read and added to
// by it, and kept until the program ends.
#pragma once

#include "platform/dirsearch.h"
#include "search/text.h"

struct SearchSetup {
    Text<PATH_TEXT_MAX> startDir; // always ends with a backslash or a slash
    Text<8> namePart;
    Text<4> extPart;
    Text<12> filePattern; // namePart followed by extPart
};

extern SearchSetup searchSetup;
extern int64_t matchCount;
extern StampFields stampFields;
