// SPDX-License-Identifier: MIT
// The key-event path on a live scene: random modifier masks, keys and event kinds
// through npKeyEvent, the binding table and the dispatcher, with a frame of node
// updates after each event. Three bytes make one event: modifier mask (low three
// bits: Shift, Ctrl, Alt), kind (1 + low two bits) and key. An input may start
// with a node text, loaded into the scene first (see npFuzzSplit).
//
// Keys bound to codes that leave the process's own world are unbound first: the
// record page (107) would start a browser and the full-screen toggle (4330) needs
// a GLUT window. The file choosers are scripted and saves land in the temporary
// folder (see fuzz_support.h).
#include "display/frame.h"
#include "commands/command.h"
#include "fuzz_support.h"
#include "input/keyboard.h"

static void unbindOutsideCodes(NPdata* data) {
    for (auto& bank : data->key_commands)
        for (int32_t& code : bank)
            if (code == kNPcmdRecordPage || code == kNPcmdFullScreen) code = 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    npFuzzAbsoluteArtifacts(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    npFuzzScriptChoosers();
    npFuzzEnterTempDir();
    npFuzzRemoveSlotFiles();
    NPdata* data = npFuzzNewData();
    unbindOutsideCodes(data);
    // A small scene to work on: one pin root with one child (the N key twice).
    // The preset trees are one key away for the inputs that want them.
    npFuzzCaptureBegin();
    npCommand(kNPcmdNew, data);
    npCommand(kNPcmdNew, data);
    npFuzzCaptureEnd();
    NPfuzzSplit split = npFuzzSplit(bytes, size);
    npFuzzLoadText(data, split.text);
    npFuzzCaptureBegin();

    NPfuzzBytes in = split.events;
    while (in.left >= 3) {
        int32_t modifiers = in.take() & 7;
        int32_t kind = 1 + (in.take() & 3);
        int32_t key = in.take();
        uint64_t before = npFuzzShape(data);
        npKeyEvent(data, modifiers, key, kind);
        npFrameUpdate(data);
        npFuzzCheckIfChanged(data, before, "a key event");
        // The capture would grow without end on long inputs.
        npFuzzCaptureEnd();
        npFuzzCaptureBegin();
    }
    npFuzzCaptureEnd();
    npFuzzCheck(data, "the key events");
    npFuzzFreeData(data);
    npFuzzRemoveSlotFiles();
    npFuzzLeaveTempDir();
    return 0;
}
