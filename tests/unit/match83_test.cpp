// 8.3 patterns against host names.
#include "platform/common/match83.h"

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
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "anything.at.all", true},
        {"*.*", ".profile", true},
        {"*.*", ".", true},
        {"*.JS", "jquery.min.js", true},
        {"*.TXT", "notes.txt", true},
        {"*.TXT", "Notes.TXT", true},
        {"*.TXT", "notes.txt.bak", true}, // by its first dot
        {"*.TXT", "notes.bak", false},
        {"*.TXT", "txt", false},
        {"*.", "Makefile", true},
        {"*.", ".", true},
        {"*.", "..", true},
        {"*.", "a.c", false},
        {"*.", ".profile", false},
        {"VERYLONG.TEX", "verylongname.text", true},
        {"*.mar", "readme.markdown", true},
        {"*B.TXT", "a.txt", true}, // after a star the part is ignored
        {"?.C", "a.c", true},
        {"?.C", "ab.c", false},
        {"??.C", "a.c", true}, // ? matches the padding
        {"A?C.*", "abc.x", true},
        {"README.*", "readme", true},
        {"README.*", "readme.md", true},
        {"DOS.*", "dos", true},
        {"*.PRO", ".profile", true}, // a leading only dot leaves the base empty
        {"\xC3\xA9.*", "\xC3\xA9.txt", true},
        {"\xC3\xA9.*", "\xC3\x89.txt", false}, // no case folding above ASCII
        {"{.*", "[.x", false},
        // A name with more than one dot also has the key of its first dot,
        // so typing a dotted name finds it.
        {"ls.1.gz", "ls.1.gz", true}, // LS.1.G
        {"LIBC.SO.6", "libc.so.6", true},
        {"*.tar.gz", "x.tar.gz", true}, // *.tar
        {"*.tar.gz", "x.tar", true},
        {"*.tar.gz", "x.tar.bz2", true},
        {"*.TAR", "x.tar.gz", true},
        {"*.GZ", "x.tar.gz", true}, // by the last dot, as before
        {"X.*", "x.tar.gz", true},
        {"X.TAR", "x.tar.gz", true},
        {"X.TAR", "x.tarball.gz", true}, // the first dot's extension is cut to 3
        {"X.TA", "x.tar.gz", false},
        {"X.TAR.GZ", "y.tar.gz", false},
        {"LETTER.DOC", "LETTER.DOC.OLD", true},
        {"VERYLONG.TAR", "verylongname.tar.gz", true},
        {"*.MIN", "jquery.min.js", true},
        {"*.", ".a.b", false},   // neither key has an empty extension
        {"*.A.B", ".a.b", true}, // an empty base and the extension "a.b"
        {".A.B", ".a.b", true},
        {"*.B", ".a.b", true}, // its last-dot key: base ".a", extension "b"
        {"A.*", ".a.b", false},
        {"A.B.", "a.b.", true}, // the first dot's extension "b."
        {"*.", "a..", true},    // its last-dot key: base "a.", no extension
        {"A..", "a..", true},
        // . and .. stay all base: no key of a first dot.
        {"?..", "..", false},
        {"*..", "..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matches(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}
