// SPDX-License-Identifier: MIT
// Delimited tables through libcsv (see table.h).
#include "import/table.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

void NPtable::addRow(const std::vector<std::string_view>& cells) {
    for (size_t c = 0; c < columns.size(); c++) {
        if (c < cells.size()) text.append(cells[c].data(), cells[c].size());
        ends.push_back((uint32_t)text.size());
    }
    rows++;
}

static std::string simplified(std::string_view name) {
    std::string s;
    for (char ch : name)
        if (ch != '_' && ch != '-' && ch != ' ') s += (char)tolower((unsigned char)ch);
    return s;
}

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
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') break;
        for (int i = 0; i < 3; i++) counts[i] += ch == kCandidates[i];
    }
    int best = 0;
    for (int i = 1; i < 3; i++)
        if (counts[i] > counts[best]) best = i;
    return kCandidates[best];
}

namespace {
struct ReadState {
    NPtable* table;
    NPtableReport* report;
    size_t cell_cap = 0;     // short rows are padded: a bound on the cells that makes
    bool too_many = false;
    bool header_done = false;
    size_t cells_in_row = 0;
    size_t row_start_text = 0;   // text size when the row began
    size_t row_start_ends = 0;
    int32_t last_nul_row = -1;
    std::string cleaned;
};

void onField(void* field, size_t length, void* context) {
    ReadState* s = (ReadState*)context;
    NPtable* t = s->table;
    std::string_view v((const char*)field, length);
    int64_t nuls = 0;
    if (int64_t bad = npUtf8Clean(v, &s->cleaned, &nuls)) {
        v = s->cleaned;
        const int32_t row = s->header_done ? t->rows + 1 : 0;
        NPtableReport* r = s->report;
        if (nuls && s->last_nul_row != row) {
            s->last_nul_row = row;
            if (r->nul_named.size() < kNPtableRowsNamed) r->nul_named.push_back(row);
            r->nul_rows++;
        }
        if (bad > nuls) {
            if (r->first_invalid_row < 0) r->first_invalid_row = row;
            r->invalid_utf8 += bad - nuls;
        }
    }
    if (!s->header_done) {
        t->columns.emplace_back(v);
        return;
    }
    if (s->cells_in_row < t->columns.size()) {
        t->text.append(v.data(), v.size());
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
        NPtableReport* r = s->report;
        if (s->cells_in_row < n) {
            if (r->short_named.size() < kNPtableRowsNamed) r->short_named.push_back(t->rows + 1);
            r->short_rows++;
        }
        if (s->cells_in_row > n) {
            if (r->long_rows++ == 0) r->first_long_row = t->rows + 1;
            if (r->long_named.size() < kNPtableRowsNamed) r->long_named.push_back(t->rows + 1);
        }
        while (t->ends.size() < s->row_start_ends + n) t->ends.push_back((uint32_t)t->text.size());
        t->rows++;
    }
    s->cells_in_row = 0;
    s->row_start_text = t->text.size();
    s->row_start_ends = t->ends.size();
}

int spaceOnly(unsigned char c) { return c == ' '; }
int spaceOrTab(unsigned char c) { return c == ' ' || c == '\t'; }
}  // namespace

// A cell that reads as a number only with a decimal comma ("12,5", "1.234,5").
static bool commaNumber(std::string_view v) {
    size_t comma = v.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 == v.size()) return false;
    double d;
    return npCellNumber(v, &d, true) && !npCellNumber(v, &d, false);
}

// Whether a semicolon table writes its numbers with decimal commas: in the
// first rows, cells that read so outnumber those with a decimal point.
static bool detectDecimalComma(const NPtable& t) {
    int64_t commas = 0, points = 0;
    const int32_t sample = std::min<int32_t>(t.rows, 2000);
    for (int32_t r = 0; r < sample; r++)
        for (int32_t c = 0; c < (int32_t)t.columns.size(); c++) {
            std::string_view v = t.cell(r, c);
            double d;
            if (commaNumber(v)) commas++;
            else if (v.find('.') != std::string_view::npos && npCellNumber(v, &d)) points++;
        }
    return commas > 0 && commas >= points;
}

