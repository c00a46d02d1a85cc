// vexil.com under DOSBox: the listing written to a file and the exit status
// for the argument forms, the walk order and the line layout; the screen and
// the keyboard through small DOS helper programs (keys typed ahead, a copy of
// the text screen, a video mode); the stack the deepest walk needs; and the
// same fixture listed by the Linux build.
//
// Every case of the suite runs in one DOSBox session: drive C is the fixture
// tree, drive D holds the programs, the batch file and what each case wrote,
// drive E a tree as deep as DOS paths go, drive A a FAT12 floppy image made
// by mkfs.fat and filled by mtools, whose own reader the listing is held to.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "run.h"

namespace {

using vt::T1, vt::T2, vt::T3, vt::T4;

// Drive C: names in 8.3 form, as DOS has them; mounted with a volume label.
struct DriveC : vt::Fixture {
    DriveC() : vt::Fixture("vexil-dos-c")
    {
        // The drive is a folder of the fixture, so that its root's ".." too
        // has a fixed time.
        dir("C", T4);
        file("C/AUTOEXEC.BAT", 10, T2);
        file("C/README", 5, T3);
        file("C/LETTER.DOC", 7, T1);
        file("C/VERYLONG.TEX", 123456789, T4);
        dir("C/DOS", T2);
        file("C/DOS/DOS.SYS", 3, T1);
        dir("C/DOCS", T3);
        file("C/DOCS/README.TXT", 512, T1);
        file("C/DOCS/AUTO.BAT", 20, T4);
        dir("C/DOCS/LETTERS", T2);
        file("C/DOCS/LETTERS/NOTE.TXT", 100, T3);
        file("C/DOCS/LETTERS/LETTER.DOC", 200, T2);
        dir("C/OLD.DIR", T4);
        file("C/OLD.DIR/X.TXT", 1, T3);
        dir("C/EMPTY", T1);
        // One entry a directory: the order is the same whatever the host's.
        dir("C/CHAIN", T1);
        file("C/CHAIN/ONE.TXT", 1, T1);
        dir("C/CHAIN/A", T2);
        file("C/CHAIN/A/TWO.TXT", 22, T2);
        dir("C/CHAIN/A/B", T3);
        file("C/CHAIN/A/B/THREE.TXT", 333, T3);
        rootTime(T1);
        seal();
    }
};

// Drive E: a chain of directories as long as a DOS path can name.
const int DEEP_LEVELS = 30;
struct DriveE : vt::Fixture {
    DriveE() : vt::Fixture("vexil-dos-e")
    {
        std::string path = "DEEP";
        dir(path, T1);
        for (int i = 0; i < DEEP_LEVELS; i++) {
            path += "/A";
            dir(path, T1);
        }
        file(path + "/LAST.TXT", 4, T2);
        rootTime(T1);
        seal();
    }
};

// Drive A: the entries of the floppy image, each made in this order (so
// the image holds them unsorted), with its time and the attributes that
// mattrib sets (mtools marks every file it copies for archiving).
const int FOLDER = -1;
const time_t T0 = vt::utc(1980, 1, 1, 0, 0, 0); // the oldest time DOS has
struct FloppyEntry {
    const char* path;
    int size; // FOLDER for a directory
    time_t time;
    std::vector<std::string> attributes;
};
const FloppyEntry FLOPPY[] = {
    {"README.TXT", 5, T1, {}},
    {"IO.SYS", 128, T0, {"+r", "+h", "+s"}},
    {"MSDOS.SYS", 9, T0, {"+r", "+h", "+s", "-a"}},
    {"ZETA.TXT", 9, T3, {"+r", "-a"}},
    {"KERNEL", 0, T2, {"-a"}},
    {"ALPHA.TXT", 1, T4, {}},
    {"DOCS", FOLDER, T3, {}},
    {"DOCS/LETTERS", FOLDER, T2, {}},
    {"DOCS/LETTERS/NOTE.TXT", 100, T3, {}},
    {"DOCS/LETTERS/ANOTE.TXT", 7, T1, {"+h"}},
    {"DOCS/SECRET.TXT", 20, T4, {"+h", "+r"}},
    {"DOCS/AUTO.BAT", 20, T4, {"+s"}},
    {"DOCS/README.TXT", 512, T1, {"+r"}},
    {"HID", FOLDER, T2, {"+h"}},
    {"HID/INSIDE.TXT", 4, T1, {}},
    {"SYSDIR", FOLDER, T4, {"+s"}},
    {"SYSDIR/INSIDE.TXT", 4, T1, {}},
};

// A program of dosfstools or mtools, where Debian puts it.
std::string imageTool(const std::string& name)
{
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
        if (access((dir + name).c_str(), X_OK) == 0)
            return dir + name;
    return "";
}

// Runs one of the image tools with `args`: its output, or `failure` set.
std::string runImageTool(const std::string& name, const std::vector<std::string>& args,
                         const std::string& home, std::string& failure)
{
    if (!failure.empty())
        return "";
    vt::RunSpec spec;
    spec.program = imageTool(name);
    if (spec.program.empty()) {
        failure = name + " is missing (scripts/deps.sh test installs mtools and dosfstools)";
        return "";
    }
    spec.args = args;
    // No geometry check of the image file, no long names, no user's settings.
    spec.env = {"MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1", "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
                "HOME=" + home};
    vt::RunResult r = vt::run(spec);
    if (!r.exited || r.code != 0)
        failure = name + ": " + vt::describe(r) + " " + r.err;
    return r.out;
}

struct Case {
    std::string out, rc, screen; // file names on drive D
};

// What a case does besides running vexil with its listing in a file.
const unsigned SCREEN = 1;     // clears the screen first and copies it after
const unsigned OWN_OUTPUT = 2; // leaves the listing where the argument sends it
                               // (the screen, or a redirection of its own)

// The DOSBox session: the batch file is written case by case, then run once.
struct Session {
    DriveC c;
    DriveE e;
    vt::Fixture d {"vexil-dos-d"};
    vt::Fixture staged {"vexil-dos-a"}; // drive A's entries, one folder each
    std::string image;                  // drive A's image, on drive D
    std::string batch = "@echo off\r\n";
    std::map<std::string, Case> cases;
    std::string failure;       // empty when the session ran
    std::string floppyFailure; // empty when drive A was made
    std::string skipped;       // why nothing ran, where DOSBox is missing

