// A pseudo-terminal with a terminal emulator on its far side, for tests that
// look at a program the way a person at a terminal does: the program runs with
// the terminal as its controlling terminal (/dev/tty), keys are typed into it,
// and what it writes is drawn on an emulated screen whose rows are read back
// as text. The harness keeps the terminal's own side open, so that its modes,
// file flags and input queue can be read before and after the program.
//
// Nothing here waits for a fixed time: every wait is for something to happen
// (text on the screen, bytes in the output, the program's end), with a
// generous deadline that only guards against a hang.
//
// Fixture trees, the readdir order, how a program ended and readable bytes
// come from the tests' shared support (fixture.h, run.h).
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <vector>

#include "run.h"

struct VTerm;
struct VTermScreen;

namespace term {

// Where the program's standard output goes.
enum class Out {
    Terminal, // the terminal itself, like standard input and error
    File,     // `Spawn::outPath`, created or truncated
    Pipe,     // a pipe that the test reads (or leaves unread to hold the
              // program in a write once the pipe is full)
    DevFull,  // /dev/full: every write fails
    Socket,   // a stream socket, read (or left unread) as the pipe is
};

struct Spawn {
    std::vector<std::string> argv; // argv[0] is the program's path
    std::string cwd;               // empty: the test's own
    std::vector<std::string> env = {"TZ=UTC", "LC_ALL=C", "PATH=/usr/bin:/bin", "TERM=xterm"};
    Out out = Out::Terminal;
    std::string outPath;
    int pipeSize = 0; // F_SETPIPE_SZ for Out::Pipe, SO_SNDBUF for Out::Socket (0: the default)
    // Out::Pipe without jobControl: a program that reads the pipe in the
    // harness's place, on this terminal and in the program's process group,
    // as the next program of a shell's pipeline does (`| cat`). Empty: the
    // harness reads it.
    std::vector<std::string> pipeReader;
    // False: the program is the session leader and its own process group
    // holds the terminal. True: a small stand-in for a shell leads the
    // session and runs the program as its foreground job, so that Ctrl-Z can
    // really stop it (a session leader's group is orphaned, and the kernel
    // does not stop an orphaned group on a terminal stop signal).
    bool jobControl = false;
    // With jobControl: the job runs in the background (as after `&`), the
    // terminal staying with the shell stand-in.
    bool background = false;
};

using vt::Ending;

struct Terminal {
    explicit Terminal(int rows = 24, int cols = 80);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Starts the program on this terminal. One program per terminal.
    void start(const Spawn& spawn);
    pid_t pid() const { return pid_; }
    // The process that runs vexil's work: the child of the process started
    // (its supervisor, named vexil-watch), once it has split; else pid().
    pid_t runPid() const;

    // Sends bytes as typed on the keyboard.
    void type(std::string_view keys);
    // Waits until the line discipline holds typed input that a read in the
    // terminal's current mode would return (poll on the terminal's side);
    // after it, a program that tests for a waiting key sees one. Only for a
    // program held where it cannot take the input first.
    bool inputArrived();

    // Reads what the program wrote until the screen shows `text` somewhere
    // (rows compared after trailing blanks are cut), or the deadline passes.
    bool waitForScreen(std::string_view text);
    // Same, until `pred` holds for the screen rows.
    template <typename Pred> bool waitUntil(Pred pred);
    // Until the bytes read from the program since `from` hold `bytes`.
    bool waitForOutput(std::string_view bytes, size_t from = 0);
    // Same, but reads a small piece at a time and stops as soon as `bytes`
    // have come: a program that writes on is soon held in its write, its
    // output unread, until the test reads again.
    bool waitForOutputAndStop(std::string_view bytes);
    // Reads everything the program has written so far, without waiting.
    void pump();
    // Reads what the program writes as a slow terminal does (1 KiB, then a
    // pause of 4 ms) until the bytes since `from` hold `bytes`, or the
    // deadline passes: meanwhile the program's writes to the terminal wait.
    bool showSlowlyUntil(std::string_view bytes, size_t from = 0);

    // Waits for the program's end, reading its output (and, with `drain`,
    // the pipe if its standard output is one) meanwhile, then reads what is
    // still to come. Without `drain` a program held in a write to the pipe
    // must end by itself.
    Ending wait(bool drain = true);
    // For Spawn::jobControl: waits until the job has stopped (true), or has
    // ended or the deadline passed (false).
    bool waitStopped();
    // For Spawn::jobControl: what the shell's `fg` does: gives the job the
    // terminal again and continues it.
    void foreground();
    // What `bg` does to the stopped job: continues it, the terminal staying
    // with the shell.
    void continueInBackground();
    // What `fg` does to a job running in the background: gives it the
    // terminal, with no signal (it was not stopped).
    void bringRunningJobForward();

