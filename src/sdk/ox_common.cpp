// SPDX-License-Identifier: MIT
// OXCommon: reference counting, the log file and matrices.
#include "sdk/ox_common.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>

#include "platform/files.h"

namespace orrex::common {

// Process-wide, as the kit is: set once at start-up on the main thread.
static MessageSink s_message_sink = nullptr;

void setMessageSink(MessageSink sink) { s_message_sink = sink; }

// Formats in at most two passes: the first writes into 512 bytes and measures the whole length,
// and the second runs only when the text did not fit.
void message(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // vsnprintf uses up the list it is given, so the first pass works on a copy and leaves args
    // fresh for the second.
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    std::string big;
    const char* text = small;
    // The returned length leaves out the NUL: 511 characters still fit, while 512 need the string
    // of 513 bytes.
    if (n >= (int)sizeof small) {
        big.assign((size_t)n + 1, '\0');
        vsnprintf(big.data(), big.size(), fmt, args);
        text = big.data();
    }
    va_end(args);
    // An empty message or a formatting error (negative n) is dropped here, before n is cast to
    // size_t.
    if (n <= 0) return;
    if (s_message_sink) s_message_sink(text, (size_t)n);
    else fwrite(text, 1, (size_t)n, stdout);
}

//----------------------------------------------------------------------------
// Reference counting
//----------------------------------------------------------------------------

ReferenceObject::~ReferenceObject() = default;

void ReferenceObject::addReference() { ++reference_count_; }

// The count starts at 1, so an object nobody else referenced is deleted by its first call. The
// caller must not touch the object afterwards unless it holds another reference.
void ReferenceObject::removeReference() {
    if (--reference_count_ <= 0) delete this;
}

int ReferenceObject::getReferenceCount() const { return reference_count_; }

//----------------------------------------------------------------------------
// Log
//----------------------------------------------------------------------------

// The kit has one log per process (Log::create, Log::get); the main thread
// alone creates, writes and closes it.
static Log* gLog = nullptr;

static const char* entryName(EntryType type) {
    switch (type) {
    case EntryType::Error: return "ERROR";
    case EntryType::Warning: return "WARNING";
    case EntryType::Info: return "INFO";
    case EntryType::Debug: return "DEBUG";
    }
    return "OTHER";
}

Log::~Log() {
    if (file_) fclose(file_);
}

Log* Log::create(const char* file_name, EntryType max_type) {
    // The old log goes first, so a failed open leaves no log at all and get() returns NULL.
    close();
    if (!file_name) return nullptr;
    // Never through a link someone planted, never into a FIFO or device, and not
    // handed on to the programs we start.
    int refusal = kNPfileOk;
    FILE* file = npPlatformOpenLog(file_name, &refusal);
    if (!file) {
        // Only a refusal by the file rules is explained here; for a system error the caller just
        // gets nullptr.
        if (refusal != kNPfileSystem)
            message("Log not written: %s %s\n", file_name, npPlatformRefusalText(refusal));
        return nullptr;
    }
    // The Log takes over the FILE and closes it in its destructor.
    gLog = new Log(file, max_type);
    return gLog;
}

Log* Log::get() { return gLog; }

void Log::close() {
    // Deleting a null pointer does nothing, so closing without an open log is fine.
    delete gLog;
    gLog = nullptr;
}

void Log::log(EntryType type, const char* format, ...) {
    // With max_type Info (2), types 0 to 2 are written and Debug (3) is dropped before any
    // formatting.
    if (!file_ || static_cast<int>(type) > static_cast<int>(max_type_)) return;

    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    size_t length = strlen(text);
    // Takes off one line break, because the fprintf below adds its own; breaks inside the text
    // stay.
    if (length > 0 && text[length - 1] == '\n') text[--length] = '\0';

    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // Microseconds become three padded digits: 7912 gives 007.
    fprintf(file_, "%s.%03d [%d %s] %s\n", stamp, static_cast<int>(now.tv_usec / 1000),
            static_cast<int>(type), entryName(type), text);
    fflush(file_);
}

//----------------------------------------------------------------------------
// Matrix4
//----------------------------------------------------------------------------

Matrix4 Matrix4::IDENTITY() {
    Matrix4 r = {};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
    return r;
}

Matrix4 Matrix4::translation(float x, float y, float z) {
    Matrix4 r = IDENTITY();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

// Angles are worked out in double and rounded once per element. Applied to a vector, the product
// rolls first, then pitches, then yaws; a yaw of 90 turns (0, 0, 1) into (1, 0, 0).
Matrix4 Matrix4::rotation(float yaw, float pitch, float roll) {
    constexpr double kRadians = 3.14159265358979323846 / 180.0;
    const double cy = cos(yaw * kRadians), sy = sin(yaw * kRadians);
    const double cp = cos(pitch * kRadians), sp = sin(pitch * kRadians);
    const double cr = cos(roll * kRadians), sr = sin(roll * kRadians);
    Matrix4 ry = IDENTITY(), rx = IDENTITY(), rz = IDENTITY();
    ry.m[0] = float(cy);  ry.m[8] = float(sy);  ry.m[2] = float(-sy); ry.m[10] = float(cy);
    rx.m[5] = float(cp);  rx.m[9] = float(-sp); rx.m[6] = float(sp);  rx.m[10] = float(cp);
    rz.m[0] = float(cr);  rz.m[4] = float(-sr); rz.m[1] = float(sr);  rz.m[5] = float(cr);
    return ry * rx * rz;
}

// Each result column is this matrix applied to the same column of b, so the product applies b
// first.
Matrix4 Matrix4::operator*(const Matrix4& b) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    }
    return r;
}

void Matrix4::transform(const float in[3], float w, float out[3]) const {
    // The temporary lets in and out be the same array. The bottom row is ignored, so there is no
    // perspective divide.
    float v[3];
    for (int row = 0; row < 3; ++row)
        v[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * w;
    memcpy(out, v, sizeof v);
}

}  // namespace orrex::common
