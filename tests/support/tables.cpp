// The end-to-end cases every host runs: the fixture trees, the rows of each
// table, and the text filled in for a host.
#include "tables.h"

namespace vt {

std::vector<Line> linesNamed(const std::vector<Line>& lines,
                             std::initializer_list<const char*> names)
{
    std::vector<Line> out;
    for (const Line& l : lines)
        for (const char* n : names)
            if (l.name == n)
                out.push_back(l);
    return out;
}

std::string onHost(const Host& host, const Fixture& fx, const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '$')
            out += host.drive;
        else if (c == '#')
            out += static_cast<char>(host.drive - 'A' + 'a');
        else if (c == '@')
            out += host.fixtureIsDrive ? "" : fx.dos();
        else if (c == '^')
            out += host.fixtureIsDrive ? "" : fx.root;
        else
            out += c;
    }
    return out;
}

std::vector<Line> withTyped(const std::vector<Line>& lines, const std::string& typed)
{
    std::vector<Line> out;
    for (const Line& l : lines) {
        std::string t;
        for (char c : l.text) {
            if (c == '%')
                t += typed;
            else
                t += c;
        }
        out.push_back({l.dir, l.name, t});
    }
    return out;
}

namespace {

// The rows of `rows` that hold on `host`.
template <typename Row> std::vector<Row> on(const Host& host, std::vector<Row> rows)
{
    std::vector<Row> kept;
    for (Row& r : rows)
        if (r.hosts & host.self)
            kept.push_back(std::move(r));
    return kept;
}

} // namespace

Docs::Docs() : Fixture("vexil-args")
{
    dir("DOCS", T2);
    dir("DOCS/LETTERS", T2);
    file("DOCS/LETTERS/note.txt", 100, T1);
    file("DOCS/LETTERS/old.bat", 7, T4);
    file("DOCS/LETTERS/readme", 0, T3);
    file("DOCS/LETTERS/letter.doc", 300, T5);
    file("DOCS/LETTERS/LETTER.DOC.OLD", 301, T5);
    dir("DOCS/OLD.DIR", T4);
    file("DOCS/OLD.DIR/inside.txt", 2048, T3);
    file("DOCS/OLD.DIR/verylongname.text", 11, T1);
    file("DOCS/OLD.DIR/VeryLongOther.TEXAS", 12, T2);
    file("DOCS/OLD.DIR/verylong.tx", 13, T3);
    file("DOCS/OLD.DIR/Dos.Bak", 14, T4);
    dir("DOCS/.hidden", T1);
    file("DOCS/.hidden/secret.txt", 1, T2);
    file("DOCS/readme.txt", 512, T1);
    file("DOCS/run.bat", 1234, T3);
    file("DOCS/README.MD", 9, T4);
    dir("DOS", T3);
    dir("DOS/SUB", T1);
    file("DOS/dos.sys", 40, T2, 0444);
    file("DOS/command.com", 54645, T1);
    dir("EMPTY", T4);
    rootTime(T5);
    seal();
}

Docs& docs()
{
    static Docs fx;
    return fx;
}