    void line(const std::string& text) { batch += text + "\r\n"; }

    // A run of vexil with its listing in a file: `before` are batch lines run
    // first, `flags` say what else (SCREEN, OWN_OUTPUT).
    void add(const std::string& name, const std::string& args,
             const std::vector<std::string>& before = {}, unsigned flags = 0,
             const std::string& program = "VEXIL.COM")
    {
        Case k;
        std::string n = std::to_string(cases.size());
        k.out = n + ".OUT";
        k.rc = n + ".RC";
        if (flags & SCREEN) {
            k.screen = n + ".SCR";
            line("D:\\SETSCR.COM 3 07");
        }
        for (const std::string& b : before)
            line(b);
        line("D:\\" + program + (args.empty() ? "" : " " + args)
             + (flags & OWN_OUTPUT ? "" : " > D:\\" + k.out));
        line("CALL D:\\RC.BAT D:\\" + k.rc);
        if (flags & SCREEN)
            line("D:\\SCREEN.COM > D:\\" + k.screen);
        cases[name] = k;
    }

    // mtools, given `args`, on drive A's image.
    std::string mtools(const std::string& tool, std::vector<std::string> args)
    {
        args.insert(args.begin(), {"-i", image});
        return runImageTool(tool, args, d.root, floppyFailure);
    }

    // Drive A: a 1.44 MB FAT12 image with the volume label VEXILVOL, each
    // entry copied in from a folder of its own with its time (mcopy -m), so
    // that the image holds them in the order made.
    void makeFloppy()
    {
        image = d.path("FLOPPY.IMG");
        runImageTool("mkfs.fat", {"-C", "-F", "12", "-n", "VEXILVOL", "--invariant", image, "1440"},
                     d.root, floppyFailure);
        // Entry n is staged as n/NAME.
        auto staging = [](int n, const std::string& path) {
            return std::to_string(n) + "/" + path.substr(path.rfind('/') + 1);
        };
        int n = 0;
        for (const FloppyEntry& e : FLOPPY) {
            staged.dir(std::to_string(n));
            if (e.size == FOLDER)
                staged.dir(staging(n++, e.path), e.time);
            else
                staged.file(staging(n++, e.path), e.size, e.time);
        }
        staged.seal();
        n = 0;
        for (const FloppyEntry& e : FLOPPY) {
            std::string path = e.path;
            size_t slash = path.rfind('/');
            std::string into = slash == std::string::npos ? "" : path.substr(0, slash);
            mtools("mcopy", {"-s", "-m", staged.path(staging(n++, path)), "::/" + into});
            if (!e.attributes.empty()) {
                std::vector<std::string> args = e.attributes;
                args.push_back("::/" + path);
                mtools("mattrib", args);
            }
        }
    }

