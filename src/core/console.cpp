// Console output with an optional in-memory capture for tests.
#include "core/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

static std::string* s_capture = nullptr;
static bool s_muted = false;

void npPrintf(const char* fmt, ...) {
    if (s_muted) return;
    va_list args;
    va_start(args, fmt);
    if (s_capture) {
        char small[512];
        va_list copy;
        va_copy(copy, args);
        int n = vsnprintf(small, sizeof small, fmt, copy);
        va_end(copy);
        if (n >= 0 && (size_t)n < sizeof small) {
            s_capture->append(small, (size_t)n);
        } else if (n > 0) {
            std::string big((size_t)n + 1, '\0');
            vsnprintf(big.data(), big.size(), fmt, args);
            s_capture->append(big.data(), (size_t)n);
        }
    } else {
        vprintf(fmt, args);
    }
    va_end(args);
}

void npPutChar(char c) {
    if (s_muted) return;
    if (s_capture) s_capture->push_back(c);
    else putchar((unsigned char)c);
}

void npPutBytes(const char* bytes, size_t count) {
    if (s_muted) return;
    if (s_capture) s_capture->append(bytes, count);
    else fwrite(bytes, 1, count, stdout);
}

void npSysError(const char* prefix) {
    int err = errno;
    if (s_muted) return;
    if (s_capture) {
        // Captured with the console text so tests can see where the report falls.
        s_capture->append(prefix);
        s_capture->append(": ");
        s_capture->append(strerror(err));
        s_capture->push_back('\n');
        return;
    }
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", prefix, strerror(err));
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
