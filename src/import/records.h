// SPDX-License-Identifier: MIT
// Source records of the scene. Every imported source is one table of records,
// known by its `table_id`; a node names its record by (table_id, record_id).
// A table keeps, per record, its label and the source row's cells, and the
// legend of the import that made it: which columns gave size, colour, shape
// and label. The tables are shared, never changed once in the scene, so the
// history keeps a state of the records as cheaply as a pointer.
//
// The record file stands beside a node file ("scene.csv" has
// "scene.records.csv"). Its first line names the format and version; then per
// table a line "table,ID,SOURCE", its legend lines ("legend,...") and a table
// with a header: record_id, label, then the source's own columns. The files of
// the first version (no first line: just the one table) still load.
#ifndef VEXA_IMPORT_RECORDS_H
#define VEXA_IMPORT_RECORDS_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/data.h"
#include "import/table.h"

// Field values longer than this are cut (with "...") in the lines shown.
constexpr size_t kNPrecordValueMax = 120;
// The record file's first line.
constexpr const char* kNPrecordFileHeader = "vexa records,2";

// ---- the legend: what an import mapped to the glyphs

enum : int32_t {
    kNPlegendNone = 0,        // nothing mapped
    kNPlegendCategories = 1,  // values ranked, each with a colour or a shape
    kNPlegendRamp = 2,        // numbers on a colour ramp from `low` to `high`
    kNPlegendTower = 3,       // colour: every tower its own
    kNPlegendKind = 4,        // shape: folders, files and links
};

struct NPlegendValue {
    std::string value;        // the column's value
    int32_t code;             // its palette colour index, or its geometry code
};

struct NPlegendMapping {
    std::string column;                  // the source column, "" for none
    int32_t how = kNPlegendNone;
    double low = 0.0, high = 0.0;        // the range of a size or a ramp
    bool log_scale = false;              // size: logarithmic
    std::vector<NPlegendValue> values;   // categories, commonest first
    int64_t other_values = 0;            // categories past `values` (they share grey)
};

struct NPlegend {
    std::string source;                  // "people.csv", the folder's name
    NPlegendMapping label, size, colour, shape;
};

// ---- the records of one table

struct NPrecordTable {
    NPlegend legend;
    std::vector<std::string> columns;    // the source's columns
    // Per row: its record id, its label and its cells (columns.size() of them,
    // back to back in `text`, row r's cells ending at ends[r * columns + c]).
    std::vector<int32_t> record_ids;
    std::vector<std::string> labels;
    std::string text;
    std::vector<uint64_t> ends;
    std::unordered_map<int32_t, int32_t> row_of;  // record id to row

    int32_t rows() const { return (int32_t)record_ids.size(); }
    std::string_view cell(int32_t row, int32_t column) const {
        size_t i = (size_t)row * columns.size() + (size_t)column;
        uint64_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text.data() + begin, (size_t)(ends[i] - begin));
    }
    // Appends a row; `cells` may be shorter than the columns (the rest empty).
    void addRow(int32_t record_id, std::string_view label, const std::vector<std::string_view>& cells);
};

// One record, as the accessors give it: valid until the scene's records change.
struct NPrecordView {
    const char* label = nullptr;                 // NUL-terminated, "" when it has none
    const std::vector<std::string>* columns = nullptr;
    std::vector<std::string_view> values;        // one per column, empty ones too
};

// ---- the scene's records

// The label of a node's record, or NULL (no record, or an empty label).
const char* npRecordLabel(NPdata* data, int32_t table_id, int32_t record_id);
const char* npNodeRecordLabel(NPdata* data, const NPnode* node);
// The lines of a record's fields ("column: value\n" per non-empty cell, each
// value cut for one line), valid until the next call; NULL when there is none.
const char* npRecordFields(NPdata* data, int32_t table_id, int32_t record_id);
// A record's label and every cell; false when the scene has no such record.
bool npRecordFind(NPdata* data, int32_t table_id, int32_t record_id, NPrecordView* out);
// The legend of a table in the scene, or NULL.
const NPlegend* npRecordsLegend(NPdata* data, int32_t table_id);
// The table ids the scene has records for, in increasing order.
std::vector<int32_t> npRecordsTables(NPdata* data);
// Records kept, over every table.
int64_t npRecordCount(const NPdata* data);
// True when the scene holds records of any table.
bool npRecordsAny(const NPdata* data);

// Puts a table into the scene as `table_id` (replacing one of that id).
void npRecordsAddTable(NPdata* data, int32_t table_id, std::shared_ptr<const NPrecordTable> table);
// Drops every record.
void npRecordsClear(NPdata* data);
// A table id no table of the scene and no node uses.
int32_t npRecordsFreeTableId(NPdata* data);

// The records as they are now, and putting them back: what the history keeps.
using NPrecordsState = std::shared_ptr<const void>;
NPrecordsState npRecordsState(NPdata* data);
void npRecordsSetState(NPdata* data, const NPrecordsState& state);

// ---- text

// Appends "column: value\n" for each non-empty cell of a table row.
void npRecordLines(const NPtable& table, int32_t row, std::string* lines);

// The record file's name for a node file's: a last ".csv" (any case) is
// replaced, otherwise the suffix is added.
std::string npRecordFilePath(std::string_view node_file);

// The block of one table in a record file: its "table" and "legend" lines, the
// header of its columns. The rows follow it.
std::string npRecordBlockHeader(int32_t table_id, const NPlegend& legend,
                                const std::vector<std::string>& columns);

// One table read from a record file, with the id the file gave it.
struct NPrecordFileTable {
    int32_t file_table_id = 0;     // 0 in a file of the first version
    std::shared_ptr<NPrecordTable> table;
};
// Parses a record file's text. False with *error when it is not a record file.
bool npRecordFileParse(std::string_view text, std::vector<NPrecordFileTable>* tables, std::string* error);
// Reads a record file (a regular file only, never blocking) and parses it.
bool npRecordFileRead(const char* path, std::vector<NPrecordFileTable>* tables, std::string* error);

// After a node file loaded: reads the record file beside it and puts its
// tables into the scene, giving the nodes of that load (those in the load's id
// map) new table ids where theirs are already taken. Prints what it read.
void npRecordsAfterLoad(NPdata* data, const char* node_path);
// After a node file was saved completely: writes the records its nodes refer
// to beside it, through the same safe save. Writes nothing (and removes
// nothing) when the scene has no records. False when the write failed.
bool npRecordsAfterSave(NPdata* data, const char* node_path);
// The record file's text for the records the scene's nodes refer to ("" when
// they refer to none); *rows gets how many records it holds.
std::string npRecordsText(NPdata* data, int64_t* rows = nullptr);

#endif
