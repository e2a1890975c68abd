// SPDX-License-Identifier: MIT
// The history under random edits: the command steps of fuzz_commands mixed with
// undo and redo, on a scene that may start from a node text. Two bytes make one
// step: the code (an index into every code the dispatcher knows, and a few it
// does not) and the flags (bit 0 Shift, bit 1 Alt, bit 2 undo instead, bit 3 redo
// instead). After the last step every step is undone: the scene must be the one
// the input started with, saved text against saved text; then every step is
// redone and the scene must be the edited one. The store rules hold throughout.
//
// Only what a step records can come back: no frame runs (rates applied and the
// camera's flight are no steps), and the current-child column, which stepping
// through the scene moves without a step, is left out of the comparison.
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/undo.h"
#include "fuzz_support.h"
#include "io/csv.h"

static std::vector<int32_t> codeTable() {
    std::vector<int32_t> codes = {0, -1, 8, 106, 110, 4241, 4333, 5000};
    for (int32_t c = 1; c <= 7; c++) codes.push_back(c);
    codes.push_back(108);
    codes.push_back(109);
    for (int32_t c = 4242; c <= 4332; c++)
        if (c != kNPcmdFullScreen) codes.push_back(c);
    return codes;
}

// The scene as saved text without the child_index column (the 8th).
static std::string sceneText(NPdata* data) {
    static std::vector<char> buffer(size_t(64) << 20);
    int length = npCSVWriteSceneSized(data, buffer.data(), buffer.size());
    if (length < 0) return "(too large)";
    std::string out;
    out.reserve((size_t)length);
    int column = 1;
    for (int i = 0; i < length; i++) {
        char c = buffer[(size_t)i];
        if (c == '\n') column = 1;
        if (column != 8) out.push_back(c);
        if (c == ',') column++;
    }
    return out;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    npFuzzAbsoluteArtifacts(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const std::vector<int32_t> kCodes = codeTable();
    npFuzzInit();
    npFuzzScriptChoosers();
    npFuzzEnterTempDir();
    npFuzzRemoveSlotFiles();
    NPdata* data = npFuzzNewData();
    NPfuzzSplit split = npFuzzSplit(bytes, size);
    npFuzzLoadText(data, split.text);
    if (!npUndoInstall(data)) npFuzzFail("no history");
    const std::string start = sceneText(data);

    NPfuzzBytes in = split.events;
    npFuzzCaptureBegin();
    while (in.left >= 2) {
        int32_t code = kCodes[in.take() % kCodes.size()];
        uint8_t flags = in.take();
        data->shift_down = flags & 1;
        data->alt_down = (flags >> 1) & 1;
        uint64_t before = npFuzzShape(data);
        if (flags & 4) npUndo(data);
        else if (flags & 8) npRedo(data);
        else npCommand(code, data);
        if (npFuzzShape(data) != before) npFuzzCheck(data, "a step");
    }
    // What is in effect now, then every step back, then every step again.
    while (npRedo(data)) {
    }
    const std::string edited = sceneText(data);
    while (npUndo(data)) {
    }
    npFuzzCheck(data, "undoing every step");
    std::string undone = sceneText(data);
    NPundoStats stats = npUndoStats(data);
    while (npRedo(data)) {
    }
    npFuzzCheck(data, "redoing every step");
    std::string redone = sceneText(data);
    npFuzzCaptureEnd();
    // An input is far too small to reach the history's bounds: nothing was dropped.
    if (stats.applied != 0) npFuzzFail("steps left after undoing every step");
    if (undone != start) npFuzzFail("undoing every step did not give the starting scene back");
    if (redone != edited) npFuzzFail("redoing every step did not give the edited scene back");
    npFuzzFreeData(data);
    npFuzzRemoveSlotFiles();
    npFuzzLeaveTempDir();
    return 0;
}
