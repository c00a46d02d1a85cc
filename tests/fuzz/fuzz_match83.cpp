// Fuzzes the 8.3 keys and matching. Input: one byte giving the pattern's
// length, the pattern, then the host name. A key is 11 characters, each from
// the pattern, '?' or a space; "*.*" matches every name; matching ignores
// ASCII case and gives the same answer every time; and every name but . and
// .. is found by itself typed as a pattern, by what precedes its first dot
// followed by ".*", and by "*." followed by what follows its last dot.
#include "platform/common/match83.h"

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
    // The name stays in the fuzzer's own buffer, which ends exactly where
    // the input does: a read past the name is caught, even for an empty one.
    const char* name = reinterpret_cast<const char*>(data + 1 + patternLength);
    size_t nameLength = size - 1 - patternLength;

    char key[KEY_LENGTH];
    memset(key, 0, sizeof key);
    makePatternKey(pattern.data(), pattern.size(), key);
    for (char k : key)
        if (k != '?' && k != ' ' && !memchr(pattern.data(), k, pattern.size()))
            abort();

    bool match = matchesKey(key, name, nameLength);
    if (matchesKey(key, name, nameLength) != match)
        abort();
    char* swapped = new char[nameLength];
    for (size_t i = 0; i < nameLength; i++) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        swapped[i] = c;
    }
    bool swappedMatch = matchesKey(key, swapped, nameLength);
    delete[] swapped;
    if (swappedMatch != match)
        abort();

    char any[KEY_LENGTH];
    makePatternKey("*.*", 3, any);
    if (!matchesKey(any, name, nameLength))
        abort();

    std::string text(name, nameLength);
    if (text == "." || text == "..")
        return 0;
    auto found = [&](const std::string& typed) {
        char k[KEY_LENGTH];
        makePatternKey(typed.data(), typed.size(), k);
        return matchesKey(k, name, nameLength);
    };
    if (!found(text))
        abort();
    size_t first = text.find('.'), last = text.rfind('.');
    if (first != std::string::npos
        && (!found(text.substr(0, first) + ".*") || !found("*." + text.substr(last + 1))))
        abort();
    return 0;
}
