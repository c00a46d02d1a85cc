// The argument split and the set-up built from it.
#include "app/split.h"

#include <gtest/gtest.h>

#include <string>

static std::string str(const auto& text)
{
    return std::string(text.chars, text.length);
}

TEST(SearchSetup, ExampleTable)
{
    struct Case {
        const char* argument;
        const char* startDir;
        const char* filePattern;
    };
    const Case cases[] = {
        {"C:\\DOCS\\*.TXT", "C:\\DOCS\\", "*.TXT"},
        {"*.BAT", "\\", "*.BAT"},
        {"DOCS\\*.BAT", "DOCS\\", "*.BAT"},
        {"C:README", "C:\\", "README.*"},
        {"C:\\DOS", "C:\\", "DOS.*"},
        {"C:\\DOS\\", "C:\\DOS\\", "*.*"},
        {"LETTER.DOC.OLD", "\\", "LETTER.DOC"},
        {"VERYLONGNAME.TEXT", "\\", "VERYLONG.TEX"},
        {".", "\\", "*."},
        // Beyond the table: the directory part is not cut on this host, the
        // remainder starts after the last separator or colon.
        {"A:B\\C:D.E", "A:B\\C:\\", "D.E"},
        {"\\a\\very\\long\\directory\\name\\well\\past\\sixty\\seven\\characters\\x\\*.c",
         "\\a\\very\\long\\directory\\name\\well\\past\\sixty\\seven\\characters\\x\\", "*.c"},
        {"*", "\\", "*.*"},
        {"....", "\\", "*...."},
        // A slash ends the directory part as a backslash does, and a
        // directory part that ends with one gets no backslash added.
        {"/usr/include/*.h", "/usr/include/", "*.h"},
        {"a/*.TXT", "a/", "*.TXT"},
        {"C:/DOCS/*.TXT", "C:/DOCS/", "*.TXT"},
        {"C:a/b", "C:a/", "b.*"},
        {"a/b\\c/d.e", "a/b\\c/", "d.e"},
        {"a\\b/", "a\\b/", "*.*"},
        {"x/y.z/", "x/y.z/", "*.*"},
        {"/", "/", "*.*"},
        {"./*.TXT", "./", "*.TXT"},
        {".\\*.TXT", ".\\", "*.TXT"},
    };
    for (const Case& c : cases) {
        buildSearchSetup(c.argument, static_cast<unsigned>(strlen(c.argument)));
        EXPECT_EQ(str(searchSetup.startDir), c.startDir) << c.argument;
        EXPECT_EQ(str(searchSetup.filePattern), c.filePattern) << c.argument;
    }
}

TEST(SearchSetup, PartsKeepTheirCuts)
{
    Text<PATH_TEXT_MAX> dir;
    Text<8> name;
    Text<4> ext;
    const char arg[] = "X:\\ONE\\ABCDEFGHIJ.KLMNOP";
    splitArgument(arg, sizeof arg - 1, dir, name, ext);
    EXPECT_EQ(str(dir), "X:\\ONE\\");
    EXPECT_EQ(str(name), "ABCDEFGH");
    EXPECT_EQ(str(ext), ".KLM");

    const char slashes[] = "X:/ONE/ABCDEFGHIJ.KLMNOP";
    splitArgument(slashes, sizeof slashes - 1, dir, name, ext);
    EXPECT_EQ(str(dir), "X:/ONE/");
    EXPECT_EQ(str(name), "ABCDEFGH");
    EXPECT_EQ(str(ext), ".KLM");
}
