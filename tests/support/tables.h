// The end-to-end cases every host runs, written once: the fixture trees, and
// tables of rows (the arguments with the host's drive and the fixture's root
// filled in per host, the lines listed, the count; the console texts and the
// status follow from them). Each host's suite runs the rows that hold on it
// in its own way: the Linux build with and without a terminal, vexil.exe
// under Wine on the fixture mapped as drive D.
#pragma once

#include <stddef.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"

namespace vt {

// One listed entry: the directory holding it (relative to the fixture root),
// its name as the host has it, and the whole expected line without CR LF.
struct Line {
    std::string dir;
    std::string name;
    std::string text;
};

// The lines of `lines` whose entries are called one of `names`, in the
// order of `lines`.
std::vector<Line> linesNamed(const std::vector<Line>& lines,
                             std::initializer_list<const char*> names);

// The hosts a row holds on (a row names why where it is not all of them).
enum HostSet : unsigned {
    ON_LINUX = 1,
    ON_WINDOWS = 2,
    ON_EVERY = ON_LINUX | ON_WINDOWS,
};

// How a host's suite reaches the fixture from an argument.
struct Host {
    HostSet self;        // ON_LINUX or ON_WINDOWS
    char drive;          // the drive letter arguments give
    bool fixtureIsDrive; // the fixture is the root of that drive
    size_t longest;      // characters in the longest argument a run is given
};

// Linux: any drive letter names the one tree, and the fixture lies below the
// host's root. Windows (Wine): drive D is the fixture, and a command line
// holds 32,767 characters at most.
inline constexpr Host HOST_LINUX = {ON_LINUX, 'C', false, 100000};
inline constexpr Host HOST_WINDOWS = {ON_WINDOWS, 'D', true, 30000};

// Text written for every host, filled in for `host` and the fixture `fx`:
// '$' the drive letter, '#' the same in lower case, '@' the fixture root as
// an absolute DOS path from the drive's root (no trailing '\'; nothing
// where the fixture is the drive), '^' the same in the host's own form.
std::string onHost(const Host& host, const Fixture& fx, const std::string& text);

// The lines of a row with every '%' replaced by `typed`.
std::vector<Line> withTyped(const std::vector<Line>& lines, const std::string& typed);

// The tree of the argument cases: a DOCS folder with subdirectories of each
// kind (one with an extension, a dot-directory), a DOS folder, an empty
// one. Made once per test process.
struct Docs : Fixture {
    Docs();
};
Docs& docs();

// One search: the argument(s) and the working folder in the fixture, the
// fixture directory where the walk starts and how its text appears (both
// filled in by onHost; '%' in a line stands for that text), the lines
// listed and the count.
struct SearchCase {
    const char* label;
    std::vector<std::string> args;
    std::string cwd;
    std::string start; // host directory, relative to the fixture root
    std::string typed; // its text: the directory part of the argument
    std::vector<Line> lines;
    const char* count;
    bool missing = false; // the start directory does not exist
    unsigned hosts = ON_EVERY;
};

// The split's examples, turned onto the fixture.
std::vector<SearchCase> exampleRows(const Host& host);
// Every way of naming the start directory.
std::vector<SearchCase> startDirectoryRows(const Host& host);
// The two matches of *.BAT below DOCS, '%' for the directory as typed.
extern const std::vector<Line> BATS;

// The walk's tree: subdirectories of each kind on three levels, a hidden
// file in a dot-directory. Made afresh by every test.
struct Tree : Fixture {
    Tree();
};
// Every entry of the tree as "*.*" lists it from top\.
extern const std::vector<Line> TREE_ALL;

// A walk from top\ with `arg`.
struct WalkRow {
    const char* label;
    const char* arg;
    std::vector<Line> lines;
    const char* count;
};
std::vector<WalkRow> walkRows(const Host& host);

// The wildcards' tree: one folder W of names of every shape, an empty E.
struct Wild : Fixture {
    Wild();
};
// Every entry of W as "*.*" lists it from W\.
extern const std::vector<Line> WILD_ALL;

// Patterns of nothing but wildcards, matched as 8.3 keys, from W\.
struct WildRow {
    const char* label;
    std::string arg;
    std::vector<Line> lines;
    unsigned hosts = ON_EVERY;
};
std::vector<WildRow> wildcardRows(const Host& host);

// An argument whose start directory does not exist or cannot, given from E:
// nothing listed, a count of 0, status 0. `shown` is how a status line
// shows the directory part.
struct OddRow {
    const char* label;
    std::string arg;
    std::string shown;
    unsigned hosts = ON_EVERY;
};
std::vector<OddRow> oddRows(const Host& host);

// Any number of arguments other than one: the usage text on the console.
struct UsageRow {
    const char* label;
    std::vector<std::string> args;
    unsigned hosts = ON_EVERY;
};
std::vector<UsageRow> usageRows(const Host& host);

// A lone argument that asks about the program instead of naming files: its
// answer on standard output (nothing on the console), status 0.
enum class Answer {
    Usage,  // the title and usage
    Version // "vexil" and the version
};
struct RequestRow {
    const char* label;
    std::vector<std::string> args;
    Answer answer = Answer::Usage;
    unsigned hosts = ON_EVERY;
};
std::vector<RequestRow> requestRows(const Host& host);

// Rows as GoogleTest names a failing one.
inline void PrintTo(const SearchCase& row, std::ostream* os)
{
    *os << row.label;
}
inline void PrintTo(const WalkRow& row, std::ostream* os)
{
    *os << row.label;
}
inline void PrintTo(const WildRow& row, std::ostream* os)
{
    *os << row.label;
}
inline void PrintTo(const OddRow& row, std::ostream* os)
{
    *os << row.label;
}
inline void PrintTo(const UsageRow& row, std::ostream* os)
{
    *os << row.label;
}
inline void PrintTo(const RequestRow& row, std::ostream* os)
{
    *os << row.label;
}

} // namespace vt
