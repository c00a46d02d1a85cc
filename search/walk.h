// The directory walk: the status line, the subdirectories, then the matches.
#pragma once

#include "platform/dirsearch.h"
#include "search/text.h"

// Walks the directory named by `dir` (ending with a backslash) and every
// directory below it. The calls share `dir`: each extends it for the patterns
// and subdirectories it needs and puts it back before returning, so a walk of
// any depth keeps one directory text.
void walkDirectory(Text<PATH_TEXT_MAX>& dir);
