// Running vexil.exe and the small Windows test programs under Wine: one
// prefix for this test process (its registry copied from the run's freshly
// booted prefix, its own drives and its own wineserver, killed at exit), its
// drives pointed at fixture trees, the expected listing in the order the
// system reports each directory, and a console in tmux that a test reads as
// a person sees it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "harness.h"
#include "run.h"

namespace wine {

using vt::T1, vt::T2, vt::T3, vt::T4, vt::T5;

// This process's prefix, made on first use (the run's booted prefix is made
// then too when it is missing). Empty `skipped` when Wine runs here.
struct Prefix {
    std::string root;    // WINEPREFIX
    std::string skipped; // why no Wine test can run
};
Prefix& prefix();

// Points drive `letter` at `hostDir` (a symbolic link in the prefix).
void mapDrive(char letter, const std::string& hostDir);
// Starts the prefix's server and services again: Wine's mount manager
// reads the drives' volumes (their labels) only as it starts.
void restart();
// Makes \\SERVER\SHARE the folder `hostDir`.
void mapShare(const std::string& server, const std::string& share, const std::string& hostDir);

// Where the Windows build put vexil.exe and a test program ("names").
std::string vexilExe();
std::string tool(const std::string& name);

// The environment of every Wine call: the prefix, no debug output, the
// zone and a UTF-8 locale so that names and arguments pass unchanged.
std::vector<std::string> environment();

// A run of the Windows program `exe` (a host path) under Wine, with no
// console: standard error is its console. `cwd` is a host folder, which Wine
// turns into the drive that holds it.
vt::RunSpec spec(const std::string& exe, const std::vector<std::string>& args,
                 const std::string& cwd = "");
vt::RunResult runVexil(const std::vector<std::string>& args, const std::string& cwd);
// A test program's run that must succeed; its standard output.
std::string runTool(const std::string& name, const std::vector<std::string>& args,
                    const std::string& cwd = "");

// The expected listing of a walk from fixture directory `start` of the tree
// mapped to drive `letter`: each directory's lines after those of the
// directories below it, every directory's in the order the system reports
// them (asked of the names program). Every line must name an entry there.
std::string listing(const vt::Fixture& fx, char letter, const std::string& start,
                    const std::vector<e2e::Line>& lines);

// A console window in tmux running `batch` (lines of a batch file, run by
// Wine's cmd), or with `direct` the one Windows command line it holds alone
// (cmd ends at a break without waiting for the program it started); its
// screen read as a person sees it.
struct Console {
    Console(int width, int height, const std::vector<std::string>& batch, bool direct = false);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // The rows as they stand, trailing blanks cut, joined with '\n'.
    std::string screen();
    // Waits (a minute at most) until the screen holds `text`; false if not.
    bool waitFor(const std::string& text);
    // tmux's send-keys with these key names.
    void keys(const std::vector<std::string>& names);

    std::string socket;
    vt::Fixture scratch {"vexil-wine-con"}; // drive S: the batch file
};

} // namespace wine
