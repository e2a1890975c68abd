// SPDX-License-Identifier: MIT
// A JSON tree through the importer: any bytes, nested to any depth. A failed
// read builds nothing; a good one keeps the store's rules and the node budget.
#include <string>

#include "fuzz_support.h"
#include "import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    NPdata* data = npFuzzNewData();
    NPimportOptions o;
    o.input = "fuzz.json";
    o.node_budget = 3000;
    NPimportResult result;
    std::string error;
    // A leading '[' or '{' is what sends a text to the JSON reader in the viewer.
    std::string text = size && (bytes[0] == '{' || bytes[0] == '[') ? std::string() : std::string("[");
    text.append(reinterpret_cast<const char*>(bytes), size);
    int32_t before = data->node_count;
    npFuzzCaptureBegin();
    bool ok = npImportRun(data, o, text.data(), text.size(), &result, &error);
    if (ok) npImportPrint(result);
    npFuzzCaptureEnd();
    if (!ok && data->node_count != before) npFuzzFail("a failed import left %d nodes", data->node_count - before);
    if (ok && result.nodes > o.node_budget) npFuzzFail("%lld nodes for a budget of 3000", (long long)result.nodes);
    npFuzzCheck(data, "an imported JSON tree");
    npFuzzFreeData(data);
    return 0;
}
