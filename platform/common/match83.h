// DOS 8.3 name patterns matched against host names of any length. Pure: any
// thread may call it, the workers among them.
#pragma once

#include <stddef.h>

// Both sides become an 11-character key: base (8) and extension (3), padded
// with spaces.
constexpr size_t KEY_LENGTH = 11;

// The key of a name pattern: split at its first dot, a '*' filling the rest
// of its part with '?' and ending that part.
void makePatternKey(const char* pattern, size_t length, char key[KEY_LENGTH]);

// Whether a host name matches a pattern key: the name's extension is what
// follows its last dot, its base what precedes it (. and .. are all base);
// a name whose first dot is not its last also matches by the key of its
// first dot, as the same text typed as a pattern is split. '?' matches
// anything, other characters match ignoring ASCII case.
bool matchesKey(const char key[KEY_LENGTH], const char* name, size_t length);
