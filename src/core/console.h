// Console output: every progress line and numbered message goes through here,
// so the exact texts have one door and tests can capture them.
#ifndef VEXA_CORE_CONSOLE_H
#define VEXA_CORE_CONSOLE_H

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

#endif
