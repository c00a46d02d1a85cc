// The argument split and the search set-up built from it.
#include "app/split.h"

// DOS takes both as separators, so a slash ends a directory as a backslash
// does and a name pattern never holds either.
static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

void splitArgument(const char* argument, unsigned length, Text<PATH_TEXT_MAX>& dirPart,
                   Text<8>& namePart, Text<4>& extPart)
{
    // The directory part runs up to the last separator or colon.
    unsigned rest = length;
    while (rest > 0 && !isSeparator(argument[rest - 1]) && argument[rest - 1] != ':')
        rest--;
    textSet(dirPart, argument, rest < DIR_PART_MAX ? rest : DIR_PART_MAX);

    unsigned dot = rest;
    while (dot < length && argument[dot] != '.')
        dot++;
    textSet(namePart, argument + rest, dot - rest);
    textSet(extPart, argument + dot, length - dot);
}

void buildSearchSetup(const char* argument, unsigned length)
{
    SearchSetup& s = searchSetup;
    splitArgument(argument, length, s.startDir, s.namePart, s.extPart);
    if (s.extPart.length == 0)
        textSet(s.extPart, ".*", 2);
    if (s.namePart.length == 0)
        textSet(s.namePart, "*", 1);
    // An empty directory part becomes a lone backslash, which names the root.
    // (No argument the host can pass fills the text, so the backslash fits.)
    if (s.startDir.length == 0 || !isSeparator(s.startDir.chars[s.startDir.length - 1]))
        textAppend(s.startDir, "\\", 1);
    textSet(s.filePattern, s.namePart.chars, s.namePart.length);
    textAppend(s.filePattern, s.extPart.chars, s.extPart.length);
}
