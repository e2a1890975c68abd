// SPDX-License-Identifier: MIT
// A delimited table through the importer: the first byte picks the delimiter
// (detected, or one of , ; tab |) and the hierarchy (detected, id/parent, path,
// levels), the rest is the table. The reader's cells must tile its text, and
// the import must keep the store's rules and its own limits.
#include <string>

#include "fuzz_support.h"
#include "import/import.h"
#include "import/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    NPfuzzBytes in{bytes, size};
    uint8_t choice = in.take();
    static const char kDelimiters[5] = {0, ',', ';', '\t', '|'};
    char delimiter = kDelimiters[choice % 5];
    std::string_view text(reinterpret_cast<const char*>(in.p), in.left);

    NPtable table;
    NPtableReport report;
    std::string error;
    if (npTableRead(text, delimiter, &table, &report, &error)) {
        if (table.ends.size() != (size_t)table.rows * table.columns.size())
            npFuzzFail("%zu cells for %d rows of %zu columns", table.ends.size(), table.rows,
                       table.columns.size());
        uint32_t last = 0;
        for (uint32_t e : table.ends) {
            if (e < last || e > table.text.size()) npFuzzFail("a cell ends at %u of %zu", e, table.text.size());
            last = e;
        }
    }

    NPdata* data = npFuzzNewData();
    NPimportOptions o;
    o.input = "fuzz.csv";
    o.delimiter = delimiter;
    switch ((choice / 5) % 4) {
    case 1: o.id = "a", o.parent = "b"; break;
    case 2: o.path = "a"; break;
    case 3: o.levels = {"a", "b"}; break;
    default: break;
    }
    o.node_budget = 1 + (choice % 97) * 20;  // small budgets reach the summary
    NPimportResult result;
    int32_t before = data->node_count;
    npFuzzCaptureBegin();
    bool ok = npImportRun(data, o, text.data(), text.size(), &result, &error);
    if (ok) npImportPrint(result);
    npFuzzCaptureEnd();
    if (!ok && data->node_count != before) npFuzzFail("a failed import left %d nodes", data->node_count - before);
    if (ok && result.nodes > o.node_budget) npFuzzFail("%lld nodes for a budget of %lld", (long long)result.nodes, (long long)o.node_budget);
    npFuzzCheck(data, "an imported table");
    npFuzzFreeData(data);
    return 0;
}
