// SPDX-License-Identifier: MIT
// One node line through a fresh context: the first byte picks the file version
// (low bit set: version 1), the rest is the line. The id map holds the initial
// scene under its own ids, as if a file written from it had been read up to here,
// so the line can name real parents as well as missing ones.
#include <cstring>

#include "core/node_store.h"
#include "fuzz_support.h"
#include "io/csv.h"
#include "io/id_map.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    if (size < 1) return 0;
    NPdata* data = npFuzzNewData();
    for (int32_t id = 1; id < npNodeNextId(data); id++) data->load_id_map[id] = data->node_by_id[id];

    const int32_t version = (bytes[0] & 1) ? 1 : 2;
    const char* line = reinterpret_cast<const char*>(bytes + 1);
    const char* end = reinterpret_cast<const char*>(bytes + size);
    npFuzzCaptureBegin();
    int32_t scan_count = -2;
    NPnode* node = npCSVReadNode(data, &scan_count, version, line, end);
    if (scan_count < -1 || scan_count > 94) npFuzzFail("scan count %d", scan_count);
    if (node && scan_count != 94) npFuzzFail("a node from %d fields", scan_count);
    if (node && data->node_by_id[node->id] != node) npFuzzFail("node %d not in the id table", node->id);
    npAttachOrphans(data);
    npFuzzCaptureEnd();
    npFuzzCheck(data, "one node line");
    npFuzzFreeData(data);
    return 0;
}

// The first byte (the version) stays out of the field mutations.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* bytes, size_t size, size_t max_size, unsigned seed) {
    if (size < 2 || max_size < 2) return LLVMFuzzerMutate(bytes, size, max_size);
    return 1 + npFuzzMutateFields(bytes + 1, size - 1, max_size - 1, seed);
}
