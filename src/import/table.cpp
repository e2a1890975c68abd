// Delimited tables through libcsv (see table.h).
#include "import/table.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

// Pushes exactly one end per column, which cell() relies on to find a cell by arithmetic. With
// three columns, the cells "a" and "bc" in an empty table give text "abc" and ends 1, 3, 3, so the
// third cell is empty. The bytes are copied, so the views need to live only for the call.
void NPtable::addRow(const std::vector<std::string_view>& cells) {
    for (size_t c = 0; c < columns.size(); c++) {
        if (c < cells.size()) text.append(cells[c].data(), cells[c].size());
        ends.push_back((uint32_t)text.size());
    }
    rows++;
}

// "Parent_ID", "parent-id" and "parent id" all become "parentid". The cast matters because tolower
// is undefined for negative char values.
static std::string simplified(std::string_view name) {
    std::string s;
    for (char ch : name)
        if (ch != '_' && ch != '-' && ch != ' ') s += (char)tolower((unsigned char)ch);
    return s;
}

// The exact pass covers all columns before the loose one starts, so "id" is found even when an
// "ID" column stands before it. Within a pass the first match wins.
int32_t NPtable::find(std::string_view name) const {
    for (size_t c = 0; c < columns.size(); c++)
        if (columns[c] == name) return (int32_t)c;
    std::string want = simplified(name);
    for (size_t c = 0; c < columns.size(); c++)
        if (simplified(columns[c]) == want) return (int32_t)c;
    return -1;
}

char npTableDetectDelimiter(std::string_view text) {
    size_t counts[3] = {0, 0, 0};
    static const char kCandidates[3] = {',', '\t', ';'};
    bool quoted = false;
    for (char ch : text) {
        // A doubled quote inside a quoted cell flips the flag twice and so changes nothing. Line
        // breaks inside quotes do not end the header.
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') break;
        for (int i = 0; i < 3; i++) counts[i] += ch == kCandidates[i];
    }
    int best = 0;
    // The strict comparison lets ties go to the earlier candidate. "a;b;c,d" has two semicolons
    // against one comma and gives ';'.
    for (int i = 1; i < 3; i++)
        if (counts[i] > counts[best]) best = i;
    return kCandidates[best];
}

