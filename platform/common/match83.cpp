// The 8.3 keys of patterns and names, and their comparison.
#include "platform/common/match83.h"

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

void makePatternKey(const char* pattern, size_t length, char key[KEY_LENGTH])
{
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

// Where one part of the key first differs from one part of the name, padded
// with spaces; `size` when nowhere.
static size_t firstDifference(const char* key, size_t size, const char* part, size_t length)
{
    for (size_t i = 0; i < size; i++) {
        char k = key[i];
        if (k == '?')
            continue;
        char c = i < length ? part[i] : ' ';
        if (asciiUpper(k) != asciiUpper(c))
            return i;
    }
    return size;
}

static bool partMatches(const char* key, size_t size, const char* part, size_t length)
{
    return firstDifference(key, size, part, length) == size;
}

bool matchesKey(const char key[KEY_LENGTH], const char* name, size_t length)
{
    bool dots = length >= 1 && length <= 2 && name[0] == '.' && (length == 1 || name[1] == '.');
    const char* last = dots ? nullptr : static_cast<const char*>(memrchr(name, '.', length));
    size_t baseLength = last ? static_cast<size_t>(last - name) : length;
    const char* ext = last ? last + 1 : name + length;
    size_t differs = firstDifference(key, 8, name, baseLength);
    if (differs == 8 && partMatches(key + 8, 3, ext, length - static_cast<size_t>(ext - name)))
        return true;
    if (!last)
        return false;

    // A name with a dot before its last also has the key that the same text
    // typed as a pattern has, split at its first dot. Its base is this base
    // up to that dot, padded after it; so where this base differed from the
    // key's, that one differs too unless the dot comes first, and the dot is
    // sought only there. A difference in the padding stays one.
    size_t first = 0;
    if (differs == 8) {
        const char* dot = static_cast<const char*>(memchr(name, '.', baseLength));
        if (!dot)
            return false;
        first = static_cast<size_t>(dot - name);
    } else if (differs < baseLength) {
        while (first <= differs && name[first] != '.')
            first++;
        if (first > differs)
            return false;
    } else {
        return false;
    }
    return partMatches(key, 8, name, first)
        && partMatches(key + 8, 3, name + first + 1, length - first - 1);
}