    void run()
    {
        if (access("/usr/bin/dosbox", X_OK) != 0) {
            skipped = "DOSBox is not installed (/usr/bin/dosbox; scripts/deps.sh test installs it)";
            return;
        }
        makeFloppy();
        const std::string dosDir = VEXIL_DOS_DIR;
        const char* programs[][2] = {
            {"vexil.com", "VEXIL.COM"},
            {"vexil-stack.com", "VSTACK.COM"},
            {"tests/dos/tools/keys.com", "KEYS.COM"},
            {"tests/dos/tools/screen.com", "SCREEN.COM"},
            {"tests/dos/tools/setscr.com", "SETSCR.COM"},
            {"tests/dos/tools/breakkey.com", "BREAKKEY.COM"},
            {"tests/dos/tools/snapshot.com", "SNAPSHOT.COM"},
            {"tests/dos/tools/eatmem.com", "EATMEM.COM"},
        };
        for (auto& p : programs) {
            std::string image = vt::readFile(dosDir + "/" + p[0]);
            if (image.empty()) {
                failure = "missing " + dosDir + "/" + p[0];
                return;
            }
            write(p[1], image);
        }
        // The exit status of the last program, found by "if errorlevel",
        // which is true for that status and every one below it.
        std::string rcBatch = "@echo off\r\n";
        for (int i = 0; i < 256; i++)
            rcBatch += "if errorlevel " + std::to_string(i) + " set RC=" + std::to_string(i)
                + "\r\n";
        rcBatch += "echo %RC%> %1\r\n";
        write("RC.BAT", rcBatch);
        line("exit");
        write("RUN.BAT", batch);

        vt::RunSpec spec;
        spec.program = "/usr/bin/dosbox";
        spec.args = {
            "-conf", d.path("DOSBOX.CNF"), "-c", "mount c " + c.path("C") + " -label VEXILVOL",
            "-c",    "mount d " + d.root,  "-c", "mount e " + e.root};
        if (floppyFailure.empty())
            spec.args.insert(spec.args.end(), {"-c", "imgmount a " + image + " -t floppy"});
        spec.args.insert(spec.args.end(), {"-c", "c:", "-c", "D:\\RUN.BAT"});
        write("DOSBOX.CNF",
              "[sdl]\nfullscreen=false\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
              "[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n");
        spec.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + d.root};
        spec.out = vt::devNull();
        spec.timeoutSeconds = 120;
        vt::RunResult r = vt::run(spec);
        if (!r.exited || r.code != 0)
            failure = "dosbox: " + vt::describe(r) + " " + r.err;
    }

