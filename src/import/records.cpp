// Source records of the scene (see records.h).
#include "import/records.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/data_files.h"

namespace {
// Keeps a label and a block of "column: value" lines for each record id, in a map hung on the
// scene's NPdata. The map is made by the first put, and lookups before that find nothing. Records
// arrive through npRecordPut, which npRecordFileRead calls for each row it accepts. Text from
// tables passes through appendShown first, so a value cannot break the one-line-per-field layout.
struct Record {
    std::string label;
    std::string lines;
};
struct Store {
    std::unordered_map<int32_t, Record> by_id;
};

// Resets the pointer as well, so a later put builds a new store instead of using the deleted one.
void freeStore(NPdata* data) {
    delete (Store*)data->records;
    data->records = nullptr;
}

Store* store(NPdata* data, bool create) {
    if (!data->records && create) {
        data->records = new Store();
        // The deleter is stored with the untyped pointer because Store is visible only in this
        // source file.
        data->records_free = freeStore;
    }
    return (Store*)data->records;
}
}  // namespace

// A repeated id replaces both strings of the earlier record.
void npRecordPut(NPdata* data, int32_t record_id, std::string label, std::string lines) {
    Record& r = store(data, true)->by_id[record_id];
    r.label = std::move(label);
    r.lines = std::move(lines);
}

// The pointer is into the stored string, so it lasts only until that record is replaced or the
// store is cleared or freed. A record without fields gives "", an unknown id gives null.
const char* npRecordFields(NPdata* data, int32_t record_id) {
    Store* s = store(data, false);
    if (!s) return nullptr;
    auto it = s->by_id.find(record_id);
    return it == s->by_id.end() ? nullptr : it->second.lines.c_str();
}

// An empty label gives null, the same as an unknown id.
const char* npRecordLabel(NPdata* data, int32_t record_id) {
    Store* s = store(data, false);
    if (!s) return nullptr;
    auto it = s->by_id.find(record_id);
    return it == s->by_id.end() || it->second.label.empty() ? nullptr : it->second.label.c_str();
}

int64_t npRecordCount(const NPdata* data) {
    const Store* s = (const Store*)data->records;
    return s ? (int64_t)s->by_id.size() : 0;
}

void npRecordsClear(NPdata* data) {
    if (Store* s = store(data, false)) s->by_id.clear();
}

// Shown on one line of the pointer box: line ends and other control bytes
// become spaces, and a long value is cut at a character boundary.
static void appendShown(std::string* out, std::string_view v) {
    size_t n = v.size();
    bool cut = n > kNPrecordValueMax;
    if (cut) {
        // v[n] is the first byte dropped. If it is a UTF-8 continuation byte (10xxxxxx), n moves
        // back to the lead byte, so the whole character goes.
        n = kNPrecordValueMax;
        while (n > 0 && ((unsigned char)v[n] & 0xC0) == 0x80) n--;
    }
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)v[i];
        out->push_back(c < 0x20 || c == 0x7F ? ' ' : (char)c);
    }
    if (cut) out->append("...");
}

void npRecordLines(const NPtable& table, int32_t row, std::string* lines) {
    for (size_t c = 0; c < table.columns.size(); c++) {
        std::string_view v = table.cell(row, (int32_t)c);
        if (v.empty()) continue;
        appendShown(lines, table.columns[c]);
        lines->append(": ");
        appendShown(lines, v);
        lines->push_back('\n');
    }
}

std::string npRecordFilePath(std::string_view node_file) {
    std::string path(node_file);
    if (path.size() >= 4) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail) c = (char)tolower((unsigned char)c);
        // "a.CSV" gives "a.records.csv", while "a.txt" gives "a.txt.records.csv".
        if (tail == ".csv") path.resize(path.size() - 4);
    }
    return path + ".records.csv";
}

// Adds to the records already held; it does not clear them first.
bool npRecordFileRead(NPdata* data, const char* path, std::string* error, int64_t* count) {
    *count = 0;
    std::string text;
    int e = npPlatformReadFile(path, &text, kNPimportInputMax, nullptr, nullptr);
    if (e != 0) {
        *error = strerror(e);
        return false;
    }
    NPtable table;
    NPtableReport report;
    if (!npTableRead(text, ',', &table, &report, error)) return false;
    int32_t id_col = table.find("record_id");
    if (id_col != 0) {
        *error = "its first column is not record_id";
        return false;
    }
    int32_t label_col = table.find("label");
    for (int32_t r = 0; r < table.rows; r++) {
        std::string_view id = table.cell(r, id_col);
        int32_t record_id = 0;
        auto res = std::from_chars(id.data(), id.data() + id.size(), record_id);
        // The whole cell must be an int32: "12x", an empty cell or an overflowing number skips the
        // row without failing the read.
        if (res.ec != std::errc() || res.ptr != id.data() + id.size()) continue;
        std::string lines;
        for (size_t c = 0; c < table.columns.size(); c++) {
            if ((int32_t)c == id_col || (int32_t)c == label_col) continue;
            std::string_view v = table.cell(r, (int32_t)c);
            if (v.empty()) continue;
            appendShown(&lines, table.columns[c]);
            lines.append(": ");
            appendShown(&lines, v);
            lines.push_back('\n');
        }
        std::string label;
        if (label_col >= 0) appendShown(&label, table.cell(r, label_col));
        npRecordPut(data, record_id, std::move(label), std::move(lines));
        (*count)++;
    }
    return true;
}
