// SPDX-License-Identifier: MIT
// Command sequences: random codes with random Shift and Alt through npCommand, a
// frame of node updates where asked, and where asked a save of the scene and a
// load of that file into a fresh context at the end. Two bytes make one step: the
// code (an index into every code the dispatcher knows, and a few it does not) and
// the flags (bit 0 Shift, bit 1 Alt, bit 2 run a frame, bit 3 end with the save
// and reload). The round trip costs two text buffers and a file: done for every
// input, it made this target crawl at a few inputs a second. An input may start with a node text,
// loaded first, so that commands meet whatever a file can carry (npFuzzSplit).
//
// Left out: the record page (107) starts a browser and the full-screen toggle
// (4330) needs a GLUT window. The choosers are scripted; every file a command
// writes lands in the temporary folder, which is the working directory.
#include <string>
#include <vector>

#include "display/frame.h"
#include "commands/command.h"
#include "commands/file.h"
#include "fuzz_support.h"
#include "io/file.h"

static std::vector<int32_t> codeTable() {
    std::vector<int32_t> codes = {0, -1, 8, 106, 110, 4241, 4333, 5000};
    for (int32_t c = 1; c <= 7; c++) codes.push_back(c);
    codes.push_back(108);
    codes.push_back(109);
    for (int32_t c = 4242; c <= 4332; c++)
        if (c != kNPcmdFullScreen) codes.push_back(c);
    return codes;
}

static int32_t countLines(const std::string& text) {
    int32_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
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

    NPfuzzBytes in = split.events;
    bool round_trip = false;
    while (in.left >= 2) {
        int32_t code = kCodes[in.take() % kCodes.size()];
        uint8_t flags = in.take();
        round_trip = round_trip || (flags & 8);
        data->shift_down = flags & 1;
        data->alt_down = (flags >> 1) & 1;
        uint64_t before = npFuzzShape(data);
        npFuzzCaptureBegin();
        npCommand(code, data);
        if (flags & 4) npFrameUpdate(data);
        npFuzzCaptureEnd();
        npFuzzCheckIfChanged(data, before, "a command");
    }
    npFuzzCheck(data, "the commands");
    if (!round_trip) {
        npFuzzFreeData(data);
        npFuzzRemoveSlotFiles();
        npFuzzLeaveTempDir();
        return 0;
    }

    // Save, then load the file into a fresh context: every line must give a node
    // again, unless a store limit refuses it.
    const std::string path = npFuzzTempDir() + "scene.csv";
    npFuzzCaptureBegin();
    char* buffer = (char*)malloc(kNPtextBufferSize);
    if (!buffer) npFuzzFail("no text buffer");
    npFileSave(data, path.c_str(), buffer);
    std::string saved = npFuzzCaptureEnd();
    if (saved.find("err 4220 - scene does not fit") != std::string::npos) {
        // A scene larger than the (fuzz-sized) text buffer is refused whole.
        npFuzzFreeData(data);
        npFuzzRemoveSlotFiles();
        npFuzzLeaveTempDir();
        return 0;
    }
    if (saved.find("Bytes Written: ") == std::string::npos)
        npFuzzFail("the save failed:\n%s", saved.c_str());
    npFuzzFreeData(data);

    NPdata* again = npFuzzNewData();
    npFuzzCaptureBegin();
    npFileLoad(path.c_str(), again);
    std::string out = npFuzzCaptureEnd();
    npFuzzCheck(again, "loading the saved scene");
    FILE* file = fopen(path.c_str(), "rb");
    std::string text;
    char chunk[65536];
    for (size_t n; file && (n = fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    if (file) fclose(file);
    std::string expect = "\nNode Count: " + std::to_string(countLines(text) - 1) + "\n";
    if (out.find(expect) == std::string::npos && out.find("err 4488") == std::string::npos &&
        out.find("err 4487") == std::string::npos && out.find("err 4489") == std::string::npos)
        npFuzzFail("the saved scene did not load line for line:\n%s", out.c_str());
    npFuzzFreeData(again);
    npFuzzRemoveSlotFiles();
    npFuzzLeaveTempDir();
    return 0;
}
