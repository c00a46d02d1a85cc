// The 8.3 keys of patterns and names, and their comparison.
#include "platform/linux/match83.h"

#include <string.h>

// Fills key[0..size) from part, as a pattern part: '*' fills with '?'.
static void fillPatternPart(char* key, size_t size, const char* part, size_t length)
{
    size_t i = 0;
    for (; i < size && i < length; i++) {
        if (part[i] == '*') {
            memset(key + i, '?', size - i);
            return;
        }
        key[i] = part[i];
    }
    memset(key + i, ' ', size - i);
}

// The key is 8 base and 3 extension characters, space-padded, with neither dot nor terminator.
// Case stays as typed because partMatches folds it.
void makePatternKey(const char* pattern, size_t length, char key[KEY_LENGTH])
{
    // A pattern splits at its first dot, a name in matchesKey at its last.
    const char* dot = static_cast<const char*>(memchr(pattern, '.', length));
    size_t baseLength = dot ? static_cast<size_t>(dot - pattern) : length;
    fillPatternPart(key, 8, pattern, baseLength);
    if (dot)
        fillPatternPart(key + 8, 3, dot + 1, length - baseLength - 1);
    else
        memset(key + 8, ' ', 3);
}

static inline char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares one part of the key with one part of the name, padded.
static bool partMatches(const char* key, size_t size, const char* part, size_t length)
{
    for (size_t i = 0; i < size; i++) {
        char k = key[i];
        if (k == '?')
            continue;
        // Name characters beyond `size` are not compared.
        char c = i < length ? part[i] : ' ';
        if (asciiUpper(k) != asciiUpper(c))
            return false;
    }
    return true;
}

bool matchesKey(const char key[KEY_LENGTH], const char* name, size_t length)
{
    size_t baseLength = length;
    // "." and ".." count wholly as base; splitting ".." would leave "." as its base.
    bool dots = length >= 1 && length <= 2 && name[0] == '.' && (length == 1 || name[1] == '.');
    if (!dots) {
        const char* dot = static_cast<const char*>(memrchr(name, '.', length));
        if (dot)
            baseLength = static_cast<size_t>(dot - name);
    }
    // Without a split, the extension is empty and matches only spaces or '?', so pattern "*"
    // rejects "a.txt".
    const char* ext = name + baseLength + (baseLength < length ? 1 : 0);
    size_t extLength = length - (ext - name);
    return partMatches(key, 8, name, baseLength) && partMatches(key + 8, 3, ext, extLength);
}
