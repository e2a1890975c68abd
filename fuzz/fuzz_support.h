// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: a fresh context per input, the store check
// after every input, a private temporary folder, and a headless environment in
// which no dialog, window or browser can ever open.
#ifndef VEXA_FUZZ_SUPPORT_H
#define VEXA_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/data.h"

// Runs once per process: clears DISPLAY so nothing can reach an X server, makes
// every file chooser answer "cancel" unless a target scripts another answer, and
// makes the private temporary folder.
void npFuzzInit();
// The event targets run each input inside the temporary folder, so that saves by
// bare name (the slot and save commands) land there and nowhere else, and go
// back to the starting folder after it (libFuzzer's own paths may be relative).
void npFuzzEnterTempDir();
void npFuzzLeaveTempDir();
// For LLVMFuzzerInitialize of those targets: adds an absolute -artifact_prefix
// (the starting folder) unless one is given, so a crash inside the temporary
// folder still writes its input where the fuzzer was started.
void npFuzzAbsoluteArtifacts(int* argc, char*** argv);
// The private temporary folder of this process (removed at exit), with its "/".
const std::string& npFuzzTempDir();
// A fresh context with the initial scene; the start-up lines are not printed.
NPdata* npFuzzNewData();
void npFuzzFreeData(NPdata* data);
// Aborts (a crash libFuzzer reports) when the store breaks one of its rules.
void npFuzzCheck(const NPdata* data, const char* where);
// A cheap fingerprint of the store's shape (counts and selection). The event
// targets run the full check after each event that changes it, and always at the
// end of an input: an event that leaves it alone changed no link.
uint64_t npFuzzShape(const NPdata* data);
// After an event: the full check when the node or root count changed, else a
// quick one that the selections are live nodes (the full check runs at the end).
void npFuzzCheckIfChanged(const NPdata* data, uint64_t shape_before, const char* where);
// Aborts with a message: a broken property that is not a store rule.
[[noreturn]] void npFuzzFail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Console text goes into a capture that is dropped at the end of each input, so
// every print path runs (and is checked) without flooding the fuzzer's output.
void npFuzzCaptureBegin();
std::string npFuzzCaptureEnd();

// Reads the fuzz input as a small stream of bytes.
struct NPfuzzBytes {
    const uint8_t* p;
    size_t left;
    bool empty() const { return left == 0; }
    uint8_t take() {
        if (!left) return 0;
        left--;
        return *p++;
    }
};

#endif

// The scene files a command may save by bare name land in the temporary folder;
// each input starts and ends without them. The scripted open and save choosers pick the
// first slot file there when it exists (so a save followed by an open really
// loads it) and cancel otherwise, or once the scene has grown past 2,000 nodes.
void npFuzzRemoveSlotFiles();
void npFuzzScriptChoosers();

// Inputs of the event targets may start with a node text to load first, ended by
// a line "==": "<node text>\n==\n<events>". Without the marker the whole input is
// events. The text is copied to a buffer of its exact size, so that reading past
// it trips the sanitizer.
struct NPfuzzSplit {
    std::string text;
    NPfuzzBytes events;
};
NPfuzzSplit npFuzzSplit(const uint8_t* bytes, size_t size);
// Loads a node text into the context (console captured), then checks the store.
void npFuzzLoadText(NPdata* data, const std::string& text);

// A mutator that knows node lines are comma-separated fields: it swaps two whole
// fields, copies one over another, puts a boundary value (an integer end, an id
// or table limit, nan, inf, -0.0) in a field, or drops or repeats one; otherwise
// it leaves the bytes to libFuzzer's own mutations. In a text of several lines
// it works on one line picked at random. Returns the new size (at most max_size).
size_t npFuzzMutateFields(uint8_t* bytes, size_t size, size_t max_size, unsigned seed);