bool npTableRead(std::string_view text, char delimiter, NPtable* table, NPtableReport* report,
                 std::string* error, NProwTick tick, void* tick_context, int decimal_comma) {
    *table = NPtable();
    *report = NPtableReport();
    if (text.size() >= 3 && memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) {
        text.remove_prefix(3);
        report->bom = true;
    }
    if (text.size() > kNPimportInputMax) {
        *error = "the table is larger than 1 GiB";
        return false;
    }
    // NUL bytes at the start make a binary file; later ones are reported per row.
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
    ReadState state;
    state.table = table;
    state.report = report;
    state.cell_cap = std::max<size_t>(1u << 24, text.size() * 2);
    // Reserve for the common case: cells take about the bytes of the text.
    table->text.reserve(text.size());
    bool ok = true;
    constexpr size_t kChunk = 1u << 20;
    int64_t next_tick = 0;
    for (size_t at = 0; at < text.size() && ok; at += kChunk) {
        size_t n = std::min(kChunk, text.size() - at);
        if (csv_parse(&parser, text.data() + at, n, onField, onRow, &state) != n) {
            *error = std::string("the table cannot be read: ") + csv_strerror(csv_error(&parser));
            ok = false;
        }
        if (tick && table->rows >= next_tick) {
            next_tick = table->rows + 1;
            if (!tick(tick_context, table->rows, at + n)) {
                *error = "stopped";
                ok = false;
            }
        }
    }
    // A quote that opened a cell and never closed would take the rest of the
    // table into that one cell: the row it opened in is the row being read.
    // (libcsv's state: 2 is a field begun, `quoted` set by its opening quote.)
    constexpr int kFieldBegun = 2;
    if (ok && parser.quoted && parser.pstate == kFieldBegun) {
        *error = state.header_done
                     ? "a quote opened in row " + std::to_string(table->rows + 1) + " is never closed"
                     : std::string("a quote opened in the header is never closed");
        ok = false;
    }
    if (ok) csv_fini(&parser, onField, onRow, &state);
    csv_free(&parser);
    if (!ok) {
        *table = NPtable();
        return false;
    }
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
    if (decimal_comma > 0) {
        table->decimal_comma = true;
    } else if (decimal_comma == 0 && delimiter == ';' && detectDecimalComma(*table)) {
        table->decimal_comma = true;
        report->decimal_comma_detected = true;
    }
    report->decimal_comma = table->decimal_comma;
    return true;
}

int64_t npUtf8Clean(std::string_view text, std::string* out, int64_t* nuls) {
    *nuls = 0;
    const unsigned char* p = (const unsigned char*)text.data();
    const size_t n = text.size();
    size_t i = 0;
    // The common cell is plain ASCII: nothing to copy.
    while (i < n && p[i] != 0 && p[i] < 0x80) i++;
    if (i == n) return 0;
    // Bytes of a valid sequence from i, 0 when none starts there.
    auto sequence = [&](size_t at) -> size_t {
        unsigned char c = p[at];
        if (c != 0 && c < 0x80) return 1;
        size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (len == 0 || at + len > n) return 0;
        for (size_t k = 1; k < len; k++)
            if ((p[at + k] & 0xC0) != 0x80) return 0;
        unsigned char d = p[at + 1];
        if (c == 0xE0 && d < 0xA0) return 0;  // overlong
        if (c == 0xED && d > 0x9F) return 0;  // surrogates
        if (c == 0xF0 && d < 0x90) return 0;  // overlong
        if (c == 0xF4 && d > 0x8F) return 0;  // beyond U+10FFFF
        return len;
    };
    size_t j = i;
    while (j < n) {
        size_t len = sequence(j);
        if (len == 0) break;
        j += len;
    }
    if (j == n) return 0;  // valid UTF-8 after all
    out->assign(text.data(), j);
    int64_t bad = 0;
    while (j < n) {
        size_t len = sequence(j);
        if (len) {
            out->append(text.data() + j, len);
            j += len;
            continue;
        }
        if (p[j] == 0) (*nuls)++;
        out->append("\xEF\xBF\xBD");
        bad++;
        j++;
    }
    return bad;
}

