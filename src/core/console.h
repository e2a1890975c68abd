// SPDX-License-Identifier: MIT
// Console output: every progress line and numbered message goes through here,
// so the exact texts have one door and tests can capture them. The door also
// keeps the most recent lines in a small ring, so that what the program says can
// be shown on screen as well as on the terminal. Main thread only: a worker
// never prints (platform/thread.h), so the door takes no lock.
#ifndef VEXA_CORE_CONSOLE_H
#define VEXA_CORE_CONSOLE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Prints like printf to standard output (or into the capture, when one is open).
void npPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints one character as it is, NUL included (the program folder line prints NULs).
void npPutChar(char c);
// Prints bytes as they are.
void npPutBytes(const char* bytes, size_t count);
// The standard error report on the error stream: "<prefix>: <system error text>\n",
// for the current errno.
void npSysError(const char* prefix);

// Test and benchmark support: while a capture is open, console text is appended to
// it instead of being printed; npConsoleCaptureEnd returns it and closes the capture.
void npConsoleCaptureBegin();
std::string npConsoleCaptureEnd();
// While muted, console text is dropped (benchmarks of loads that print per line).
void npConsoleMute(bool muted);
// Set by -q: the line-by-line listing of a load (the first rows and the id every
// hundred lines) is not printed; every other line still is.
void npConsoleSetQuiet(bool quiet);
bool npConsoleQuiet();

//------------------------------------------------------------------------------
// Recent lines
//------------------------------------------------------------------------------
// Every line that passes the door (printed or captured, not muted) is copied into
// a fixed ring when its line break arrives. Empty and blank lines are left out;
// NUL bytes are dropped and trailing blanks trimmed; a line longer than the slot
// keeps its beginning. Nothing is allocated.
constexpr int32_t kNPconsoleLineMax = 160;   // bytes of one kept line, NUL included
constexpr int32_t kNPconsoleRingMax = 32;    // lines kept

struct NPconsoleLine {
    char text[kNPconsoleLineMax];            // without the line break
    int32_t length;                          // bytes in text
    int64_t time_us;                         // completed at (npPlatformNowUs)
    uint8_t warning;                         // an error or warning line
};

// Lines completed so far; it only grows, so a change means a new line.
uint64_t npConsoleLineCount();
// Line number `n` (0 is the first line ever kept), or NULL when it has not been
// completed yet or has dropped out of the ring.
const NPconsoleLine* npConsoleLineAt(uint64_t n);
// Whether a line reads as an error or warning: one of its words is err, error,
// warning, failed or cannot, in any case ("err 4288 - ...", "4214 error - ...",
// "WARNING: Bad Format"). Lines of the error stream always count.
bool npConsoleIsWarning(const char* text, size_t length);
// Forgets the kept lines and any unfinished one (tests).
void npConsoleRingReset();

#endif
