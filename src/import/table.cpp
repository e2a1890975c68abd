// SPDX-License-Identifier: MIT
// Delimited tables through libcsv (see table.h).
#include "import/table.h"

#include "import/parts.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/thread.h"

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

// libcsv trims these characters around unquoted fields. In a tab-delimited table a tab must remain
// a separator, so only blanks count.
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

namespace {
// libcsv's states (its parser record is public): between rows, and inside a field.
constexpr int kRowNotBegun = 0;
constexpr int kFieldBegun = 2;

void parserSetUp(csv_parser* parser, char delimiter) {
    csv_set_delim(parser, (unsigned char)delimiter);
    csv_set_space_func(parser, delimiter == '\t' ? spaceOnly : spaceOrTab);
}

// A quote that opened a cell and never closed would take the rest of the
// table into that one cell: the row it opened in is the row being read.
bool quoteLeftOpen(const csv_parser& parser) { return parser.quoted && parser.pstate == kFieldBegun; }
std::string openQuoteError(bool header_done, int64_t row) {
    return header_done ? "a quote opened in row " + std::to_string(row) + " is never closed"
                       : std::string("a quote opened in the header is never closed");
}

// The whole text on this thread, through one parser.
bool readSerial(std::string_view text, char delimiter, size_t cell_cap, NPtable* table, NPtableReport* report,
                bool* too_many, std::string* error, NProwTick tick, void* tick_context) {
    struct csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        *error = "out of memory";
        return false;
    }
    parserSetUp(&parser, delimiter);
    ReadState state;
    state.table = table;
    state.report = report;
    state.cell_cap = cell_cap;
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
    if (ok && quoteLeftOpen(parser)) {
        *error = openQuoteError(state.header_done, (int64_t)table->rows + 1);
        ok = false;
    }
    if (ok) csv_fini(&parser, onField, onRow, &state);
    csv_free(&parser);
    *too_many = state.too_many;
    return ok;
}

// One stretch of rows read on a worker: its own parser, cells and findings,
// row numbers counted from its own start.
struct Part {
    std::string_view bytes;
    csv_parser parser;
    bool parser_made = false;
    ReadState state;
    NPtable table;
    NPtableReport report;
    bool failed = false;
    bool absorbed = false;   // read on by the part before it: its own reading is dropped
    int32_t row_base = 0;    // rows of the parts before it
    size_t text_base = 0, ends_base = 0;
};

struct PartsJob {
    std::vector<Part>* parts;
    NPtable* table;
};

void readPart(void* arg, int32_t k) {
    Part& part = (*static_cast<PartsJob*>(arg)->parts)[(size_t)k];
    if (csv_init(&part.parser, 0) != 0) {
        part.failed = true;
        return;
    }
    part.parser_made = true;
    part.table.text.reserve(part.bytes.size());
    part.table.ends.reserve(part.bytes.size() / 4);
    if (csv_parse(&part.parser, part.bytes.data(), part.bytes.size(), onField, onRow, &part.state) != part.bytes.size())
        part.failed = true;
}

// Copies each part's cells to its place in the table, its cell ends moved by
// the text before it.
void joinPart(void* arg, int32_t k) {
    PartsJob& job = *static_cast<PartsJob*>(arg);
    Part& part = (*job.parts)[(size_t)k];
    if (part.absorbed) return;
    if (!part.table.text.empty())
        memcpy(job.table->text.data() + part.text_base, part.table.text.data(), part.table.text.size());
    const uint32_t base = (uint32_t)part.text_base;
    uint32_t* out = job.table->ends.data() + part.ends_base;
    for (size_t i = 0; i < part.table.ends.size(); i++) out[i] = part.table.ends[i] + base;
    std::string().swap(part.table.text);
    std::vector<uint32_t>().swap(part.table.ends);
}

void addNamed(std::vector<int32_t>* to, const std::vector<int32_t>& from, int32_t base) {
    for (int32_t r : from)
        if (to->size() < kNPtableRowsNamed) to->push_back(r + base);
}

