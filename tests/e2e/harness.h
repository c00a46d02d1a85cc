// What every end-to-end test needs: running the built vexil on a fixture
// (without a terminal, or on one through bench/ptyrun), the expected console
// bytes of a run, and the expected listing assembled in the walk's order from
// lines written out in full.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"
#include "run.h"
#include "tables.h"

namespace e2e {

// Entry times of the fixtures (fixture.h tells how a listing line shows each).
using vt::T1, vt::T2, vt::T3, vt::T4, vt::T5;

// Console pieces. Without a terminal (as every plain run here) the console
// gets the program's own texts alone: no status lines, no clearing, and
// `status` adds nothing. On a terminal (runOnTerminal) every directory
// entered shows on the status line: `statusLine`.
inline const std::string OPENING = "\r\n";
inline const std::string USAGE = "VEXIL Fast !\r\n Usage : VEXIL [ file(s) to find ]\r\n";
std::string status(const std::string& text);
std::string statusLine(const std::string& text);
std::string summary(const std::string& count);

// The directories the walk enters from fixture directory `start` (relative to
// the fixture root; "" for the root), in the order it enters them: a
// directory, then each of its subdirectories in readdir order with all below
// it. Links, "." and "..", and names holding a backslash are not entered.
std::vector<std::string> entered(const vt::Fixture& fx, const std::string& start);

// The status texts of those directories: `typed` (the start directory as the
// argument gives it, ending in '\') extended by each name and a backslash.
std::vector<std::string> statusTexts(const vt::Fixture& fx, const std::string& start,
                                     const std::string& typed);

// Console of a completed run that entered `texts` and listed `count`.
std::string console(const std::vector<std::string>& texts, const std::string& count);
// The same run's console on a terminal: a status line for each directory
// entered, in the order entered, cleared before the count; every line break
// as the terminal gets it (CR LF for LF).
std::string consoleOnTerminal(const std::vector<std::string>& texts, const std::string& count);
// Bytes as a terminal gets them: the terminal's own CR before every LF.
std::string asSent(const std::string& bytes);

// One listed entry, and the lines of some entries (tables.h).
using vt::Line, vt::linesNamed;

// The expected listing: each directory's lines after those of all the
// directories below it, a directory's own lines in readdir order. Every line
// given must name an entry that exists (a fault in the test otherwise).
std::string listing(const vt::Fixture& fx, const std::string& start,
                    const std::vector<Line>& lines);

vt::RunSpec spec(const std::vector<std::string>& args, const std::string& cwd = "");
vt::RunResult runVexil(const std::vector<std::string>& args, const std::string& cwd = "");

// Compares one captured stream with readable escapes on a mismatch.
::testing::AssertionResult sameBytes(const std::string& what, const std::string& expected,
                                     const std::string& actual);

// The whole outcome of a run: both streams and the exit status.
void expectRun(const vt::RunResult& r, const std::string& out, const std::string& err, int code);

// The run of `s` on a fresh pseudo-terminal of 80x24 as its controlling
// terminal (by the terminal runner, bench/ptyrun, given `options` first),
// standard input, output and error as `s` has them. `screen` gets every
// byte that reached the terminal.
vt::RunResult runOnTerminal(const vt::RunSpec& s, std::string& screen,
                            const std::vector<std::string>& options = {});

// A search that walks `texts` in that order and lists `out` and `count`,
// run twice: without a terminal (the console holds no status line) and on
// a terminal (each directory entered shows on the status line, in order).
// A listing written to a file (s.out) is read back from it.
void expectWalk(const vt::RunSpec& s, const std::string& out, const std::vector<std::string>& texts,
                const std::string& count);

} // namespace e2e
