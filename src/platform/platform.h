// SPDX-License-Identifier: MIT
// The operating-system services the program needs, behind one small interface:
// sleeping, finding a top-level window by title, the running program's path, the
// file choosers, an unshared open for reading, handing a URL to the desktop's
// opener, and for pictures and movies: whole-or-nothing files and a child program
// fed through a pipe (threads: platform/thread.h). Only platform_*.cpp include X11 or GTK headers.
#ifndef VEXA_PLATFORM_PLATFORM_H
#define VEXA_PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The folders and whole-or-nothing files that pictures and movies are written
// through live with the other safe file services.
#include "platform/files.h"

// Sleeps the calling thread for `ms` milliseconds; 0 or less returns at once.
void npPlatformSleepMs(int ms);

// Microseconds on a monotonic clock (arbitrary origin, never goes backwards):
// for time stamps and frame times, not for dates.
long long npPlatformNowUs();

// The GL context current on this thread (an opaque handle), NULL when none: lets
// GL objects made for one context be told from another's.
const void* npPlatformCurrentGLContext();

// Makes Xlib safe to call from more than one thread. Must come before any other
// X call of the process (the program's first lines); false when Xlib refuses.
bool npPlatformXThreads();

// A GL context of its own for one other thread, made on the main thread from
// the context current there: the same pixel format, sharing its objects (so
// that a fence set by one is waited for by the other), drawing to the same
// window. NULL when Xlib was not made thread-safe first (npPlatformXThreads),
// no context is current, or GLX refuses.
struct NPplatformGLContext;
NPplatformGLContext* npPlatformGLContextShared();
// On the main thread: the context draws to the window current there now (the
// one a later Bind takes).
void npPlatformGLContextFollow(NPplatformGLContext* context);
// On the thread that uses it: makes it current there, on the window; false
// when it cannot be.
bool npPlatformGLContextBind(NPplatformGLContext* context);
// On that thread: no context current there any more.
void npPlatformGLContextUnbind(NPplatformGLContext* context);
// On the main thread, once no thread has it current.
void npPlatformGLContextFree(NPplatformGLContext* context);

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

// Opens an existing regular file for reading as a text stream, without sharing: a
// non-blocking exclusive lock is held while the stream is open. Returns NULL when
// the file is missing, unreadable, locked by someone else (errno EWOULDBLOCK) or
// not a regular file (errno EINVAL; a FIFO cannot block the open).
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
// argument, never through a shell, with SIGPIPE at its default; returns at once.
// One background thread reaps all opener children. Returns false when the opener
// cannot be started.
bool npPlatformOpenUrl(const char* url);
// Opener children started and not yet reaped.
int npPlatformOpenerChildren();

// A closed pipe on standard output ends the printing, not the program: SIGPIPE
// is ignored and writes fail with EPIPE instead.
void npPlatformIgnoreBrokenPipe();

// ---- pictures and movies

// True when something (a file, a folder, a dangling link) has this name.
bool npPlatformPathExists(const char* path);
// The process's umask, read once without changing it: the writers that run on
// several threads at once give new files 0666 less this.
uint32_t npPlatformUmask();
// The local date and time now as "YYYYMMDD-HHMMSS" (16 bytes with the NUL).
void npPlatformTimeStamp(char out[16]);

// True when `name` is an executable file in one of the folders of PATH.
bool npPlatformFindProgram(const char* name);
// Starts `argv[0]` (found on PATH, never through a shell) with `argv` as its
// arguments and a pipe as its standard input; its output goes where ours goes.
// OUT: the child's id and the pipe's writing end (closed on exec in any later
// child). `pass_fd`, when not -1, is the child's descriptor 3 (a file it is to
// write, reached as /proc/self/fd/3 and never by a name someone could swap).
// False, with errno, when it cannot be started.
bool npPlatformSpawnPipe(const char* const* argv, int* pid, int* pipe_fd, int pass_fd = -1);
// Makes a child started by npPlatformSpawnPipe yield the processor to us: its
// nice value goes up by `amount` (threads it starts later inherit it).
void npPlatformLowerPriority(int pid, int amount);
// Writes all of `count` bytes to a pipe or file descriptor; false when the
// reader has gone or a write fails.
bool npPlatformPipeWrite(int fd, const void* bytes, size_t count);
void npPlatformPipeClose(int fd);
// Waits for a child started by npPlatformSpawnPipe; its exit status, or -1
// when it was ended by a signal or cannot be waited for.
int npPlatformWaitChild(int pid);


#endif