// The part's findings after those of the parts before it.
void addReport(NPtableReport* r, const NPtableReport& p, int32_t base) {
    if (p.short_rows) addNamed(&r->short_named, p.short_named, base);
    r->short_rows += p.short_rows;
    if (p.long_rows && r->long_rows == 0) r->first_long_row = p.first_long_row + base;
    addNamed(&r->long_named, p.long_named, base);
    r->long_rows += p.long_rows;
    r->blank_rows += p.blank_rows;
    addNamed(&r->nul_named, p.nul_named, base);
    r->nul_rows += p.nul_rows;
    if (r->first_invalid_row < 0 && p.first_invalid_row >= 0) r->first_invalid_row = p.first_invalid_row + base;
    r->invalid_utf8 += p.invalid_utf8;
}

enum class Parallel { read, failed, serial };

// The rows in parts on the worker threads. The header is read first, on this
// thread; the rest is cut after line feeds into `parts` stretches, each read
// by a parser of its own as if a row began there. A cut is right when the
// parser before it ends between rows; where it does not (a quoted cell runs
// over the line end), that parser reads on through the next part, here, in
// place of the part's own reading. So the cells, their order and every finding
// are those of one parser over the whole text. Anything a part cannot settle
// on its own (a cell limit, memory) is left to the serial reading: `serial`.
Parallel readParallel(std::string_view text, char delimiter, size_t cell_cap, int32_t parts_wanted,
                      NPtable* table, NPtableReport* report, std::string* error, NProwTick tick,
                      void* tick_context) {
    struct csv_parser header;
    if (csv_init(&header, 0) != 0) return Parallel::serial;
    parserSetUp(&header, delimiter);
    ReadState hs;
    hs.table = table;
    hs.report = report;
    hs.cell_cap = cell_cap;
    // Byte by byte, to know where the header's row ends (a header past 1 MiB is not worth it).
    size_t at = 0;
    const size_t header_max = std::min<size_t>(text.size(), 1u << 20);
    while (at < header_max && !hs.header_done) {
        if (csv_parse(&header, text.data() + at, 1, onField, onRow, &hs) != 1) break;
        at++;
    }
    csv_free(&header);
    if (!hs.header_done || at >= text.size()) return Parallel::serial;

    // Cuts after a line feed near each share of the rest.
    std::vector<Part> parts;
    const size_t rest = text.size() - at;
    size_t from = at;
    for (int32_t k = 1; k <= parts_wanted && from < text.size(); k++) {
        size_t to = text.size();
        if (k < parts_wanted) {
            size_t target = std::max(from, at + rest * (size_t)k / (size_t)parts_wanted);
            size_t lf = text.find('\n', target);
            to = lf == std::string_view::npos ? text.size() : lf + 1;
        }
        if (to <= from) continue;
        parts.emplace_back();
        parts.back().bytes = text.substr(from, to - from);
        from = to;
    }
    // Each part may pad its short rows to a share of the cell limit; one that
    // would pass it is read serially, which applies the limit to the whole.
    const size_t share_cap = std::max<size_t>((1u << 24) / parts.size(), 1);
    for (Part& part : parts) {
        part.table.columns = table->columns;
        part.state.table = &part.table;
        part.state.report = &part.report;
        part.state.header_done = true;
        part.state.cell_cap = std::max(share_cap, part.bytes.size() * 2);
    }
    PartsJob job{&parts, table};
    npThreadParallel((int32_t)parts.size(), readPart, &job);

    Parallel outcome = Parallel::read;
    size_t owner = 0;
    for (size_t k = 0; k < parts.size() && outcome == Parallel::read; k++) {
        if (parts[k].failed) outcome = Parallel::serial;
        if (k == 0 || outcome != Parallel::read) continue;
        Part& o = parts[owner];
        if (o.parser.pstate == kRowNotBegun) {
            owner = k;
            continue;
        }
        // The cut fell inside a row: its parser reads on through this part.
        Part& p = parts[k];
        p.absorbed = true;
        if (csv_parse(&o.parser, p.bytes.data(), p.bytes.size(), onField, onRow, &o.state) != p.bytes.size())
            outcome = Parallel::serial;
    }
    Part& last = parts[owner];
    if (outcome == Parallel::read) {
        int64_t rows_before = 0;
        for (size_t k = 0; k < owner; k++)
            if (!parts[k].absorbed) rows_before += parts[k].table.rows;
        if (quoteLeftOpen(last.parser)) {
            *error = openQuoteError(true, rows_before + last.table.rows + 1);
            outcome = Parallel::failed;
        } else {
            csv_fini(&last.parser, onField, onRow, &last.state);
        }
    }
    for (Part& part : parts)
        if (part.parser_made) csv_free(&part.parser);
    if (outcome != Parallel::read) return outcome;

    int64_t rows = table->rows, text_bytes = 0, ends = 0;
    for (Part& part : parts) {
        if (part.absorbed) continue;
        if (part.state.too_many) return Parallel::serial;
        part.row_base = (int32_t)rows;
        part.text_base = (size_t)text_bytes;
        part.ends_base = (size_t)ends;
        rows += part.table.rows;
        text_bytes += (int64_t)part.table.text.size();
        ends += (int64_t)part.table.ends.size();
    }
    // Past the cell limit or the 32-bit offsets: the serial reading says which.
    if ((size_t)ends > cell_cap || text_bytes > (int64_t)UINT32_MAX || rows > INT32_MAX) return Parallel::serial;
    for (const Part& part : parts)
        if (!part.absorbed) addReport(report, part.report, part.row_base);
    // Their memory faulted in on the workers first: the zeroing that resizing
    // does then meets pages that are there already.
    table->text.reserve((size_t)text_bytes);
    table->ends.reserve((size_t)ends);
    const int32_t threads = parts.size() > 1 ? 0 : 1;
    npImportFaultIn(table->text.data() + table->text.size(), table->text.capacity() - table->text.size(), threads);
    npImportFaultIn(table->ends.data() + table->ends.size(), (table->ends.capacity() - table->ends.size()) * sizeof(uint32_t), threads);
    table->text.resize((size_t)text_bytes);
    table->ends.resize((size_t)ends);
    npThreadParallel((int32_t)parts.size(), joinPart, &job);
    table->rows = (int32_t)rows;
    if (tick && !tick(tick_context, table->rows, text.size())) {
        *error = "stopped";
        return Parallel::failed;
    }
    return Parallel::read;
}