    void write(const std::string& name, const std::string& bytes)
    {
        FILE* f = fopen(d.path(name).c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }

    std::string read(const std::string& name) const { return vt::readFile(d.path(name)); }
};

Session* session;

// Rows of the 80 x 25 text screen as SCREEN.COM copies it: `rows` first,
// the rest blank, then where the cursor is, in colour text mode with no key
// left waiting.
std::string screenOf(const std::vector<std::string>& rows, int cursorRow, int cursorColumn,
                     int mode = 3)
{
    std::string s;
    for (int i = 0; i < 25; i++)
        s += (i < static_cast<int>(rows.size()) ? rows[i] : "") + "\r\n";
    char cursor[64];
    snprintf(cursor, sizeof cursor, "cursor %02d %02d mode %02d keys 00\r\n", cursorRow,
             cursorColumn, mode);
    return s + cursor;
}

std::string lines(const std::vector<std::string>& list)
{
    std::string s;
    for (const std::string& l : list)
        s += l + "\r\n";
    return s;
}

class Dos : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session = new Session;
        Session& s = *session;
        // The argument forms, run from drive C's root.
        s.add("docs-txt", "C:\\DOCS\\*.TXT");
        s.add("bat", "*.BAT");
        s.add("relative", "DOCS\\*.BAT");
        s.add("bare-drive", "C:README");
        s.add("no-slash", "C:\\DOS");
        s.add("dir-only", "C:\\DOS\\");
        s.add("two-dots", "LETTER.DOC.OLD");
        s.add("long", "VERYLONGNAME.TEXT");
        s.add("dot", "C:\\DOCS\\.");
        s.add("dot-root", ".");
        s.add("all", "C:\\DOCS\\*.*");
        s.add("old-dir", "C:\\OLD.DIR\\*.*");
        s.add("empty", "C:\\EMPTY\\*.TXT");
        s.add("missing", "C:\\NONE\\*.*", {}, SCREEN);
        s.add("volume", "C:\\VEXILVOL");
        s.add("lower-case", "c:\\docs\\letters\\*.txt");
        s.add("chain", "CHAIN\\*.TXT");
        s.add("docs-relative", "DOCS\\*.TXT");
        s.add("usage-none", "", {}, SCREEN | OWN_OUTPUT);
        s.add("usage-two", "C:\\ *.TXT");
        // A slash ends the directory part as a backslash does; /? asks for
        // the usage text, and --help, a Linux habit, is a pattern here.
        s.add("slash", "C:/DOCS/*.TXT");
        s.add("slash-relative", "DOCS/*.BAT");
        s.add("slash-mixed", "C:/DOCS\\LETTERS/*.*");
        s.add("help", "/?", {}, SCREEN);
        s.add("long-help", "--help", {}, SCREEN);
        // The screen and the keyboard.
        s.add("summary", "C:\\DOCS\\*.TXT", {}, SCREEN);
        s.add("on-screen", "C:\\CHAIN\\*.TXT", {}, SCREEN | OWN_OUTPUT);
        s.add("one-key", "C:\\DOCS\\*.*", {"D:\\KEYS.COM 1E61"}, SCREEN);
        s.add("keys-ahead", "C:\\DOCS\\*.*", {"D:\\KEYS.COM 1E61 3062 3B00 011B 1C0D"},
              SCREEN | OWN_OUTPUT);
        s.add("colours", "C:\\CHAIN\\*.TXT", {"D:\\SETSCR.COM 3 1E"}, SCREEN);
        s.line("D:\\SCREEN.COM A > D:\\COLOURS.ATR");
        s.add("graphics", "C:\\CHAIN\\*.TXT", {"D:\\SETSCR.COM 13"}, SCREEN);
        s.add("long-status", "E:\\DEEP\\*.TXT", {"D:\\KEYS.COM 1E61"}, SCREEN);
        // The screen as it is at the first key test, which comes when the
        // deepest directory's walk returns: its status line is showing.
        s.add("status", "E:\\DEEP\\*.NON", {"D:\\SNAPSHOT.COM 1"}, SCREEN);
        s.line("D:\\SNAPSHOT.COM > D:\\STATUS.SNP");
        s.add("status-40", "E:\\DEEP\\*.NON", {"D:\\SETSCR.COM 1 07", "D:\\SNAPSHOT.COM 1"},
              SCREEN);
        s.line("D:\\SNAPSHOT.COM > D:\\STATUS40.SNP");
        // A device that takes fewer bytes than written (AUX, with nothing on
        // the serial port).
        s.add("failed-write", "C:\\DOCS\\*.TXT > AUX", {}, SCREEN | OWN_OUTPUT);
        // The deepest walk DOS paths allow, measured.
        s.add("stack", "E:\\DEEP\\*.*", {}, 0, "VSTACK.COM");
        // Ctrl-Break at the second key test (BREAKKEY stays resident, so last).
        s.add("break", "C:\\DOCS\\*.*", {"D:\\BREAKKEY.COM 2"}, SCREEN);
        s.add("after-break", "C:\\DOCS\\*.TXT");
        // Drive A, the FAT image: the whole walk, and the volume label.
        s.add("floppy", "A:\\*.*");
        s.add("floppy-label", "A:\\VEXILVOL");
        // Less memory than the program, its data and its stack need (EATMEM
        // keeps the rest for good, so last).
        s.add("no-memory", "C:\\DOCS\\*.TXT", {"D:\\EATMEM.COM 540"}, SCREEN);
        s.run();
    }

    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
    }

    void SetUp() override
    {
        if (!session->skipped.empty())
            GTEST_SKIP() << session->skipped;
        ASSERT_EQ(session->failure, "");
    }

    static std::string out(const std::string& name)
    {
        return session->read(session->cases.at(name).out);
    }
    static std::string rc(const std::string& name)
    {
        return session->read(session->cases.at(name).rc);
    }
    static std::string screen(const std::string& name)
    {
        return session->read(session->cases.at(name).screen);
    }
};

// One entry of a directory of drive A, as mtools reads it from the image.
struct FatEntry {
    std::string name;
    bool folder = false;
    unsigned long size = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string attributes; // the letters mattrib shows: R, H, S, A
};

// The entries of directory `dir` of drive A ("" for the root, else as
// "DOCS/LETTERS") in the image's own order, as `mdir -a` lists them, each
// with the attributes that `mattrib` reports of it.
std::vector<FatEntry> fatDirectory(const std::string& dir)
{
    std::string where = "::/" + dir;
    std::map<std::string, std::string> attributes;
    std::istringstream marks(session->mtools("mattrib", {where + (dir.empty() ? "*" : "/*")}));
    for (std::string line; std::getline(marks, line);) {
        // "  A  SHR     ::/DIR/NAME"
        size_t at = line.find("::/");
        if (at != std::string::npos)
            attributes[line.substr(line.rfind('/') + 1)] = line.substr(0, at);
    }
    std::vector<FatEntry> entries;
    std::istringstream listing(session->mtools("mdir", {"-a", where}));
    for (std::string line; std::getline(listing, line);) {
        // "NAME     EXT       SIZE YYYY-MM-DD  HH:MM", or <DIR> for the size
        if (line.size() < 13 || line[8] != ' ')
            continue;
        std::istringstream rest(line.substr(12));
        std::string size, date;
        FatEntry e;
        char colon = 0;
        if (!(rest >> size >> date >> e.hour >> colon >> e.minute) || colon != ':'
            || sscanf(date.c_str(), "%4u-%2u-%2u", &e.year, &e.month, &e.day) != 3)
            continue; // a heading or the totals
        auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
        std::string ext = trimmed(line.substr(9, 3));
        e.name = trimmed(line.substr(0, 8)) + (ext.empty() ? "" : "." + ext);
        e.folder = size == "<DIR>";
        e.size = e.folder ? 0 : strtoul(size.c_str(), nullptr, 10);
        e.attributes = attributes[e.name];
        entries.push_back(e);
    }
    return entries;
}

