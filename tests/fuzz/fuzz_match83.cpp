// Fuzzes the 8.3 keys and matching. Input: one byte giving the pattern's
// length, the pattern, then the host name. A key is 11 characters, each from
// the pattern, '?' or a space; "*.*" matches every name; matching ignores
// ASCII case and gives the same answer every time.
#include "platform/linux/match83.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t patternLength = data[0] < size - 1 ? data[0] : size - 1;
    std::string pattern(reinterpret_cast<const char*>(data + 1), patternLength);
    std::string name(reinterpret_cast<const char*>(data + 1 + patternLength), size - 1 - patternLength);
    if (name.empty())
        return 0; // the host never reports an empty name

    char key[KEY_LENGTH];
    memset(key, 0, sizeof key);
    makePatternKey(pattern.data(), pattern.size(), key);
    for (char k : key)
        if (k != '?' && k != ' ' && !memchr(pattern.data(), k, pattern.size()))
            abort();

    bool match = matchesKey(key, name.data(), name.size());
    if (matchesKey(key, name.data(), name.size()) != match)
        abort();
    std::string swapped = name;
    for (char& c : swapped) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (matchesKey(key, swapped.data(), swapped.size()) != match)
        abort();

    char any[KEY_LENGTH];
    makePatternKey("*.*", 3, any);
    if (!matchesKey(any, name.data(), name.size()))
        abort();
    return 0;
}
