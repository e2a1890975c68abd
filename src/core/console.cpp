// SPDX-License-Identifier: MIT
// Console output with an optional in-memory capture for tests, and the ring of
// recent lines that the on-screen layer shows.
#include "core/console.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// Process-wide, as standard output is. The console is the main thread's: no
// worker prints (platform/thread.h), so nothing here is locked.
static std::string* s_capture = nullptr;
static bool s_muted = false;

//------------------------------------------------------------------------------
// Recent lines
//------------------------------------------------------------------------------
// NOTE: the ring is process-wide, as standard output is: lines printed before the
// context exists ("Starting...") belong to it as much as later ones.

static NPconsoleLine s_ring[kNPconsoleRingMax];
static uint64_t s_line_count = 0;
static char s_pending[kNPconsoleLineMax];    // the line being printed, not yet ended
static int32_t s_pending_length = 0;

static bool wordIs(const char* word, size_t length, const char* lower) {
    if (strlen(lower) != length) return false;
    for (size_t i = 0; i < length; i++)
        if (std::tolower(static_cast<unsigned char>(word[i])) != lower[i]) return false;
    return true;
}

bool npConsoleIsWarning(const char* text, size_t length) {
    static const char* const kWords[] = {"err", "error", "warning", "failed", "cannot"};
    size_t i = 0;
    while (i < length) {
        while (i < length && !std::isalpha(static_cast<unsigned char>(text[i]))) i++;
        const size_t start = i;
        while (i < length && std::isalpha(static_cast<unsigned char>(text[i]))) i++;
        for (const char* word : kWords)
            if (wordIs(text + start, i - start, word)) return true;
    }
    return false;
}

// Keeps one finished line (blank ones are dropped).
static void commitLine(const char* text, int32_t length, bool error_stream) {
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) length--;
    int32_t start = 0;
    while (start < length && std::isspace(static_cast<unsigned char>(text[start]))) start++;
    if (start == length) return;
    NPconsoleLine& line = s_ring[s_line_count % kNPconsoleRingMax];
    memcpy(line.text, text, static_cast<size_t>(length));
    line.text[length] = '\0';
    line.length = length;
    line.time_us = npPlatformNowUs();
    line.warning = error_stream || npConsoleIsWarning(text, static_cast<size_t>(length)) ? 1 : 0;
    s_line_count++;
}

static void feedRing(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const char c = bytes[i];
        if (c == '\n') {
            commitLine(s_pending, s_pending_length, false);
            s_pending_length = 0;
        } else if (c != '\0' && s_pending_length < kNPconsoleLineMax - 1) {
            // A carriage return or tab shows as a blank; the rest of a long line is cut.
            s_pending[s_pending_length++] = (c == '\r' || c == '\t') ? ' ' : c;
        }
    }
}

uint64_t npConsoleLineCount() { return s_line_count; }

const NPconsoleLine* npConsoleLineAt(uint64_t n) {
    if (n >= s_line_count || s_line_count - n > static_cast<uint64_t>(kNPconsoleRingMax))
        return nullptr;
    return &s_ring[n % kNPconsoleRingMax];
}

void npConsoleRingReset() {
    s_line_count = 0;
    s_pending_length = 0;
}

//------------------------------------------------------------------------------
// The door
//------------------------------------------------------------------------------

static void emit(const char* bytes, size_t count) {
    if (s_capture) s_capture->append(bytes, count);
    else fwrite(bytes, 1, count, stdout);
    feedRing(bytes, count);
}

void npPrintf(const char* fmt, ...) {
    if (s_muted) return;
    va_list args;
    va_start(args, fmt);
    // Formatted once into a stack buffer, so the ring sees exactly the bytes that
    // standard output gets; only a longer text takes memory.
    char small[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        emit(small, static_cast<size_t>(n));
    } else if (n > 0) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, args);
        emit(big.data(), static_cast<size_t>(n));
    }
    va_end(args);
}

void npPutChar(char c) {
    if (s_muted) return;
    emit(&c, 1);
}

void npPutBytes(const char* bytes, size_t count) {
    if (s_muted) return;
    emit(bytes, count);
}

void npSysError(const char* prefix) {
    int err = errno;
    if (s_muted) return;
    const char* text = strerror(err);
    // The report is a line of its own on screen, whatever standard output has
    // left unfinished.
    char line[kNPconsoleLineMax];
    const int n = snprintf(line, sizeof line, "%s: %s", prefix, text);
    if (n > 0) commitLine(line, n < kNPconsoleLineMax ? n : kNPconsoleLineMax - 1, true);
    if (s_capture) {
        // Captured with the console text so tests can see where the report falls.
        s_capture->append(prefix);
        s_capture->append(": ");
        s_capture->append(text);
        s_capture->push_back('\n');
        return;
    }
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", prefix, text);
}

void npConsoleCaptureBegin() {
    delete s_capture;
    s_capture = new std::string();
}

std::string npConsoleCaptureEnd() {
    std::string out;
    if (s_capture) {
        out.swap(*s_capture);
        delete s_capture;
        s_capture = nullptr;
    }
    return out;
}

void npConsoleMute(bool muted) { s_muted = muted; }

// -q on the command line: a load's line-by-line listing is left out. Set once
// at start-up, before the first line.
static bool s_quiet = false;
void npConsoleSetQuiet(bool quiet) { s_quiet = quiet; }
bool npConsoleQuiet() { return s_quiet; }