// The listing line of `e` found in `dos`, in the layout of every listing.
std::string listingLine(const FatEntry& e, const std::string& dos)
{
    auto has = [&](char c) { return e.attributes.find(c) != std::string::npos; };
    char line[200];
    if (e.folder)
        snprintf(line, sizeof line, "%12s   Directory %3u/%02u/%4u %2u:%02u %s\r\n", e.name.c_str(),
                 e.day, e.month, e.year, e.hour, e.minute, dos.c_str());
    else
        snprintf(line, sizeof line, "%12s %8lu %c%c%c%c%3u/%02u/%4u %2u:%02u %s\r\n",
                 e.name.c_str(), e.size, has('R') ? 'R' : ' ', has('H') ? 'H' : ' ',
                 has('S') ? 'S' : ' ', has('A') ? 'A' : ' ', e.day, e.month, e.year, e.hour,
                 e.minute, dos.c_str());
    return line;
}

// The listing of drive A's directory `dir` and everything below it, as the
// walk makes it of what mtools reads: the subdirectories walked first, then
// the directory's own entries, each pass in the image's order. DOSBox
// enters no hidden or system directory (its own DIR and CD cannot either),
// so nothing below one is listed here, and it reports the name of a file
// without an extension with a dot after it ("KERNEL."), as DOS does not.
std::string expectedWalk(const std::string& dir)
{
    std::string dos = "A:\\";
    for (char c : dir)
        dos += c == '/' ? '\\' : c;
    if (!dir.empty())
        dos += '\\';
    std::vector<FatEntry> entries = fatDirectory(dir);
    std::string listing;
    for (const FatEntry& e : entries)
        if (e.folder && e.name[0] != '.' && e.attributes.find_first_of("HS") == std::string::npos)
            listing += expectedWalk(dir.empty() ? e.name : dir + "/" + e.name);
    for (FatEntry e : entries) {
        if (!e.folder && e.name.find('.') == std::string::npos)
            e.name += '.';
        listing += listingLine(e, dos);
    }
    return listing;
}

