// The operating-system services the program needs, behind one small interface:
// sleeping, finding a top-level window by title, the running program's path, the
// file choosers, an unshared open for reading, and handing a URL to the desktop's
// opener. Only platform_*.cpp include X11 or GTK headers.
#ifndef VEXA_PLATFORM_PLATFORM_H
#define VEXA_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdio>

// Sleeps the calling thread for `ms` milliseconds; 0 or less returns at once.
void npPlatformSleepMs(int ms);

// Microseconds on a monotonic clock (arbitrary origin, never goes backwards):
// for time stamps and frame times, not for dates.
long long npPlatformNowUs();

// The GL context current on this thread (an opaque handle), NULL when none: lets
// GL objects made for one context be told from another's.
const void* npPlatformCurrentGLContext();

// Returns the X window id of the first top-level window whose title (_NET_WM_NAME,
// else WM_NAME) equals `title`, searching the root window's children depth first;
// 0 when there is none, no title is given or no display can be opened.
unsigned long npPlatformFindWindow(const char* title);

// Copies the full path of the running program's file into `path` (NUL-terminated)
// and returns its length; returns 0 (with `path` empty) when the path cannot be had
// or does not fit `capacity` - 1 characters.
int npPlatformExePath(char* path, int capacity);

// Copies the working directory's absolute path into `path` (NUL-terminated, no
// closing '/') and returns its length; 0 (with `path` empty) when it cannot be
// had or does not fit.
int npPlatformWorkingDir(char* path, int capacity);

// Opens an existing file for reading as a text stream, without sharing: a
// non-blocking exclusive lock is held while the stream is open. Returns NULL when
// the file is missing, unreadable or locked by someone else (errno EWOULDBLOCK).
FILE* npPlatformOpenUnshared(const char* path);

// File choosers. Both are modal and accept only an existing file (nothing is ever
// created, truncated or written). Each copies the chosen path into `path` and
// returns true, or returns false on cancel or when no display is available.
// kNPchooseSaveAs is the one exception: it may name a new file in an existing
// folder, and asks itself before an existing file is replaced.
enum : int { kNPchooseOpen = 0, kNPchooseSave = 1, kNPchooseSaveAs = 2 };
bool npPlatformChooseFile(int mode, char* path, size_t capacity);

// Replaces the interactive chooser with a scripted answer (automation and tests);
// NULL restores the real dialog. The answer gets the same arguments and result.
typedef bool (*NPchooseAnswer)(int mode, char* path, size_t capacity);
void npPlatformSetChooseAnswer(NPchooseAnswer answer);

// Milliseconds of a steady clock (not the time of day): for measuring intervals.
long long npPlatformNowMs();

// Starts the desktop's URL opener (xdg-open, found on PATH) with `url` as its one
// argument, never through a shell; returns at once and the child is reaped in the
// background. Returns false when the opener cannot be started.
bool npPlatformOpenUrl(const char* url);

#endif
