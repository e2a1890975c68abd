// SPDX-License-Identifier: MIT
// Source records of the scene (see records.h).
#include "import/records.h"

#include <csv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/console.h"
#include "import/tree.h"
#include "platform/data_files.h"
#include "platform/files.h"

namespace {
using Tables = std::map<int32_t, std::shared_ptr<const NPrecordTable>>;

// The records of one scene. `now` points to a map that is not changed once it is in place: a
// change builds another map and swaps the pointer, so a state handed out by npRecordsState keeps
// the tables it had.
struct Store {
    std::shared_ptr<const Tables> now = std::make_shared<const Tables>();
    // Reused by each npRecordFields call, so the text one call returns lasts until the next.
    std::string scratch;  // the lines npRecordFields gives out
};

// Hung on data->hooks.records_free when the store is made, because NPdata holds the store untyped
// and this function knows its real type. Clearing the pointer lets store() make a new one later.
void freeStore(NPdata* data) {
    delete (Store*)data->import.records;
    data->import.records = nullptr;
}

// The store is made on first need. With `create` false the result is null for a scene that has had
// no records, and callers have to test for it.
Store* store(NPdata* data, bool create) {
    if (!data->import.records && create) {
        data->import.records = new Store();
        data->hooks.records_free = freeStore;
    }
    return (Store*)data->import.records;
}

// The pointer is borrowed from the current map. It stays good while that table is in the store or
// in a state someone holds, so don't keep it across npRecordsClear or the replacement of the same
// table id.
const NPrecordTable* tableOf(NPdata* data, int32_t table_id) {
    Store* s = store(data, false);
    if (!s) return nullptr;
    auto it = s->now->find(table_id);
    return it == s->now->end() ? nullptr : it->second.get();
}

// Takes the null that tableOf may return, so callers can chain the two and test one number. Record
// id 0 stands for "no record" and gives -1 like an unknown id.
int32_t rowOf(const NPrecordTable* t, int32_t record_id) {
    if (!t || record_id == 0) return -1;
    auto it = t->row_of.find(record_id);
    return it == t->row_of.end() ? -1 : it->second;
}

// Shown on one line of the pointer box: line ends and other control bytes
// become spaces, and a long value is cut at a character boundary.
void appendShown(std::string* out, std::string_view v) {
    size_t n = v.size();
    bool cut = n > kNPrecordValueMax;
    if (cut) {
        // v[n] is the first byte left out. While it is a UTF-8 continuation byte the cut lies
        // inside a character and moves back: if it falls between the C3 and A9 of an "é", v[n] is
        // A9, n drops by one, v[n] is then C3, and the whole letter is left out. The index is in
        // range because v is longer than the limit here.
        n = kNPrecordValueMax;
        while (n > 0 && ((unsigned char)v[n] & 0xC0) == 0x80) n--;
    }
    for (size_t i = 0; i < n; i++) {
        // Compared as unsigned: with a signed char the bytes of UTF-8 text from 0x80 up would be
        // negative, fall below 0x20 and turn into spaces.
        unsigned char c = (unsigned char)v[i];
        out->push_back(c < 0x20 || c == 0x7F ? ' ' : (char)c);
    }
    if (cut) out->append("...");
}

// Numbers in the file are written and read without the locale, shortest first.
std::string number(double v) {
    char buffer[64];
    // std::to_chars writes no terminating NUL, so the string is built from the end pointer it
    // returns. The shortest form of a double that reads back as the same value fits well within
    // the 64 bytes.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}
// The whole text has to be the number: "12" passes, while "12x", " 12" and "+12" fail, since
// std::from_chars skips no spaces and takes no plus sign.
bool parseNumber(std::string_view s, double* v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
// Strict like parseNumber, and a value beyond 64 bits fails as well. Callers narrow the result to
// 32 bits themselves, after a range check.
bool parseInt(std::string_view s, int64_t* v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Indexed by a mapping's `how`, so the order has to follow the kNPlegend constants. The words are
// also what stands in the file: takeLegend compares against them, and a changed word would no
// longer be recognised in files already written.
const char* const kHowWords[] = {"none", "categories", "range", "tower", "kind"};
// Same order as the indices in roleAt, and the same words as in roleOf: the block header writes by
// index and the parser finds the mapping again by name.
const char* const kRoles[] = {"label", "size", "colour", "shape"};

// Null for a word that is no role, which takeLegend uses to pass over the line.
NPlegendMapping* roleOf(NPlegend* legend, std::string_view role) {
    if (role == "label") return &legend->label;
    if (role == "size") return &legend->size;
    if (role == "colour") return &legend->colour;
    if (role == "shape") return &legend->shape;
    return nullptr;
}
const NPlegendMapping& roleAt(const NPlegend& legend, int i) {
    return i == 0 ? legend.label : i == 1 ? legend.size : i == 2 ? legend.colour : legend.shape;
}

// Each cell goes through npCsvAppendField, so a comma or quote within a name doesn't break the row
// apart.
void appendRow(std::string* out, std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (std::string_view c : cells) {
        if (!first) out->push_back(',');
        first = false;
        npCsvAppendField(out, c);
    }
    out->push_back('\n');
}
}  // namespace

// Columns have to be set before the first row, as each row adds exactly columns.size() entries to
// `ends`. Cell texts lie end to end in `text`, and `ends` holds where each one stops. With three
// columns and the cells "ab" and "c", a first row gives text "abc" and ends 2, 3, 3: the missing
// cell is empty. Cells beyond the columns are dropped.
void NPrecordTable::addRow(int32_t record_id, std::string_view label, const std::vector<std::string_view>& cells) {
    // Taken before the push, so it is the index this row is about to get. If a record id comes
    // twice, both rows stay and lookups find the later one.
    row_of[record_id] = (int32_t)record_ids.size();
    record_ids.push_back(record_id);
    labels.emplace_back(label);
    for (size_t c = 0; c < columns.size(); c++) {
        if (c < cells.size()) text.append(cells[c].data(), cells[c].size());
        ends.push_back(text.size());
    }
}

const char* npRecordLabel(NPdata* data, int32_t table_id, int32_t record_id) {
    const NPrecordTable* t = tableOf(data, table_id);
    int32_t row = rowOf(t, record_id);
    // An empty label is reported as none, so a caller has one test for "nothing to show".
    if (row < 0 || t->labels[(size_t)row].empty()) return nullptr;
    return t->labels[(size_t)row].c_str();
}

const char* npNodeRecordLabel(NPdata* data, const NPnode* node) {
    return node ? npRecordLabel(data, node->table_id, node->record_id) : nullptr;
}

// One "column: value" line for each cell that isn't empty. Null means there is no such record; a
// record whose cells are all empty gives an empty string instead.
const char* npRecordFields(NPdata* data, int32_t table_id, int32_t record_id) {
    const NPrecordTable* t = tableOf(data, table_id);
    int32_t row = rowOf(t, record_id);
    if (row < 0) return nullptr;
    // The store exists here, as a row was just found in it.
    std::string& lines = store(data, false)->scratch;
    lines.clear();
    for (size_t c = 0; c < t->columns.size(); c++) {
        std::string_view v = t->cell(row, (int32_t)c);
        if (v.empty()) continue;
        appendShown(&lines, t->columns[c]);
        lines.append(": ");
        appendShown(&lines, v);
        lines.push_back('\n');
    }
    return lines.c_str();
}

// `out` is emptied first, so it holds nothing stale when the result is false. On success its
// label, columns and values point into the table and are not copies: use them before the table can
// leave the store.
bool npRecordFind(NPdata* data, int32_t table_id, int32_t record_id, NPrecordView* out) {
    *out = NPrecordView();
    const NPrecordTable* t = tableOf(data, table_id);
    int32_t row = rowOf(t, record_id);
    if (row < 0) return false;
    out->label = t->labels[(size_t)row].c_str();
    out->columns = &t->columns;
    for (size_t c = 0; c < t->columns.size(); c++) out->values.push_back(t->cell(row, (int32_t)c));
    return true;
}

const NPlegend* npRecordsLegend(NPdata* data, int32_t table_id) {
    const NPrecordTable* t = tableOf(data, table_id);
    return t ? &t->legend : nullptr;
}

// Ascending, since the map is ordered by table id.
std::vector<int32_t> npRecordsTables(NPdata* data) {
    std::vector<int32_t> ids;
    if (Store* s = store(data, false))
        for (const auto& [id, table] : *s->now) ids.push_back(id);
    return ids;
}

int64_t npRecordCount(const NPdata* data) {
    const Store* s = (const Store*)data->import.records;
    int64_t n = 0;
    if (s)
        for (const auto& [id, table] : *s->now) n += table->rows();
    return n;
}

// A table without rows counts here, though it adds nothing to npRecordCount.
bool npRecordsAny(const NPdata* data) {
    const Store* s = (const Store*)data->import.records;
    return s && !s->now->empty();
}

void npRecordsAddTable(NPdata* data, int32_t table_id, std::shared_ptr<const NPrecordTable> table) {
    Store* s = store(data, true);
    // Copies the map but not the tables, which both maps then share, so adding one costs little
    // however many records there are. A table already under this id is replaced in the new map and
    // remains in states taken earlier.
    auto next = std::make_shared<Tables>(*s->now);
    (*next)[table_id] = std::move(table);
    s->now = std::move(next);
}

void npRecordsClear(NPdata* data) {
    // The store itself stays and gets a new empty map; states taken before still hold their
    // tables.
    if (Store* s = store(data, false)) s->now = std::make_shared<const Tables>();
}

// One above the highest table id in use, be it by a record table or by a node that has no records.
// With tables 1 and 3 and a node of table 5 the result is 6. An empty scene gives 1, leaving 0 for
// nodes without a table.
int32_t npRecordsFreeTableId(NPdata* data) {
    int32_t high = 0;
    // The map is ordered, so its last key is the largest.
    if (Store* s = store(data, false))
        if (!s->now->empty()) high = s->now->rbegin()->first;
    // One past the highest node id given out, held to kNPnodeMax so that the loop stays within
    // node_by_id. Ids in that range may be vacant, hence the null test.
    const int32_t ids = data->core.node_id_high < kNPnodeMax ? data->core.node_id_high + 1 : kNPnodeMax;
    for (int32_t id = 1; id < ids; id++)
        if (const NPnode* n = data->node_by_id[id]) high = std::max(high, n->table_id);
    return high < INT32_MAX ? high + 1 : 1;
}

NPrecordsState npRecordsState(NPdata* data) {
    // Made even for a scene without records, so the state is not null. npRecordsSetState ignores a
    // null state, and an empty one is what lets it go back to "no records".
    Store* s = store(data, true);
    return s->now;
}

// Takes only what npRecordsState gave out: the cast back to a table map is unchecked.
void npRecordsSetState(NPdata* data, const NPrecordsState& state) {
    if (!state) return;
    store(data, true)->now = std::static_pointer_cast<const Tables>(state);
}

// The same lines as npRecordFields, but from a source table and appended to what `lines` already
// holds. Keep the two in step, or a record reads differently depending on where it is shown from.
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

// The ending is matched in any case and the rest of the path kept as it is: "x.CSV" gives
// "x.records.csv", and "x.txt" gives "x.txt.records.csv". Saving and loading both come through
// here, which is how they agree on the name.
std::string npRecordFilePath(std::string_view node_file) {
    std::string path(node_file);
    if (path.size() >= 4) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail) c = (char)tolower((unsigned char)c);
        if (tail == ".csv") path.resize(path.size() - 4);
    }
    return path + ".records.csv";
}

// The lines ahead of a table's rows: a table line, the legend lines, then the column header. The
// order matters to onLine, which attaches a legend line to the latest table and skips rows until
// the header has come.
std::string npRecordBlockHeader(int32_t table_id, const NPlegend& legend, const std::vector<std::string>& columns) {
    std::string out;
    appendRow(&out, {"table", std::to_string(table_id), legend.source});
    for (int i = 0; i < 4; i++) {
        const NPlegendMapping& m = roleAt(legend, i);
        // A role that is off and names no column gets no line, and on reading it keeps its
        // defaults.
        if (m.how == kNPlegendNone && m.column.empty()) continue;
        // Keeps the index inside kHowWords; a value out of range is written as "none".
        int how = m.how >= 0 && m.how <= kNPlegendKind ? m.how : 0;
        // For a size column "population" with `how` 2, from 0 to 250, this gives
        // legend,size,population,range,0,250,linear,0. takeLegend reads the cells by position, so
        // a new one belongs at the end.
        appendRow(&out, {"legend", kRoles[i], m.column, kHowWords[how], number(m.low), number(m.high),
                         m.log_scale ? "log" : "linear", std::to_string(m.other_values)});
        // Each listed value has its own line with the role word extended, such as "colour value",
        // which is how takeLegend tells it from the mapping's line.
        std::string role = std::string(kRoles[i]) + " value";
        for (const NPlegendValue& v : m.values) appendRow(&out, {"legend", role, v.value, std::to_string(v.code)});
    }
    // Written even when there are no further columns, because the parser accepts rows only after
    // this line.
    out += "record_id,label";
    for (const std::string& c : columns) {
        out += ',';
        npCsvAppendField(&out, c);
    }
    out += '\n';
    return out;
}

// ---- reading a record file

namespace {
// What the two CSV callbacks share during one parse: onCell gathers `cells`, and onLine consumes
// and clears them at each line's end. The first error set stays, and the lines after it are
// dropped.
struct ParseState {
    std::vector<NPrecordFileTable>* tables;
    std::vector<std::string> cells;
    int64_t row = 0;            // lines of the file so far
    int version = 0;            // 1: a single table with no first line
    bool header_wanted = false; // the current table's column line comes next
    std::string error;
    std::string cleaned;
};

// The table that legend lines, headers and rows belong to: the last one started, or null before
// the first.
NPrecordTable* current(ParseState* s) {
    return s->tables->empty() ? nullptr : s->tables->back().table.get();
}

void onCell(void* field, size_t length, void* context) {
    ParseState* s = (ParseState*)context;
    // A cell that is not UTF-8 (or holds a NUL byte) is mended, not the file refused.
    std::string_view v((const char*)field, length);
    int64_t nuls = 0;
    // `cleaned` is used only when npUtf8Clean says it made a mended copy; otherwise the view still
    // points at the parser's own bytes. Either way the next line copies the text, as both are
    // reused for the next cell.
    if (npUtf8Clean(v, &s->cleaned, &nuls)) v = s->cleaned;
    s->cells.emplace_back(v);
}

void startTable(ParseState* s, int32_t file_id) {
    NPrecordFileTable t;
    t.file_table_id = file_id;
    t.table = std::make_shared<NPrecordTable>();
    s->tables->push_back(std::move(t));
    s->header_wanted = true;
}

void takeLegend(ParseState* s, const std::vector<std::string>& c) {
    NPrecordTable* t = current(s);
    // A legend line ahead of the first table, or one too short to name a column or value, is
    // passed over without an error.
    if (!t || c.size() < 3) return;
    std::string role = c[1];
    // " value" is six characters long, so "size value" is cut to "size" below, while a bare "size"
    // is the mapping's own line.
    bool value_line = role.size() > 6 && role.compare(role.size() - 6, 6, " value") == 0;
    if (value_line) role.resize(role.size() - 6);
    NPlegendMapping* m = roleOf(&t->legend, role);
    if (!m) return;  // a role of a later version
    if (value_line) {
        int64_t code = 0;
        if (c.size() >= 4 && parseInt(c[3], &code) && code >= INT32_MIN && code <= INT32_MAX)
            m->values.push_back({c[2], (int32_t)code});
        return;
    }
    m->column = c[2];
    // From here each cell is taken if the line has it, so a shorter line leaves the remaining
    // fields at their defaults. An unknown word likewise leaves `how` alone.
    if (c.size() > 3)
        for (int i = 0; i <= kNPlegendKind; i++)
            if (c[3] == kHowWords[i]) m->how = i;
    if (c.size() > 5) {
        parseNumber(c[4], &m->low);
        parseNumber(c[5], &m->high);
    }
    if (c.size() > 6) m->log_scale = c[6] == "log";
    int64_t other = 0;
    if (c.size() > 7 && parseInt(c[7], &other) && other >= 0) m->other_values = other;
}

void onLine(int, void* context) {
    ParseState* s = (ParseState*)context;
    std::vector<std::string>& c = s->cells;
    s->row++;
    if (!s->error.empty()) {
        // Every way out of this function has to clear the cells, or they would be put in front of
        // the next line's.
        c.clear();
        return;
    }
    if (c.empty() || (c.size() == 1 && c[0].empty())) {
        c.clear();
        return;  // a blank line
    }
    if (s->version == 0) {
        if (c[0] == "vexa records") {
            int64_t v = 0;
            if (c.size() < 2 || !parseInt(c[1], &v) || v < 2) s->error = "its first line names no version";
            else if (v > 2) s->error = "it was written by a later version of the program (version " + c[1] + ")";
            else s->version = 2;
        } else if (c[0] == "record_id") {
            // The first version has no line of its own to name it. Table 0 is started for it and
            // the line is not used up: it goes on below, where it is read as that table's header.
            s->version = 1;
            startTable(s, 0);
        } else {
            s->error = "its first line is neither \"" + std::string(kNPrecordFileHeader) + "\" nor a record_id header";
        }
        // A version line is finished with here, and so is a line that set the error.
        if (s->version != 1) {
            c.clear();
            return;
        }
    }
    // Words and rows can't be confused, as the first cell of a row is an integer record id.
    if (s->version == 2 && c[0] == "table") {
        int64_t id = 0;
        if (c.size() < 2 || !parseInt(c[1], &id) || id < 0 || id > INT32_MAX) {
            s->error = "line " + std::to_string(s->row) + ": a table line without a table id";
        } else {
            startTable(s, (int32_t)id);
            if (c.size() > 2) current(s)->legend.source = c[2];
        }
    } else if (s->version == 2 && c[0] == "legend") {
        takeLegend(s, c);
    } else if (c[0] == "record_id") {
        NPrecordTable* t = current(s);
        if (!t || !s->header_wanted) {
            s->error = "line " + std::to_string(s->row) + ": a second header in one table";
        } else if (c.size() < 2 || c[1] != "label") {
            s->error = "line " + std::to_string(s->row) + ": its second column is not label";
        } else {
            // Cells 0 and 1 are record_id and label, which addRow takes separately; the source's
            // columns start at 2.
            t->columns.assign(c.begin() + 2, c.end());
            s->header_wanted = false;
        }
    } else {
        NPrecordTable* t = current(s);
        int64_t id = 0;
        // A row that names no record is skipped, as before; the rest still count.
        if (t && !s->header_wanted && parseInt(c[0], &id) && id >= INT32_MIN && id <= INT32_MAX && id != 0) {
            // Views into `c`, good until it is cleared at the end; addRow copies the text before
            // that. A line whose first cell is an unknown word also lands in this branch and is
            // skipped, because it is no integer.
            std::vector<std::string_view> cells;
            for (size_t k = 2; k < c.size(); k++) cells.emplace_back(c[k]);
            t->addRow((int32_t)id, c.size() > 1 ? std::string_view(c[1]) : std::string_view(), cells);
        }
    }
    c.clear();
}
}  // namespace

// All or nothing: on false `tables` is empty and *error says why. The caller's text is not kept,
// as cells are copied on the way in.
bool npRecordFileParse(std::string_view text, std::vector<NPrecordFileTable>* tables, std::string* error) {
    tables->clear();
    // A UTF-8 byte order mark would otherwise stick to the first cell, which would then match
    // neither of the two accepted beginnings.
    if (text.size() >= 3 && memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    struct csv_parser parser;
    if (csv_init(&parser, CSV_APPEND_NULL) != 0) {
        *error = "out of memory";
        return false;
    }
    ParseState state;
    state.tables = tables;
    bool ok = true;
    try {
        // csv_parse returns how many bytes it took, and fewer than given means it stopped at an
        // error. Errors found by onLine don't stop it; they are looked at after the parse.
        if (csv_parse(&parser, text.data(), text.size(), onCell, onLine, &state) != text.size()) {
            *error = std::string("it cannot be read: ") + csv_strerror(csv_error(&parser));
            ok = false;
        }
        // Hands over a last line that has no line end; without this call its record would be lost.
        if (ok) csv_fini(&parser, onCell, onLine, &state);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        ok = false;
    }
    csv_free(&parser);
    if (ok && !state.error.empty()) {
        *error = state.error;
        ok = false;
    }
    // No line with content was seen, so neither a version nor an error was set.
    if (ok && state.version == 0) {
        *error = "it is empty";
        ok = false;
    }
    if (!ok) tables->clear();
    return ok;
}

bool npRecordFileRead(const char* path, std::vector<NPrecordFileTable>* tables, std::string* error) {
    char* bytes = nullptr;
    size_t size = 0;
    int refusal = kNPfileOk;
    // The message below gives the limit in words, so it has to change together with
    // kNPimportInputMax.
    if (!npPlatformReadFile(path, (size_t)kNPimportInputMax, &bytes, &size, &refusal)) {
        *error = refusal == kNPfileTooLarge ? std::string("it is larger than 1 GiB") : npPlatformRefusalText(refusal);
        return false;
    }
    bool ok = npRecordFileParse(std::string_view(bytes, size), tables, error);
    free(bytes);
    return ok;
}

static std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Joins the loaded nodes with the record file beside them and renumbers table ids that clash with
// the rest of the scene. `taken` holds the ids in use before, `theirs` those the load brings.
// Nodes are renumbered even without a record file, or they would show the records of another
// source that has the same table id.
void npRecordsAfterLoad(NPdata* data, const char* node_path) {
    // The nodes of this load, and the table ids the rest of the scene uses.
    std::unordered_set<NPnode*> loaded;
    for (int32_t i = 0; i < kNPnodeMax; i++)
        if (NPnode* n = data->load_id_map[i]) loaded.insert(n);
    std::unordered_set<int32_t> taken, theirs;
    for (int32_t id : npRecordsTables(data)) taken.insert(id);
    const int32_t ids = data->core.node_id_high < kNPnodeMax ? data->core.node_id_high + 1 : kNPnodeMax;
    for (int32_t id = 1; id < ids; id++) {
        NPnode* n = data->node_by_id[id];
        if (!n || n->table_id == 0) continue;
        (loaded.count(n) ? theirs : taken).insert(n->table_id);
    }

    std::vector<NPrecordFileTable> tables;
    std::string path = node_path ? npRecordFilePath(node_path) : std::string();
    bool have = false;
    if (!path.empty() && npPlatformExists(path.c_str())) {  // no record file: nothing to say
        std::string error;
        if (npRecordFileRead(path.c_str(), &tables, &error)) have = true;
        else npPrintf("Cannot read the records %s: %s\n", baseName(path).c_str(), error.c_str());
    }
    for (const NPrecordFileTable& t : tables) theirs.insert(t.file_table_id);
    if (theirs.empty()) return;

    // A table id another source of the scene holds gets a new one, as ids do;
    // so does 0, which a file of the first version gives its one table.
    std::unordered_map<int32_t, int32_t> to;
    // New numbers start above both sets, so none equals an id still in use and one pass over the
    // nodes is enough. With 1 taken and a load that brings 1 and 2, `next` is 3: table 1 becomes 3
    // and 2 stays.
    int32_t next = 1;
    for (int32_t t : taken) next = std::max(next, t + 1);
    for (int32_t t : theirs) next = std::max(next, t + 1);
    std::vector<int32_t> order(theirs.begin(), theirs.end());
    // The set has no fixed order; sorting makes the new numbers the same for the same input.
    std::sort(order.begin(), order.end());
    for (int32_t t : order) {
        bool has_records = false;
        for (const NPrecordFileTable& f : tables) has_records |= f.file_table_id == t;
        if (taken.count(t) || (t == 0 && has_records)) to[t] = next++;
    }
    if (!to.empty())
        for (NPnode* n : loaded) {
            auto it = to.find(n->table_id);
            if (it == to.end()) continue;
            // Table 0 is also every node's own default: only nodes with a record are the table's.
            if (n->table_id == 0 && n->record_id == 0) continue;
            npNoteNodeChange(data, n);
            n->table_id = it->second;
        }
    int64_t count = 0;
    for (NPrecordFileTable& f : tables) {
        auto it = to.find(f.file_table_id);
        // Counted before the table is moved away on the next line.
        count += f.table->rows();
        npRecordsAddTable(data, it == to.end() ? f.file_table_id : it->second, std::move(f.table));
    }
    if (have) npPrintf("Records: %s from %s\n", npImportCount(count).c_str(), baseName(path).c_str());
}

// The record file's text, holding just the rows that nodes of the scene refer to. Empty when there
// are none, without even the first line. Tables come in ascending id, rows in the order they were
// added.
std::string npRecordsText(NPdata* data, int64_t* rows) {
    if (rows) *rows = 0;
    Store* s = store(data, false);
    if (!s || s->now->empty()) return std::string();
    // The records the nodes refer to, by table.
    std::unordered_map<int32_t, std::unordered_set<int32_t>> wanted;
    const int32_t ids = data->core.node_id_high < kNPnodeMax ? data->core.node_id_high + 1 : kNPnodeMax;
    for (int32_t id = 1; id < ids; id++) {
        const NPnode* n = data->node_by_id[id];
        // Nodes whose table has no records here are left out, so they cause no block.
        if (n && n->record_id != 0 && s->now->count(n->table_id)) wanted[n->table_id].insert(n->record_id);
    }
    if (wanted.empty()) return std::string();
    std::string out = std::string(kNPrecordFileHeader) + "\n";
    for (const auto& [table_id, table] : *s->now) {
        auto w = wanted.find(table_id);
        if (w == wanted.end()) continue;
        out += npRecordBlockHeader(table_id, table->legend, table->columns);
        for (int32_t r = 0; r < table->rows(); r++) {
            if (!w->second.count(table->record_ids[(size_t)r])) continue;
            if (rows) (*rows)++;
            out += std::to_string(table->record_ids[(size_t)r]);
            out += ',';
            npCsvAppendField(&out, table->labels[(size_t)r]);
            for (size_t c = 0; c < table->columns.size(); c++) {
                out += ',';
                npCsvAppendField(&out, table->cell(r, (int32_t)c));
            }
            out += '\n';
        }
    }
    return out;
}

// The text is built in full before a file is opened, so running out of memory leaves the disk
// untouched. Having no records to write is a success and opens no file.
bool npRecordsAfterSave(NPdata* data, const char* node_path) {
    if (!node_path) return true;
    std::string text;
    int64_t rows = 0;
    try {
        text = npRecordsText(data, &rows);
    } catch (const std::bad_alloc&) {
        npPrintf("Records not saved: out of memory for their text\n");
        return false;
    }
    if (text.empty()) return true;
    std::string path = npRecordFilePath(node_path);
    NPsaveFile target;
    int refusal = kNPfileOk;
    if (!npPlatformSaveOpen(path.c_str(), &target, &refusal)) {
        npPrintf("Records not saved: %s %s\n", path.c_str(),
                 refusal == kNPfileSystem ? strerror(errno) : npPlatformRefusalText(refusal));
        return false;
    }
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        // write may take part of the bytes or be interrupted by a signal, so the loop goes on from
        // what was done. A result of 0 sets no errno and is treated as a full disk, which also
        // keeps the loop from running forever.
        ssize_t n = write(target.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += (size_t)n;
    }
    bool complete = error == 0 && npPlatformSaveFinish(&target, text.size());
    // errno is kept at once at each step, as the calls that follow may overwrite it.
    if (error == 0 && !complete) error = errno;
    // Closed whether or not the writing worked. A failure to close counts only if all went well so
    // far, so the first error is the one reported.
    if (npPlatformSaveClose(&target) != 0 && complete) {
        error = errno;
        complete = false;
    }
    // The last step, reached only with every byte written and the file closed, so an incomplete
    // text does not take the place of the records under this name.
    if (complete && !npPlatformSaveReplace(&target)) {
        error = errno;
        complete = false;
    }
    if (!complete) {
        npPlatformSaveAbort(&target);
        npPrintf("Records not saved: %s: %s\n", path.c_str(), strerror(error ? error : EIO));
        return false;
    }
    npPrintf("Records: %s saved to %s\n", npImportCount(rows).c_str(), baseName(path).c_str());
    return true;
}