// The argument split, as the listing of each form shows it: where the walk
// starts, the pattern it lists, and that it ends with status 0.
TEST_F(Dos, ArgumentForms)
{
    struct Row {
        const char* name;
        std::vector<std::string> listing;
    };
    const Row rows[] = {
        {"docs-txt",
         {"    NOTE.TXT      100    A 31/12/2024 23:59 C:\\DOCS\\LETTERS\\",
          "  README.TXT      512    A  5/03/1980  9:07 C:\\DOCS\\"}},
        {"bat",
         {"    AUTO.BAT       20    A  9/01/1999  0:05 \\DOCS\\",
          "AUTOEXEC.BAT       10    A 21/11/1980 14:30 \\"}},
        {"relative", {"    AUTO.BAT       20    A  9/01/1999  0:05 DOCS\\"}},
        {"bare-drive",
         {"  README.TXT      512    A  5/03/1980  9:07 C:\\DOCS\\",
          "      README        5    A 31/12/2024 23:59 C:\\"}},
        {"no-slash",
         {"     DOS.SYS        3    A  5/03/1980  9:07 C:\\DOS\\",
          "         DOS   Directory  21/11/1980 14:30 C:\\"}},
        {"dir-only",
         {"           .   Directory  21/11/1980 14:30 C:\\DOS\\",
          "          ..   Directory   9/01/1999  0:05 C:\\DOS\\",
          "     DOS.SYS        3    A  5/03/1980  9:07 C:\\DOS\\"}},
        {"two-dots",
         {"  LETTER.DOC      200    A 21/11/1980 14:30 \\DOCS\\LETTERS\\",
          "  LETTER.DOC        7    A  5/03/1980  9:07 \\"}},
        {"long", {"VERYLONG.TEX 123456789    A  9/01/1999  0:05 \\"}},
        // The volume label, as DOS reports it in the root: no flag, no date.
        {"volume", {"    VEXILVOL        0       0/00/1980  0:00 C:\\"}},
        {"empty", {}},
        {"missing", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(out(row.name), lines(row.listing));
        EXPECT_EQ(rc(row.name), "0\r\n");
    }
}

// "*." finds names without an extension, "." and ".." among them; "*.*"
// lists every entry below the start, each directory's after those of the
// directories below it; a directory with an extension is walked into.
TEST_F(Dos, WalkOrderAndDotEntries)
{
    EXPECT_EQ(out("dot"),
              lines({
                  "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
                  "          ..   Directory  31/12/2024 23:59 C:\\DOCS\\LETTERS\\",
                  "           .   Directory  31/12/2024 23:59 C:\\DOCS\\",
                  "          ..   Directory   9/01/1999  0:05 C:\\DOCS\\",
                  "     LETTERS   Directory  21/11/1980 14:30 C:\\DOCS\\",
              }));
    // The last row of the split's examples: "." searches "*." from the root,
    // where DOS reports the volume label too.
    EXPECT_EQ(out("dot-root"),
              lines({
                  "           .   Directory  31/12/2024 23:59 \\CHAIN\\A\\B\\",
                  "          ..   Directory  21/11/1980 14:30 \\CHAIN\\A\\B\\",
                  "           .   Directory  21/11/1980 14:30 \\CHAIN\\A\\",
                  "          ..   Directory   5/03/1980  9:07 \\CHAIN\\A\\",
                  "           B   Directory  31/12/2024 23:59 \\CHAIN\\A\\",
                  "           .   Directory   5/03/1980  9:07 \\CHAIN\\",
                  "          ..   Directory   9/01/1999  0:05 \\CHAIN\\",
                  "           A   Directory  21/11/1980 14:30 \\CHAIN\\",
                  "           .   Directory  21/11/1980 14:30 \\DOCS\\LETTERS\\",
                  "          ..   Directory  31/12/2024 23:59 \\DOCS\\LETTERS\\",
                  "           .   Directory  31/12/2024 23:59 \\DOCS\\",
                  "          ..   Directory   9/01/1999  0:05 \\DOCS\\",
                  "     LETTERS   Directory  21/11/1980 14:30 \\DOCS\\",
                  "           .   Directory  21/11/1980 14:30 \\DOS\\",
                  "          ..   Directory   9/01/1999  0:05 \\DOS\\",
                  "           .   Directory   5/03/1980  9:07 \\EMPTY\\",
                  "          ..   Directory   9/01/1999  0:05 \\EMPTY\\",
                  "           .   Directory   9/01/1999  0:05 \\OLD.DIR\\",
                  "          ..   Directory   9/01/1999  0:05 \\OLD.DIR\\",
                  "    VEXILVOL        0       0/00/1980  0:00 \\",
                  "           .   Directory   9/01/1999  0:05 \\",
                  "          ..   Directory   5/03/1980  9:07 \\",
                  "       CHAIN   Directory   5/03/1980  9:07 \\",
                  "        DOCS   Directory  31/12/2024 23:59 \\",
                  "         DOS   Directory  21/11/1980 14:30 \\",
                  "       EMPTY   Directory   5/03/1980  9:07 \\",
                  "      README        5    A 31/12/2024 23:59 \\",
              }));
    EXPECT_EQ(out("all"),
              lines({
                  "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
                  "          ..   Directory  31/12/2024 23:59 C:\\DOCS\\LETTERS\\",
                  "  LETTER.DOC      200    A 21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
                  "    NOTE.TXT      100    A 31/12/2024 23:59 C:\\DOCS\\LETTERS\\",
                  "           .   Directory  31/12/2024 23:59 C:\\DOCS\\",
                  "          ..   Directory   9/01/1999  0:05 C:\\DOCS\\",
                  "     LETTERS   Directory  21/11/1980 14:30 C:\\DOCS\\",
                  "    AUTO.BAT       20    A  9/01/1999  0:05 C:\\DOCS\\",
                  "  README.TXT      512    A  5/03/1980  9:07 C:\\DOCS\\",
              }));
    EXPECT_EQ(out("old-dir"),
              lines({
                  "           .   Directory   9/01/1999  0:05 C:\\OLD.DIR\\",
                  "          ..   Directory   9/01/1999  0:05 C:\\OLD.DIR\\",
                  "       X.TXT        1    A 31/12/2024 23:59 C:\\OLD.DIR\\",
              }));
    // The directory text is as typed, extended by the names DOS reports.
    EXPECT_EQ(out("lower-case"),
              lines({
                  "    NOTE.TXT      100    A 31/12/2024 23:59 c:\\docs\\letters\\",
              }));
    for (const char* name : {"dot", "dot-root", "all", "old-dir", "lower-case"})
        EXPECT_EQ(rc(name), "0\r\n") << name;
}

// The usage text goes to the console only; nothing is listed.
TEST_F(Dos, Usage)
{
    EXPECT_EQ(screen("usage-none"),
              screenOf({"VEXIL Fast !", " Usage : VEXIL [ file(s) to find ]"}, 2, 0));
    EXPECT_EQ(rc("usage-none"), "0\r\n");
    EXPECT_EQ(out("usage-two"), "");
    EXPECT_EQ(rc("usage-two"), "0\r\n");
}

// A slash in the argument ends the directory part, on DOS as on Linux: the
// walk starts there and shows the directory as typed.
TEST_F(Dos, SlashInTheArgument)
{
    EXPECT_EQ(out("slash"),
              lines({"    NOTE.TXT      100    A 31/12/2024 23:59 C:/DOCS/LETTERS\\",
                     "  README.TXT      512    A  5/03/1980  9:07 C:/DOCS/"}));
    EXPECT_EQ(out("slash-relative"), lines({"    AUTO.BAT       20    A  9/01/1999  0:05 DOCS/"}));
    EXPECT_EQ(out("slash-mixed"),
              lines({
                  "           .   Directory  21/11/1980 14:30 C:/DOCS\\LETTERS/",
                  "          ..   Directory  31/12/2024 23:59 C:/DOCS\\LETTERS/",
                  "  LETTER.DOC      200    A 21/11/1980 14:30 C:/DOCS\\LETTERS/",
                  "    NOTE.TXT      100    A 31/12/2024 23:59 C:/DOCS\\LETTERS/",
              }));
    for (const char* name : {"slash", "slash-relative", "slash-mixed"})
        EXPECT_EQ(rc(name), "0\r\n") << name;
}

// /? shows the usage text and searches nothing; --help is searched for.
TEST_F(Dos, HelpArgument)
{
    EXPECT_EQ(out("help"), "");
    EXPECT_EQ(screen("help"),
              screenOf({"VEXIL Fast !", " Usage : VEXIL [ file(s) to find ]"}, 2, 0));
    EXPECT_EQ(rc("help"), "0\r\n");
    EXPECT_EQ(out("long-help"), "");
    EXPECT_EQ(screen("long-help"), screenOf({"", "", "0 file(s) found"}, 3, 0));
    EXPECT_EQ(rc("long-help"), "0\r\n");
}

// The console: the empty opening line, the status line cleared at the end,
// the summary; with the listing on the screen its lines take the status
// line's place.
TEST_F(Dos, Screen)
{
    EXPECT_EQ(screen("missing"), screenOf({"", "", "0 file(s) found"}, 3, 0));
    EXPECT_EQ(screen("summary"), screenOf({"", "", "2 file(s) found"}, 3, 0));
    EXPECT_EQ(screen("on-screen"),
              screenOf(
                  {
                      "",
                      "   THREE.TXT      333    A 31/12/2024 23:59 C:\\CHAIN\\A\\B\\",
                      "     TWO.TXT       22    A 21/11/1980 14:30 C:\\CHAIN\\A\\",
                      "     ONE.TXT        1    A  5/03/1980  9:07 C:\\CHAIN\\",
                      "",
                      "3 file(s) found",
                  },
                  6, 0));
    EXPECT_EQ(rc("on-screen"), "0\r\n");
    // A graphics screen is switched to colour text first.
    EXPECT_EQ(screen("graphics"), screenOf({"", "", "3 file(s) found"}, 3, 0));
}

// While the walk runs, the status line shows the directory being searched,
// the cursor back at its start; on a screen narrower than the text it is
// shortened around "..." so that it never wraps.
TEST_F(Dos, StatusLine)
{
    std::string deepest = "E:\\DEEP\\";
    for (int i = 0; i < DEEP_LEVELS; i++)
        deepest += "A\\";
    EXPECT_EQ(session->read("STATUS.SNP"), screenOf({"", deepest}, 1, 0));
    EXPECT_EQ(session->read("STATUS40.SNP"),
              screenOf({"", "E:\\DEEP\\A\\A\\A\\A\\A\\...A\\A\\A\\A\\A\\A\\A\\A\\A\\"}, 1, 0, 1));
    EXPECT_EQ(screen("status"), screenOf({"", "", "0 file(s) found"}, 3, 0));
    EXPECT_EQ(out("status"), "");
}

// Text is written in the colours found under the cursor at start: on a
// screen cleared in yellow on blue, every cell stays so.
TEST_F(Dos, Colours)
{
    EXPECT_EQ(screen("colours"), screenOf({"", "", "3 file(s) found"}, 3, 0));
    std::string row;
    for (int i = 0; i < 80; i++)
        row += "1E";
    std::string colours = session->read("COLOURS.ATR");
    EXPECT_EQ(colours.substr(0, 25 * 162), lines(std::vector<std::string>(25, row)));
}

// A key typed stops the walk after the line being listed: the notice, the
// keys taken, the count of what was listed. Keys typed ahead are all taken,
// a function key as two characters, and none is left for what runs next.
TEST_F(Dos, StopByKey)
{
    EXPECT_EQ(out("one-key"),
              lines({
                  "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
              }));
    EXPECT_EQ(screen("one-key"),
              screenOf(
                  {
                      "",
                      "Recherche interrompue par l'utilisateur.",
                      "",
                      "1 file(s) found",
                  },
                  4, 0));
    EXPECT_EQ(rc("one-key"), "0\r\n");

    EXPECT_EQ(screen("keys-ahead"),
              screenOf(
                  {
                      "",
                      "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
                      "Recherche interrompue par l'utilisateur.",
                      "",
                      "1 file(s) found",
                  },
                  5, 0));
    // The notice clears what a longer status text left on its line.
    EXPECT_EQ(screen("long-status"),
              screenOf(
                  {
                      "",
                      "Recherche interrompue par l'utilisateur.",
                      "",
                      "1 file(s) found",
                  },
                  4, 0));
}

// Ctrl-Break ends the run at the next console write: the keys waiting are
// thrown away, ^C replaces the status line, no notice and no summary, exit
// status 255; what was listed before it is passed on. Later runs are not
// touched by it.
TEST_F(Dos, CtrlBreak)
{
    EXPECT_EQ(rc("break"), "255\r\n");
    EXPECT_EQ(screen("break"), screenOf({"", "^C"}, 2, 0));
    EXPECT_EQ(out("break"),
              lines({
                  "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\",
                  "          ..   Directory  31/12/2024 23:59 C:\\DOCS\\LETTERS\\",
              }));
    EXPECT_EQ(rc("after-break"), "0\r\n");
    EXPECT_EQ(out("after-break"), out("docs-txt"));
}

// A refused write ends the run at once with its code: no summary, and the
// status line is left as the failure found it.
TEST_F(Dos, FailedWrite)
{
    EXPECT_EQ(rc("failed-write"), "101\r\n");
    EXPECT_EQ(screen("failed-write"), screenOf({"", "C:\\DOCS\\LETTERS\\"}, 1, 0));
}

// Started with less memory than it needs, vexil says so and ends with DOS's
// code for it, before anything is searched or listed.
TEST_F(Dos, NotEnoughMemory)
{
    EXPECT_EQ(rc("no-memory"), "8\r\n");
    EXPECT_EQ(screen("no-memory"), screenOf({"Not enough memory"}, 1, 0));
    EXPECT_EQ(out("no-memory"), "");
}

// The deepest walk a DOS path allows stays well inside the 16 KB stack, and
// its listing, larger than the listing buffer, arrives whole and in order.
TEST_F(Dos, StackOfTheDeepestWalk)
{
    std::vector<std::string> expected;
    for (int level = DEEP_LEVELS; level >= 0; level--) {
        std::string dir = "E:\\DEEP\\";
        for (int i = 0; i < level; i++)
            dir += "A\\";
        expected.push_back("           .   Directory   5/03/1980  9:07 " + dir);
        expected.push_back("          ..   Directory   5/03/1980  9:07 " + dir);
        expected.push_back(level == DEEP_LEVELS
                               ? "    LAST.TXT        4    A 21/11/1980 14:30 " + dir
                               : "           A   Directory   5/03/1980  9:07 " + dir);
    }
    std::string listing = out("stack");
    size_t at = listing.rfind("stack used: ");
    ASSERT_NE(at, std::string::npos) << listing;
    EXPECT_GT(at, 4096u);
    EXPECT_EQ(listing.substr(0, at), lines(expected));
    long used = atol(listing.c_str() + at + 12);
    EXPECT_GT(used, 0);
    EXPECT_LT(used, 16384);
    RecordProperty("stack_bytes", static_cast<int>(used));
    printf("stack used by the deepest walk (%d levels): %ld bytes\n", DEEP_LEVELS, used);
}

// On a FAT image, the listing is what mtools reads there: hidden, system,
// read-only and archive-marked files in the root and in folders, with their
// flags, sizes and times, in the order the image holds them. The volume
// label is not listed: DOSBox reports none on an image.
TEST_F(Dos, FatImage)
{
    ASSERT_EQ(session->floppyFailure, "");
    std::string expected = expectedWalk("");
    ASSERT_EQ(session->floppyFailure, "");
    EXPECT_EQ(out("floppy"), expected);
    EXPECT_EQ(rc("floppy"), "0\r\n");
    // The design's own line of a file with every flag.
    EXPECT_NE(out("floppy").find("      IO.SYS      128 RHSA  1/01/1980  0:00 A:\\\r\n"),
              std::string::npos);
    EXPECT_EQ(out("floppy-label"), "");
    EXPECT_EQ(rc("floppy-label"), "0\r\n");
}

// Where the hosts agree, the Linux build lists the same bytes.
TEST_F(Dos, SameListingAsLinux)
{
    // One match and at most one subdirectory in each directory: the order
    // is the same whichever order the host keeps its directories in.
    const char* cases[][2] = {{"chain", "CHAIN\\*.TXT"}, {"docs-relative", "DOCS\\*.TXT"}};
    for (auto& [name, args] : cases) {
        SCOPED_TRACE(args);
        vt::RunSpec spec;
        spec.program = VEXIL_PATH;
        spec.args = {args};
        spec.cwd = session->c.path("C");
        spec.err = vt::devNull();
        vt::RunResult linux = vt::run(spec);
        ASSERT_TRUE(linux.exited && linux.code == 0) << vt::describe(linux);
        EXPECT_EQ(out(name), linux.out);
        EXPECT_NE(linux.out, "");
    }
}

} // namespace