// Below this many bytes a part costs more to start and join than it saves.
constexpr size_t kPartBytesMin = 256u << 10;
}  // namespace

bool npTableRead(std::string_view text, char delimiter, NPtable* table, NPtableReport* report,
                 std::string* error, NProwTick tick, void* tick_context, int decimal_comma, int32_t threads) {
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
    // Short rows are padded: a bound on the cells that makes.
    const size_t cell_cap = std::max<size_t>(1u << 24, text.size() * 2);

    const int32_t width = threads > 0 ? std::min(threads, npThreadParallelWidth()) : npThreadParallelWidth();
    const int32_t parts = (int32_t)std::min<size_t>(2 * (size_t)width, text.size() / kPartBytesMin);
    Parallel outcome = Parallel::serial;
    if (width > 1 && parts > 1) {
        const char kept_delimiter = report->delimiter;
        const bool bom = report->bom;
        outcome = readParallel(text, delimiter, cell_cap, parts, table, report, error, tick, tick_context);
        if (outcome == Parallel::serial) {
            *table = NPtable();
            *report = NPtableReport();
            report->delimiter = kept_delimiter;
            report->bom = bom;
        }
    }
    bool too_many = false;
    bool ok = outcome == Parallel::read ||
              (outcome == Parallel::serial &&
               readSerial(text, delimiter, cell_cap, table, report, &too_many, error, tick, tick_context));
    if (!ok) {
        *table = NPtable();
        return false;
    }
    if (too_many) {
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
