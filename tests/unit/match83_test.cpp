// 8.3 patterns against host names.
#include "platform/linux/match83.h"

#include <gtest/gtest.h>

#include <string.h>

static bool matches(const char* pattern, const char* name)
{
    char key[KEY_LENGTH];
    makePatternKey(pattern, strlen(pattern), key);
    return matchesKey(key, name, strlen(name));
}

TEST(Match83, Table)
{
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.*", "anything.at.all", true},
        {"*.*", ".profile", true},
        {"*.*", ".", true},
        {"*.JS", "jquery.min.js", true},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "Notes.TXT", true},
        {"*.TXT", "notes.txt.bak", false},
        {"*.TXT", "txt", false},
        {"*.", "Makefile", true},
        {"*.", ".", true},
        {"*.", "..", true},
        {"*.", "a.c", false},
        {"*.", ".profile", false},
        {"VERYLONG.TEX", "verylongname.text", true},
        {"*.mar", "readme.markdown", true},
        {"*B.TXT", "a.txt", true},          // after a star the part is ignored
        {"?.C", "a.c", true},
        {"?.C", "ab.c", false},
        {"??.C", "a.c", true},              // ? matches the padding
        {"A?C.*", "abc.x", true},
        {"README.*", "readme", true},
        {"README.*", "readme.md", true},
        {"DOS.*", "dos", true},
        {"*.PRO", ".profile", true},        // a leading only dot leaves the base empty
        {"\xC3\xA9.*", "\xC3\xA9.txt", true},
        {"\xC3\xA9.*", "\xC3\x89.txt", false}, // no case folding above ASCII
        {"{.*", "[.x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}
