// SPDX-License-Identifier: MIT
// A record file's text as the viewer reads it beside a node file: whatever it
// holds, the tables it gives keep their cells within their text, every record
// id finds its own row, and the scene's accessors work on them.
#include <string>

#include "fuzz_support.h"
#include "import/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    std::vector<NPrecordFileTable> tables;
    std::string error;
    if (!npRecordFileParse(text, &tables, &error)) {
        if (!tables.empty()) npFuzzFail("a refused record file gave %zu tables", tables.size());
        return 0;
    }
    NPdata* data = npFuzzNewData();
    int32_t id = 1;
    for (NPrecordFileTable& f : tables) {
        const NPrecordTable& t = *f.table;
        if (t.ends.size() != (size_t)t.rows() * t.columns.size() || t.labels.size() != (size_t)t.rows())
            npFuzzFail("%zu cells and %zu labels for %d rows of %zu columns", t.ends.size(), t.labels.size(),
                       t.rows(), t.columns.size());
        uint64_t last = 0;
        for (uint64_t e : t.ends) {
            if (e < last || e > t.text.size()) npFuzzFail("a cell ends at %llu of %zu", (unsigned long long)e, t.text.size());
            last = e;
        }
        for (const auto& [record, row] : t.row_of)
            if (row < 0 || row >= t.rows() || t.record_ids[(size_t)row] != record)
                npFuzzFail("record %d points at row %d", record, row);
        for (int32_t r = 0; r < t.rows() && r < 64; r++) {
            NPrecordView view;
            const int32_t record = t.record_ids[(size_t)r];
            npRecordsAddTable(data, id, f.table);
            if (!npRecordFind(data, id, record, &view) || view.values.size() != t.columns.size())
                npFuzzFail("record %d of table %d not found whole", record, id);
            npRecordFields(data, id, record);
        }
        id++;
    }
    npFuzzFreeData(data);
    return 0;
}