// Each form an argument takes (drive, directory, pattern), turned onto the fixture.
std::vector<SearchCase> exampleRows(const Host& host)
{
    return on<SearchCase>(
        host,
        {SearchCase {"DriveDirAndPattern",
                     {R"($:@\DOCS\*.TXT)"},
                     "",
                     "DOCS",
                     R"($:@\DOCS\)",
                     {
                         {"DOCS/LETTERS", "note.txt",
                          R"(    note.txt      100    A  5/03/1980  9:07 %LETTERS\)"},
                         {"DOCS/OLD.DIR", "inside.txt",
                          R"(  inside.txt     2048    A 31/12/2024 23:59 %OLD.DIR\)"},
                         {"DOCS/.hidden", "secret.txt",
                          R"(  secret.txt        1    A 21/11/1980 14:30 %.hidden\)"},
                         {"DOCS", "readme.txt", R"(  readme.txt      512    A  5/03/1980  9:07 %)"},
                     },
                     "4"},
         SearchCase {"RelativeDir",
                     {R"(DOCS\*.BAT)"},
                     "",
                     "DOCS",
                     R"(DOCS\)",
                     {
                         {"DOCS/LETTERS", "old.bat",
                          R"(     old.bat        7    A  9/01/1999  0:05 %LETTERS\)"},
                         {"DOCS", "run.bat", R"(     run.bat     1234    A 31/12/2024 23:59 %)"},
                     },
                     "2"},
         // C:README: no extension means ".*"; here from C:DOCS\ so that the walk
         // stays in the fixture (the root start itself: RootStart below).
         SearchCase {"NameWithoutExtension",
                     {R"($:DOCS\README)"},
                     "",
                     "DOCS",
                     R"($:DOCS\)",
                     {
                         {"DOCS/LETTERS", "readme",
                          R"(      readme        0    A 31/12/2024 23:59 %LETTERS\)"},
                         {"DOCS", "readme.txt", R"(  readme.txt      512    A  5/03/1980  9:07 %)"},
                         {"DOCS", "README.MD", R"(   README.MD        9    A  9/01/1999  0:05 %)"},
                     },
                     "3"},
         // C:\DOS: the entry DOS itself and every DOS.* below; from another
         // folder, since the path is absolute. A drive's root has no "." or "..".
         SearchCase {"LastComponentIsThePattern",
                     {R"(@\DOS)"},
                     "EMPTY",
                     "",
                     R"(@\)",
                     {
                         {"", "DOS", R"(         DOS   Directory  31/12/2024 23:59 %)"},
                         {"DOCS/OLD.DIR", "Dos.Bak",
                          R"(     Dos.Bak       14    A  9/01/1999  0:05 %DOCS\OLD.DIR\)"},
                         {"DOS", "dos.sys", R"(     dos.sys       40 R  A 21/11/1980 14:30 %DOS\)"},
                     },
                     "3"},
         // C:\DOS\: every entry under DOS, with . and .. of each directory.
         SearchCase {"TrailingBackslashListsAll",
                     {R"($:@\DOS\)"},
                     "",
                     "DOS",
                     R"($:@\DOS\)",
                     {
                         {"DOS/SUB", ".", R"(           .   Directory   5/03/1980  9:07 %SUB\)"},
                         {"DOS/SUB", "..", R"(          ..   Directory  31/12/2024 23:59 %SUB\)"},
                         {"DOS", ".", R"(           .   Directory  31/12/2024 23:59 %)"},
                         {"DOS", "..", R"(          ..   Directory  10/10/2010 10:10 %)"},
                         {"DOS", "SUB", R"(         SUB   Directory   5/03/1980  9:07 %)"},
                         {"DOS", "dos.sys", R"(     dos.sys       40 R  A 21/11/1980 14:30 %)"},
                         {"DOS", "command.com", R"( command.com    54645    A  5/03/1980  9:07 %)"},
                     },
                     "7"},
         // LETTER.DOC.OLD: the extension starts at the first dot, so the pattern
         // is LETTER.DOC, which the name LETTER.DOC.OLD has as its first-dot key.
         SearchCase {"FirstDotStartsTheExtension",
                     {R"(@\LETTER.DOC.OLD)"},
                     "",
                     "",
                     R"(@\)",
                     {
                         {"DOCS/LETTERS", "letter.doc",
                          R"(  letter.doc      300    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                         {"DOCS/LETTERS", "LETTER.DOC.OLD",
                          R"(LETTER.DOC.OLD      301    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                     },
                     "2"},
         // VERYLONGNAME.TEXT is cut to VERYLONG.TEX, which long names match
         // (the long names: never a short 8.3 name a system keeps).
         SearchCase {"NameAndExtensionCut",
                     {R"(@\VERYLONGNAME.TEXT)"},
                     "",
                     "",
                     R"(@\)",
                     {
                         {"DOCS/OLD.DIR", "verylongname.text",
                          R"(verylongname.text       11    A  5/03/1980  9:07 %DOCS\OLD.DIR\)"},
                         {"DOCS/OLD.DIR", "VeryLongOther.TEXAS",
                          R"(VeryLongOther.TEXAS       12    A 21/11/1980 14:30 %DOCS\OLD.DIR\)"},
                     },
                     "2"},
         // ".": an empty name part becomes "*", giving "*.": names without an
         // extension, and . and .. of every directory.
         SearchCase {
             "LoneDot",
             {R"(@\DOCS\.)"},
             "",
             "DOCS",
             R"(@\DOCS\)",
             {
                 {"DOCS/LETTERS", ".", R"(           .   Directory  21/11/1980 14:30 %LETTERS\)"},
                 {"DOCS/LETTERS", "..", R"(          ..   Directory  21/11/1980 14:30 %LETTERS\)"},
                 {"DOCS/LETTERS", "readme",
                  R"(      readme        0    A 31/12/2024 23:59 %LETTERS\)"},
                 {"DOCS/OLD.DIR", ".", R"(           .   Directory   9/01/1999  0:05 %OLD.DIR\)"},
                 {"DOCS/OLD.DIR", "..", R"(          ..   Directory  21/11/1980 14:30 %OLD.DIR\)"},
                 {"DOCS/.hidden", ".", R"(           .   Directory   5/03/1980  9:07 %.hidden\)"},
                 {"DOCS/.hidden", "..", R"(          ..   Directory  21/11/1980 14:30 %.hidden\)"},
                 {"DOCS", ".", R"(           .   Directory  21/11/1980 14:30 %)"},
                 {"DOCS", "..", R"(          ..   Directory  10/10/2010 10:10 %)"},
                 {"DOCS", "LETTERS", R"(     LETTERS   Directory  21/11/1980 14:30 %)"},
             },
             "10"}});
}

// The same two matches reached through every way of naming the start
// directory; each line shows the directory as typed.
const std::vector<Line> BATS = {
    {"DOCS/LETTERS", "old.bat", R"(     old.bat        7    A  9/01/1999  0:05 %LETTERS\)"},
    {"DOCS", "run.bat", R"(     run.bat     1234    A 31/12/2024 23:59 %)"},
};

std::vector<SearchCase> startDirectoryRows(const Host& host)
{
    return on<SearchCase>(
        host,
        {SearchCase {"DotRelative", {R"(.\DOCS\*.BAT)"}, "", "DOCS", R"(.\DOCS\)", BATS, "2"},
         SearchCase {"ThroughParent",
                     {R"(DOCS\LETTERS\..\*.BAT)"},
                     "",
                     "DOCS",
                     R"(DOCS\LETTERS\..\)",
                     BATS,
                     "2"},
         SearchCase {
             "FromSubfolder", {R"(..\DOCS\*.BAT)"}, "DOS", "DOCS", R"(..\DOCS\)", BATS, "2"},
         SearchCase {"DriveRelative", {R"($:DOCS\*.BAT)"}, "", "DOCS", R"($:DOCS\)", BATS, "2"},
         SearchCase {"Absolute", {R"(@\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(@\DOCS\)", BATS, "2"},
         SearchCase {"AbsoluteWithDrive",
                     {R"($:@\DOCS\*.BAT)"},
                     "EMPTY",
                     "DOCS",
                     R"($:@\DOCS\)",
                     BATS,
                     "2"},
         SearchCase {
             "LowerCaseDrive", {R"(#:@\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(#:@\DOCS\)", BATS, "2"},
         // On Linux every letter names the one tree; on Windows Z is another drive.
         SearchCase {"AnyDriveLetter",
                     {R"(z:@\DOCS\*.BAT)"},
                     "EMPTY",
                     "DOCS",
                     R"(z:@\DOCS\)",
                     BATS,
                     "2",
                     false,
                     ON_LINUX},
         // A slash ends the directory part as a backslash does: the walk starts
         // there, and the text is shown as typed.
         SearchCase {"SlashEndsTheDirectory", {"DOCS/*.BAT"}, "", "DOCS", "DOCS/", BATS, "2"},
         SearchCase {"SlashesAndBackslashes",
                     {R"(./DOCS\LETTERS/../*.BAT)"},
                     "",
                     "DOCS",
                     R"(./DOCS\LETTERS/../)",
                     BATS,
                     "2"},
         // Slashes from the root: a host path as the shell gives it on Linux.
         SearchCase {"SlashRoot", {"^/DOCS/*.BAT"}, "EMPTY", "DOCS", "^/DOCS/", BATS, "2"},
         SearchCase {
             "ForwardSlashes", {R"($:^/DOCS\*.BAT)"}, "EMPTY", "DOCS", R"($:^/DOCS\)", BATS, "2"},
         SearchCase {
             "SlashBeforeTheName",
             {"DOCS/LETTERS/LETTER.DOC"},
             "",
             "DOCS/LETTERS",
             "DOCS/LETTERS/",
             {
                 {"DOCS/LETTERS", "letter.doc", R"(  letter.doc      300    A 10/10/2010 10:10 %)"},
                 {"DOCS/LETTERS", "LETTER.DOC.OLD",
                  R"(LETTER.DOC.OLD      301    A 10/10/2010 10:10 %)"},
             },
             "2"},
         SearchCase {"PatternCaseIgnored", {R"(DOCS\*.bAt)"}, "", "DOCS", R"(DOCS\)", BATS, "2"},
         SearchCase {"CaseMismatchedStart", {R"(docs\*.BAT)"}, "", "DOCS", R"(docs\)", BATS, "2"},
         SearchCase {
             "CaseMismatchedDeeper",
             {R"(Docs\letters\*.BAT)"},
             "",
             "DOCS/LETTERS",
             R"(Docs\letters\)",
             {
                 {"DOCS/LETTERS", "old.bat", R"(     old.bat        7    A  9/01/1999  0:05 %)"},
             },
             "1"},
         // The shell's arguments are joined with blanks and divided again, so an
         // empty argument or surrounding blanks leave one argument. A Windows
         // launcher writes an empty argument as "" and quotes one with a blank,
         // and the quotes stay in the command tail.
         SearchCase {"EmptyArgumentAfter",
                     {R"(DOCS\*.BAT)", ""},
                     "",
                     "DOCS",
                     R"(DOCS\)",
                     BATS,
                     "2",
                     false,
                     ON_LINUX},
         SearchCase {"EmptyArgumentBefore",
                     {"", R"(DOCS\*.BAT)"},
                     "",
                     "DOCS",
                     R"(DOCS\)",
                     BATS,
                     "2",
                     false,
                     ON_LINUX},
         SearchCase {"SurroundingControls",
                     {"\t\x01 DOCS\\*.BAT\n\r"},
                     "",
                     "DOCS",
                     R"(DOCS\)",
                     BATS,
                     "2",
                     false,
                     ON_LINUX},
         SearchCase {"NothingMatches", {R"(DOCS\*.NONE)"}, "", "DOCS", R"(DOCS\)", {}, "0"},
         SearchCase {"EmptyDirectory", {R"(EMPTY\*.TXT)"}, "", "EMPTY", R"(EMPTY\)", {}, "0"},
         SearchCase {"MissingStart", {R"(NOPE\*.*)"}, "", "", R"(NOPE\)", {}, "0", true},
         SearchCase {
             "MissingBelowStart", {R"(DOCS\NOPE\*.*)"}, "", "", R"(DOCS\NOPE\)", {}, "0", true},
         SearchCase {"MissingAbsolute",
                     {R"($:@\NOPE\DOCS\*.BAT)"},
                     "",
                     "",
                     R"($:@\NOPE\DOCS\)",
                     {},
                     "0",
                     true},
         SearchCase {"FileAsStart",
                     {R"(DOCS\readme.txt\*.*)"},
                     "",
                     "",
                     R"(DOCS\readme.txt\)",
                     {},
                     "0",
                     true}});
}

Tree::Tree() : Fixture("vexil-walk")
{
    dir("top", T2);
    dir("top/a", T1);
    dir("top/a/a1", T3);
    file("top/a/a1/f.txt", 1, T1);
    file("top/a/g.txt", 2, T2);
    dir("top/b", T4);
    file("top/b/h.txt", 3, T3);
    dir("top/OLD.DIR", T5);
    file("top/OLD.DIR/i.txt", 4, T4);
    dir("top/.dot", T3);
    file("top/.dot/.inner", 5, T1);
    file("top/.dot/j.txt", 6, T2);
    file("top/k.txt", 7, T3);
    rootTime(T5);
    seal();
}

const std::vector<Line> TREE_ALL = {
    {"top/a/a1", ".", R"(           .   Directory  31/12/2024 23:59 top\a\a1\)"},
    {"top/a/a1", "..", R"(          ..   Directory   5/03/1980  9:07 top\a\a1\)"},
    {"top/a/a1", "f.txt", R"(       f.txt        1    A  5/03/1980  9:07 top\a\a1\)"},
    {"top/a", ".", R"(           .   Directory   5/03/1980  9:07 top\a\)"},
    {"top/a", "..", R"(          ..   Directory  21/11/1980 14:30 top\a\)"},
    {"top/a", "a1", R"(          a1   Directory  31/12/2024 23:59 top\a\)"},
    {"top/a", "g.txt", R"(       g.txt        2    A 21/11/1980 14:30 top\a\)"},
    {"top/b", ".", R"(           .   Directory   9/01/1999  0:05 top\b\)"},
    {"top/b", "..", R"(          ..   Directory  21/11/1980 14:30 top\b\)"},
    {"top/b", "h.txt", R"(       h.txt        3    A 31/12/2024 23:59 top\b\)"},
    {"top/OLD.DIR", ".", R"(           .   Directory  10/10/2010 10:10 top\OLD.DIR\)"},
    {"top/OLD.DIR", "..", R"(          ..   Directory  21/11/1980 14:30 top\OLD.DIR\)"},
    {"top/OLD.DIR", "i.txt", R"(       i.txt        4    A  9/01/1999  0:05 top\OLD.DIR\)"},
    {"top/.dot", ".", R"(           .   Directory  31/12/2024 23:59 top\.dot\)"},
    {"top/.dot", "..", R"(          ..   Directory  21/11/1980 14:30 top\.dot\)"},
    {"top/.dot", ".inner", R"(      .inner        5  H A  5/03/1980  9:07 top\.dot\)"},
    {"top/.dot", "j.txt", R"(       j.txt        6    A 21/11/1980 14:30 top\.dot\)"},
    {"top", ".", R"(           .   Directory  21/11/1980 14:30 top\)"},
    {"top", "..", R"(          ..   Directory  10/10/2010 10:10 top\)"},
    {"top", "a", R"(           a   Directory   5/03/1980  9:07 top\)"},
    {"top", "b", R"(           b   Directory   9/01/1999  0:05 top\)"},
    {"top", "OLD.DIR", R"(     OLD.DIR   Directory  10/10/2010 10:10 top\)"},
    {"top", ".dot", R"(        .dot   Directory  31/12/2024 23:59 top\)"},
    {"top", "k.txt", R"(       k.txt        7    A 31/12/2024 23:59 top\)"},
};

std::vector<WalkRow> walkRows(const Host&)
{
    return {
        // Everything, with "." and ".." of every directory, the start included.
        WalkRow {"StarDotStar", R"(top\*.*)", TREE_ALL, "24"},
        // The subdirectory pass ignores the pattern: OLD.DIR, a1 and .dot are
        // walked although no directory matches *.TXT.
        WalkRow {"FilesOnly", R"(top\*.TXT)",
                 linesNamed(TREE_ALL, {"f.txt", "g.txt", "h.txt", "i.txt", "j.txt", "k.txt"}), "6"},
        WalkRow {"DirectoryWithExtension", R"(top\*.DIR)", linesNamed(TREE_ALL, {"OLD.DIR"}), "1"},
        // Hidden entries (a leading dot, as Wine marks them too) are listed
        // like any other.
        WalkRow {"HiddenFile", R"(top\*.INN)", linesNamed(TREE_ALL, {".inner"}), "1"},
    };
}

Wild::Wild() : Fixture("vexil-wild")
{
    dir("W", T2);
    file("W/a", 0, T1);
    file("W/bb.txt", 1, T1);
    file("W/.profile", 2, T1);
    file("W/x.y", 3, T1);
    file("W/c.d.e", 4, T1);
    file("W/longername.ext", 5, T1);
    file("W/ab.cd", 6, T1);
    dir("E", T3);
    rootTime(T5);
    seal();
}

const std::vector<Line> WILD_ALL = {
    {"W", ".", R"(           .   Directory  21/11/1980 14:30 W\)"},
    {"W", "..", R"(          ..   Directory  10/10/2010 10:10 W\)"},
    {"W", "a", R"(           a        0    A  5/03/1980  9:07 W\)"},
    {"W", "bb.txt", R"(      bb.txt        1    A  5/03/1980  9:07 W\)"},
    {"W", ".profile", R"(    .profile        2  H A  5/03/1980  9:07 W\)"},
    {"W", "x.y", R"(         x.y        3    A  5/03/1980  9:07 W\)"},
    {"W", "c.d.e", R"(       c.d.e        4    A  5/03/1980  9:07 W\)"},
    {"W", "longername.ext", R"(longername.ext        5    A  5/03/1980  9:07 W\)"},
    {"W", "ab.cd", R"(       ab.cd        6    A  5/03/1980  9:07 W\)"},
};

std::vector<WildRow> wildcardRows(const Host& host)
{
    size_t half = host.longest / 2;
    return on<WildRow>(
        host,
        {
            WildRow {"Star", R"(W\*)", WILD_ALL},
            WildRow {"StarDotStar", R"(W\*.*)", WILD_ALL},
            WildRow {"AllQuestionMarks", R"(W\????????.???)", WILD_ALL},
            // "?" is "?.*": a base of at most one character (an empty one too);
            // c.d.e has the base "c" by its first dot.
            WildRow {"OneQuestionMark", R"(W\?)",
                     linesNamed(WILD_ALL, {".", "a", ".profile", "x.y", "c.d.e"})},
            WildRow {"ShortExtension", R"(W\*.?)",
                     linesNamed(WILD_ALL, {".", "..", "a", "x.y", "c.d.e"})},
            WildRow {"TwoAndTwo", R"(W\??.??)",
                     linesNamed(WILD_ALL, {".", "..", "a", "x.y", "ab.cd"})},
            // What follows a star in its part is ignored.
            WildRow {"AfterStarIgnored", R"(W\*Q.*Z)", WILD_ALL},
            // The longest argument the host gives a run (100 KB on Linux, 30,000
            // characters of a Windows command line's 32,767), its name and
            // extension parts cut to 8 and 3.
            WildRow {"LongestArgument",
                     "W\\" + std::string(half, '?') + "." + std::string(half, '?'), WILD_ALL},
        });
}

namespace {

// The bytes from `from` to `to`, rising or falling, but for those in `but`.
std::string bytes(int from, int to, const std::string& but = "")
{
    std::string s;
    for (int b = from; from <= to ? b <= to : b >= to; from <= to ? ++b : --b)
        if (but.find(static_cast<char>(b)) == std::string::npos)
            s += static_cast<char>(b);
    return s;
}

std::string repeated(const std::string& piece, size_t times)
{
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

std::vector<OddRow> oddRows(const Host& host)
{
    return on<OddRow>(
        host,
        {
            // Every printable byte but the quote, which a Windows launcher would
            // escape: the directory part ends at the backslash 0x5C, the last
            // separator or colon.
            OddRow {"EveryPrintableByte", bytes(0x21, 0x7E, "\""), bytes(0x21, 0x5C, "\"")},
            // Bytes of 0x80 and up are no UTF-8, which Wine's command line is
            // read in: Linux alone takes them as they are.
            OddRow {"EveryByteRising", bytes(0x21, 0xFF), bytes(0x21, 0x5C), ON_LINUX},
            // Falling, the slash 0x2F is the last of them: the directory part runs
            // from 0xFF to it and, ending with a separator, gets no backslash. Not
            // valid UTF-8, so every byte of 0x7F and up shows as "?".
            OddRow {"EveryByteFalling", bytes(0xFF, 0x21),
                    std::string(129, '?') + bytes(0x7E, 0x2F), ON_LINUX},
            OddRow {"LongestDirectory", repeated("x\\", host.longest / 2) + "*.*",
                    repeated("x\\", host.longest / 2)},
            OddRow {"ComponentTooLong", std::string(host.longest, 'A') + "\\*.TXT",
                    std::string(host.longest, 'A') + "\\"},
            OddRow {"ColonAlone", ":", ":\\"},
            OddRow {"DigitIsNoDrive", "1:\\*.*", "1:\\"},
            OddRow {"HighBytesInDirectory", "\x80\xff\\*.*", "??\\", ON_LINUX},
        });
}

std::vector<UsageRow> usageRows(const Host& host)
{
    return on<UsageRow>(host,
                        {
                            UsageRow {"NoArgument", {}},
                            UsageRow {"TwoArguments", {"C:\\", "*.TXT"}},
                            UsageRow {"ThreeArguments", {"a", "b", "c"}},
                            // A Windows launcher quotes an argument that holds a blank or a tab,
                            // and the quotes stay in the command tail, which is divided with no
                            // quoting: still two.
                            UsageRow {"QuotedBlank", {"C:\\ *.TXT"}},
                            UsageRow {"TabInside", {"DOCS\\*.BAT\tx"}},
                            UsageRow {"ControlByteInside", {"DOCS\\*.BAT\x1fx"}},
                            UsageRow {"TwoEmptyArguments", {"", ""}},
                            // There an empty argument is "", a pattern, and blanks and controls
                            // quoted are one.
                            UsageRow {"EmptyArgument", {""}, ON_LINUX},
                            UsageRow {"OnlyBlanksAndControls", {" \t\x01\x1f\r\n "}, ON_LINUX},
                        });
}

std::vector<RequestRow> requestRows(const Host& host)
{
    return on<RequestRow>(
        host,
        {
            RequestRow {"DosHelp", {"/?"}},
            RequestRow {"ShortHelp", {"-h"}},
            RequestRow {"LongHelp", {"--help"}},
            RequestRow {"Version", {"--version"}, Answer::Version},
            // Divided from the command tail like any argument. A
            // Windows launcher quotes the blanks and writes the empty
            // argument as "", which stay in the tail.
            RequestRow {"DosHelpWithBlanks", {" /?\t"}, Answer::Usage, ON_LINUX},
            RequestRow {"LongHelpAfterEmpty", {"", "--help"}, Answer::Usage, ON_LINUX},
        });
}

} // namespace vt
