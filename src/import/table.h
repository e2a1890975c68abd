// SPDX-License-Identifier: MIT
// Tables of text cells: what a delimited file, a JSON tree's objects or a
// folder's entries become before they are mapped to nodes. The delimited
// reader uses libcsv (RFC 4180 quoting) and detects comma, tab or semicolon.
#ifndef VEXA_IMPORT_TABLE_H
#define VEXA_IMPORT_TABLE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Inputs larger than this are refused before they are read: every cell must
// stay addressable by a 32-bit offset.
constexpr uint64_t kNPimportInputMax = 1ull << 30;

struct NPtable {
    std::vector<std::string> columns;   // the header's names, in file order
    std::string text;                   // every cell's bytes, back to back
    std::vector<uint32_t> ends;         // end of cell r * columns + c in text
    int32_t rows = 0;
    bool decimal_comma = false;         // numbers are written 1.234,5

    std::string_view cell(int32_t row, int32_t column) const {
        size_t i = (size_t)row * columns.size() + (size_t)column;
        uint32_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text.data() + begin, ends[i] - begin);
    }
    // Appends one row of cells (missing ones empty, extra ones dropped).
    void addRow(const std::vector<std::string_view>& cells);
    // The column of that name (exact, then ignoring case, '_', '-' and ' '), or -1.
    int32_t find(std::string_view name) const;
};

// What the reader met on the way.
// Rows are counted from 1, the first row below the header; 0 is the header.
constexpr size_t kNPtableRowsNamed = 5;  // rows a note names before it counts the rest
struct NPtableReport {
    char delimiter = ',';
    bool bom = false;
    int32_t short_rows = 0;      // rows with fewer cells than the header (padded)
    int32_t long_rows = 0;       // rows with more cells (the extra cells dropped)
    int32_t first_long_row = 0;  // data row of the first long one
    std::vector<int32_t> short_named, long_named;  // the first few of each
    int32_t blank_rows = 0;      // rows of one empty cell, skipped
    int32_t nul_rows = 0;        // rows with NUL bytes (each replaced by U+FFFD)
    std::vector<int32_t> nul_named;
    int64_t invalid_utf8 = 0;    // bytes that were not UTF-8 (each replaced by U+FFFD)
    int32_t first_invalid_row = -1;
    bool decimal_comma = false;  // given or detected
    bool decimal_comma_detected = false;
};

// The reader's findings as notes for the import's report ("2 rows have fewer
// cells than the header (rows 4, 9); ...").
std::vector<std::string> npTableReportNotes(const NPtableReport& report);

// Called every so many rows while a table is read; returning false stops it.
using NProwTick = bool (*)(void* context, int64_t rows, uint64_t bytes_done);

// The delimiter of a table: the one of comma, tab and semicolon seen most
// often outside quotes on the first line (comma when none is).
char npTableDetectDelimiter(std::string_view text);

// Reads a delimited table with a header line. `delimiter` 0 detects it. Strips
// a UTF-8 byte-order mark; takes LF, CRLF and CR line ends. Returns false with
// *error set when the text holds no header, is not text, or was stopped.
// Cells are kept as UTF-8: a NUL byte or a byte that is not UTF-8 becomes
// U+FFFD in its cell, and the report says where. A quote that opens a cell and
// never closes stops the read, naming the row it opened in. `decimal_comma`
// 1 reads numbers as 1.234,5; 0 detects it for a semicolon table whose numbers
// are written so; -1 never. A large table is read in parts on the worker
// threads (`threads` 0: as many as the pool has; 1: this thread alone), with
// the same cells, notes and errors as one thread gives; `tick` is then called
// once the parts are read.
bool npTableRead(std::string_view text, char delimiter, NPtable* table, NPtableReport* report,
                 std::string* error, NProwTick tick = nullptr, void* tick_context = nullptr,
                 int decimal_comma = 0, int32_t threads = 0);

// Replaces what is not UTF-8 in `text` (and NUL bytes) by U+FFFD. Returns the
// bytes replaced (NUL bytes in *nuls); 0 leaves *out untouched.
int64_t npUtf8Clean(std::string_view text, std::string* out, int64_t* nuls);

// Parses a whole cell as a number (surrounding spaces allowed). False for an
// empty or non-numeric cell.
bool npCellNumber(std::string_view cell, double* value, bool decimal_comma = false);

// Writes one field with RFC 4180 quoting when it needs it.
void npCsvAppendField(std::string* out, std::string_view field);

#endif
