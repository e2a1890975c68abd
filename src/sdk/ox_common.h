// SPDX-License-Identifier: MIT
// OXCommon: what every part of the stereo SDK shares — reference counting, the
// head-tracking log and 4 x 4 matrices. Standard C++ only.
//
//  [X] reference-counted objects, released by removeReference
//  [X] one process-wide log file, each line with a local timestamp and its entry type
//  [X] entry types as a threshold: a log records the types up to the one it was created with
//  [X] column-major 4 x 4 float matrices, ready for glLoadMatrixf
//  [ ] several logs at once, log rotation
//  [ ] thread safety (the SDK is called from the GL thread only)
#ifndef VEXA_SDK_OX_COMMON_H
#define VEXA_SDK_OX_COMMON_H

#include <cstdio>

namespace orrex::common {

// Base of the SDK's objects. An object starts with one reference, held by whoever
// created it; the last removeReference deletes it. Keep the virtual operations in
// this order: the destructor, addReference, removeReference, getReferenceCount.
class ReferenceObject {
public:
    virtual ~ReferenceObject();
    virtual void addReference();
    virtual void removeReference();
    virtual int getReferenceCount() const;

protected:
    ReferenceObject() = default;
    ReferenceObject(const ReferenceObject&) = delete;
    ReferenceObject& operator=(const ReferenceObject&) = delete;

private:
    int reference_count_ = 1;
};

// How much an entry matters; lower is more serious.
enum class EntryType : int {
    Error = 0,
    Warning = 1,
    Info = 2,
    Debug = 3,
};

// The log file. Lines read "2025-01-31 14:05:09.123 [2 INFO] text"; a line break
// at the end of the text is the line's own. Each line is flushed as it is written.
class Log {
public:
    // Opens (truncates) file_name as the process-wide log, closing any earlier one.
    // The log records entries whose type is at most max_type. NULL when the file
    // cannot be opened.
    static Log* create(const char* file_name, EntryType max_type);
    // The process-wide log, or NULL.
    static Log* get();
    // Closes the process-wide log; get() is NULL afterwards.
    static void close();

    // Writes one entry, printf style.
    void log(EntryType type, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    Log(FILE* file, EntryType max_type) : file_(file), max_type_(max_type) {}
    ~Log();
    FILE* file_;
    EntryType max_type_;
};

// 16 floats, column-major: the element in row r, column c is m[c * 4 + r], so the
// translation is m[12], m[13], m[14]. A plain aggregate, copied as a block.
struct Matrix4 {
    float m[16];

    static Matrix4 IDENTITY();
    static Matrix4 translation(float x, float y, float z);
    // Rotation about the y axis by yaw, then x by pitch, then z by roll (degrees,
    // right-handed): R = Ry(yaw) * Rx(pitch) * Rz(roll).
    static Matrix4 rotation(float yaw, float pitch, float roll);

    Matrix4 operator*(const Matrix4& b) const;
    // OUT: out = this * (x, y, z, w) for w 1 (a point) or 0 (a direction).
    void transform(const float in[3], float w, float out[3]) const;
};

// Where the kit's messages go: the program points it at its console at start-up;
// with no sink they go to stdout. The text is the whole message, not
// NUL-terminated at `length`.
using MessageSink = void (*)(const char* text, size_t length);
void setMessageSink(MessageSink sink);
// Formats a message as printf does and hands it to the sink.
void message(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orrex::common

#endif