static std::string rowList(const std::vector<int32_t>& named, int64_t total) {
    std::string s;
    for (size_t i = 0; i < named.size(); i++)
        s += (i ? ", " : "") + (named[i] == 0 ? std::string("the header") : std::to_string(named[i]));
    if (total > (int64_t)named.size()) s += " and " + std::to_string(total - (int64_t)named.size()) + " more";
    return s;
}

std::vector<std::string> npTableReportNotes(const NPtableReport& r) {
    std::vector<std::string> notes;
    auto rows = [](int64_t n) { return std::to_string(n) + (n == 1 ? " row has" : " rows have"); };
    auto named = [](const std::vector<int32_t>& list) { return list.size() == 1 && list[0] != 0 ? "row " : "rows "; };
    if (r.short_rows)
        notes.push_back(rows(r.short_rows) + " fewer cells than the header (" + named(r.short_named) +
                        rowList(r.short_named, r.short_rows) + "); the missing cells are empty");
    if (r.long_rows)
        notes.push_back(rows(r.long_rows) + " more cells than the header (" + named(r.long_named) +
                        rowList(r.long_named, r.long_rows) + "); the extra cells are left out");
    if (r.nul_rows)
        notes.push_back("NUL bytes in " + std::string(r.nul_rows == 1 && r.nul_named[0] != 0 ? "row " : "rows ") +
                        rowList(r.nul_named, r.nul_rows) + ", each replaced by U+FFFD in its cell");
    if (r.invalid_utf8)
        notes.push_back(std::to_string(r.invalid_utf8) +
                        (r.invalid_utf8 == 1 ? " byte that is not" : " bytes that are not") +
                        " UTF-8 replaced by U+FFFD (the first in " +
                        (r.first_invalid_row == 0 ? std::string("the header") : "row " + std::to_string(r.first_invalid_row)) + ")");
    if (r.decimal_comma_detected) notes.push_back("Numbers read with a decimal comma (1.234,5)");
    return notes;
}

bool npCellNumber(std::string_view cell, double* value, bool decimal_comma) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) cell.remove_suffix(1);
    if (cell.empty()) return false;
    char spelled[64];
    if (decimal_comma && cell.find(',') != std::string_view::npos) {
        // 1.234,5: the points group thousands (three digits each), the comma is the decimal.
        if (cell.size() >= sizeof spelled) return false;
        size_t n = 0, comma = cell.find(','), last_point = std::string_view::npos;
        if (cell.find(',', comma + 1) != std::string_view::npos) return false;
        for (size_t i = 0; i < cell.size(); i++) {
            if (cell[i] == '.') {
                if (i > comma || (last_point != std::string_view::npos && i - last_point != 4)) return false;
                last_point = i;
                continue;
            }
            spelled[n++] = cell[i] == ',' ? '.' : cell[i];
        }
        if (last_point != std::string_view::npos && comma - last_point != 4) return false;
        cell = std::string_view(spelled, n);
    }
    if (cell.front() == '+') cell.remove_prefix(1);
    const char* end = cell.data() + cell.size();
    auto result = std::from_chars(cell.data(), end, *value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(*value);
}

void npCsvAppendField(std::string* out, std::string_view field) {
    bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        out->append(field);
        return;
    }
    out->push_back('"');
    for (char ch : field) {
        if (ch == '"') out->push_back('"');
        out->push_back(ch);
    }
    out->push_back('"');
}