namespace {
// Shared by the two libcsv callbacks during one read. The row_start marks let onRow undo what
// onField stored for a row that is not kept.
struct ReadState {
    NPtable* table;
    NPtableReport* report;
    size_t cell_cap = 0;     // short rows are padded: a bound on the cells that makes
    bool too_many = false;
    bool header_done = false;
    size_t cells_in_row = 0;
    size_t row_start_text = 0;   // text size when the row began
    size_t row_start_ends = 0;
};

void onField(void* field, size_t length, void* context) {
    ReadState* s = (ReadState*)context;
    NPtable* t = s->table;
    if (!s->header_done) {
        t->columns.emplace_back((const char*)field, length);
        return;
    }
    // Cells beyond the header's width are not stored but still counted below, which is how onRow
    // recognises a long row.
    if (s->cells_in_row < t->columns.size()) {
        t->text.append((const char*)field, length);
        t->ends.push_back((uint32_t)t->text.size());
    }
    s->cells_in_row++;
}

void onRow(int, void* context) {
    ReadState* s = (ReadState*)context;
    NPtable* t = s->table;
    if (!s->header_done) {
        s->header_done = true;
        for (size_t c = 0; c < t->columns.size(); c++)
            if (t->columns[c].empty()) t->columns[c] = "column " + std::to_string(c + 1);
        s->cells_in_row = 0;
        s->row_start_text = t->text.size();
        s->row_start_ends = t->ends.size();
        return;
    }
    size_t n = t->columns.size();
    // A line of one empty cell is a blank line between rows, not a record.
    if (s->cells_in_row == 1 && n > 1 && t->text.size() == s->row_start_text) {
        t->ends.resize(s->row_start_ends);
        s->report->blank_rows++;
    } else if (s->too_many || s->row_start_ends + n > s->cell_cap) {
        // Padding short rows of a very wide header would take memory far beyond the text.
        t->ends.resize(s->row_start_ends);
        t->text.resize(s->row_start_text);
        s->too_many = true;
    } else {
        // A row of 3 cells under 5 columns gets two more ends at the current text size, which read
        // as empty cells.
        if (s->cells_in_row < n) s->report->short_rows++;
        if (s->cells_in_row > n) {
            // `rows` is raised only further down, so +1 gives the 1-based number of this row.
            if (s->report->long_rows++ == 0) s->report->first_long_row = t->rows + 1;
        }
        while (t->ends.size() < s->row_start_ends + n) t->ends.push_back((uint32_t)t->text.size());
        t->rows++;
    }
    s->cells_in_row = 0;
    s->row_start_text = t->text.size();
    s->row_start_ends = t->ends.size();
}

// libcsv trims these characters around unquoted fields. In a tab-delimited table a tab must remain
// a separator, so only blanks count.
int spaceOnly(unsigned char c) { return c == ' '; }
int spaceOrTab(unsigned char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool npTableRead(std::string_view text, char delimiter, NPtable* table, NPtableReport* report,
                 std::string* error, NProwTick tick, void* tick_context) {
    *table = NPtable();
    *report = NPtableReport();
    // Left in place, the mark would become part of the first column's name.
    if (text.size() >= 3 && memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        text.remove_prefix(3);
        report->bom = true;
    }
    if (text.size() > kNPimportInputMax) {
        *error = "the table is larger than 1 GiB";
        return false;
    }
    // Only the first 64 KiB are searched for a zero byte.
    if (memchr(text.data(), '\0', std::min<size_t>(text.size(), 1 << 16))) {
        *error = "the file holds binary data, not a text table";
        return false;
    }
    if (!delimiter) delimiter = npTableDetectDelimiter(text);
    report->delimiter = delimiter;

    struct csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        *error = "out of memory";
        return false;
    }
    csv_set_delim(&parser, (unsigned char)delimiter);
    csv_set_space_func(&parser, delimiter == '\t' ? spaceOnly : spaceOrTab);
    ReadState state{table, report};
    // The floor of 16,777,216 cells applies up to 8 MiB of text; above that, two cells per byte
    // are allowed.
    state.cell_cap = std::max<size_t>(1u << 24, text.size() * 2);
    // Reserve for the common case: cells take about the bytes of the text.
    table->text.reserve(text.size());
    bool ok = true;
    // The text goes in by 1 MiB pieces so the tick can run between them. The parser keeps its
    // state, so a piece may end inside a cell.
    constexpr size_t kChunk = 1u << 20;
    int64_t next_tick = 0;
    for (size_t at = 0; at < text.size() && ok; at += kChunk) {
        size_t n = std::min(kChunk, text.size() - at);
        if (csv_parse(&parser, text.data() + at, n, onField, onRow, &state) != n) {
            *error = std::string("the table cannot be read: ") + csv_strerror(csv_error(&parser));
            ok = false;
        }
        // Skipped when a piece completed no further row, for instance inside one very long cell.
        if (tick && table->rows >= next_tick) {
            next_tick = table->rows + 1;
            if (!tick(tick_context, table->rows, at + n)) {
                *error = "stopped";
                ok = false;
            }
        }
    }
    // A last row without a line end is delivered only here, so this must run before the checks
    // below. For the text "a,b" even the header arrives at this point.
    if (ok) csv_fini(&parser, onField, onRow, &state);
    csv_free(&parser);
    if (!ok) return false;
    if (state.too_many) {
        *error = "the table has too many cells for its size (" + std::to_string(table->columns.size()) +
                 " columns, most rows far shorter)";
        *table = NPtable();
        return false;
    }
    if (table->columns.empty()) {
        *error = "the table has no header line";
        return false;
    }
    return true;
}

bool npCellNumber(std::string_view cell, double* value) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    if (cell.empty()) return false;
    // from_chars does not accept a leading plus sign.
    if (cell.front() == '+') cell.remove_prefix(1);
    const char* end = cell.data() + cell.size();
    auto result = std::from_chars(cell.data(), end, *value);
    // The whole cell must be used up, so "12 kg" and "1,5" fail, and "inf" and "nan" fail as not
    // finite. Use *value only when the result is true.
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

void npCsvAppendField(std::string* out, std::string_view field) {
    // Blanks at either end need quotes because npTableRead would trim them from an unquoted field.
    bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        out->append(field);
        return;
    }
    out->push_back('"');
    for (char ch : field) {
        // Quotes inside are doubled: say "hi" is written as "say ""hi""".
        if (ch == '"') out->push_back('"');
        out->push_back(ch);
    }
    out->push_back('"');
}