    // Waits until the program is held in a write to its standard output
    // pipe: the pipe is full (no page of it free) and the program asleep. (The kernel gives no
    // event for this, so the state is looked at every millisecond.)
    bool waitHeldInWrite();
    // Waits until the terminal's modes satisfy `pred` (looked at every
    // millisecond: a change of modes gives no event either).
    template <typename Pred> bool waitForModes(Pred pred);

    // Sends a signal to the program.
    void signal(int number);
    // Changes the window size, as a terminal window being resized does (the
    // program's group gets SIGWINCH from the kernel).
    void resize(int rows, int cols);

    // The screen: `rows` strings of UTF-8 text, trailing blanks cut.
    std::vector<std::string> screen() const;
    std::string row(int r) const;
    // Rows that scrolled off the top, oldest first.
    const std::vector<std::string>& scrolled() const { return scrolled_; }
    // Cursor position, 0-based.
    int cursorRow() const;
    int cursorCol() const;
    // The screen as one text for failure messages, rows numbered.
    std::string dump() const;
    int titleChanges() const { return titleChanges_; }
    int bells() const { return bells_; }

    // Every byte the program wrote to the terminal, in order.
    const std::string& output() const { return output_; }
    // Bytes read so far from the program's standard output pipe.
    const std::string& piped() const { return piped_; }
    // Reads from the standard output pipe what is there now (Out::Pipe),
    // at most `most` bytes.
    void drainPipe(size_t most = SIZE_MAX);
    // Reads the standard output pipe as a slow reader does (4 KiB, then a
    // pause of 2 ms) until the bytes the program wrote to the terminal since
    // `from` hold `bytes`, or the deadline passes.
    bool readSlowlyUntil(std::string_view bytes, size_t from = 0);
    // Closes the test's end of that pipe: a reader that has gone.
    void closePipe();
    // The terminal's foreground process group.
    pid_t foregroundGroup() const;

    // The terminal's modes and the file flags of the open file description
    // that the program's standard input shares.
    termios modes() const;
    void setModes(const termios& t);
    int fileFlags() const;
    // Takes and returns whatever typed input is waiting on the terminal,
    // whatever its mode (it is switched to non-canonical reading for this).
    std::string takeLeftoverInput();

    int deadlineSeconds = 20;
    // While waiting for the screen, also read the standard output pipe, so
    // that the program is never held in a write to it.
    bool drainWhileWaiting = false;

private:
    void command(char what);
    bool readMaster();
    bool pollOnce(int timeoutMs);
    long long deadline() const;
    void feed(const char* bytes, size_t n);
    bool readPiecesUntil(std::string_view bytes, size_t from, size_t piece, int restMs);
    void reap(int status);
    void readEvents();

    int master_ = -1;
    int slave_ = -1;    // the terminal's side, kept open by the harness
    int pipe_ = -1;     // read end of the program's standard output pipe
    int pidfd_ = -1;    // readable when the program (or its shell) has ended
    int events_ = -1;   // job control: reports from the shell stand-in
    int control_ = -1;  // job control: commands to the shell stand-in
    pid_t pid_ = -1;    // the program
    pid_t leader_ = -1; // the process the harness waits for
    bool ended_ = false;
    bool stopped_ = false;
    Ending ending_;
    std::string slaveName_;
    VTerm* vt_ = nullptr;
    VTermScreen* vts_ = nullptr;
    std::string output_, piped_;
    std::vector<std::string> scrolled_;
    int titleChanges_ = 0;
    int bells_ = 0;

    friend struct TerminalCallbacks;
};

long long nowMs();

template <typename Pred> bool Terminal::waitUntil(Pred pred)
{
    long long end = deadline();
    for (;;) {
        pump();
        if (pred(screen()))
            return true;
        long long left = end - nowMs();
        if (left <= 0 || (ended_ && !pollOnce(0)))
            return pred(screen());
        pollOnce(static_cast<int>(left));
    }
}

void napMs(int ms);

// Modes unlike a fresh terminal's, so that putting back "something sane"
// instead of what was found shows. NOFLSH keeps the kernel from discarding
// typed keys on Ctrl-C: what is discarded then, the program discarded.
termios unusualModes(termios t);

// Whether two sets of modes are the same, speeds included.
bool sameModes(const termios& a, const termios& b);

template <typename Pred> bool Terminal::waitForModes(Pred pred)
{
    long long end = deadline();
    while (!pred(modes())) {
        if (nowMs() > end)
            return false;
        pump();
        napMs(1);
    }
    return true;
}

} // namespace term
