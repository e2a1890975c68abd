// SPDX-License-Identifier: MIT
// A whole node text through a fresh context: versions 1 and 2 (a first line feed
// or carriage return makes version 1), orphans and their attachment, every limit
// message, and the check a file load makes first. The scene that results is then
// written and read back into a second fresh context: what our writer wrote must
// pass that check and load again, line for line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "io/csv.h"
#include "io/file.h"

// Lines of a text written by our writer, header included.
static int32_t countLines(const char* text, size_t length) {
    int32_t lines = 0;
    for (size_t i = 0; i < length; i++) lines += text[i] == '\n';
    return lines;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    // The check a file load makes first reads only the text it is given.
    (void)npNodeFileProblem(reinterpret_cast<const char*>(bytes), size);
    NPdata* data = npFuzzNewData();
    npFuzzCaptureBegin();
    npCSVReadScene(data, reinterpret_cast<const char*>(bytes), size);
    npFuzzCaptureEnd();
    npFuzzCheck(data, "a node text");

    // Room for every node line and the header.
    size_t capacity = (size_t)(data->node_count + 2) * kNPcsvLineMax;
    char* text = (char*)malloc(capacity);
    int length = npCSVWriteSceneSized(data, text, capacity);
    if (length <= 0) npFuzzFail("the scene of %d nodes was not written (%d)", data->node_count, length);
    npFuzzFreeData(data);
    // What our writer wrote is a node file by the same check.
    std::string problem = npNodeFileProblem(text, (size_t)length);
    if (!problem.empty()) npFuzzFail("a written scene is taken for no node file: %s", problem.c_str());

    NPdata* again = npFuzzNewData();
    npFuzzCaptureBegin();
    int32_t made = npCSVReadScene(again, text, (size_t)length);
    std::string out = npFuzzCaptureEnd();
    npFuzzCheck(again, "reading back what was written");
    // Limits may refuse a line (the reused camera root can overflow); nothing else may.
    int32_t lines = countLines(text, (size_t)length) - 1;
    if (made != lines && out.find("err 4487") == std::string::npos &&
        out.find("err 4488") == std::string::npos && out.find("err 4489") == std::string::npos &&
        out.find("err 4289") == std::string::npos)
        npFuzzFail("wrote %d node lines, read back %d:\n%s", lines, made, out.c_str());
    free(text);
    npFuzzFreeData(again);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* bytes, size_t size, size_t max_size, unsigned seed) {
    return npFuzzMutateFields(bytes, size, max_size, seed);
}
