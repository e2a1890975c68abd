// Source records of the scene: for each record_id, its label and its fields as
// text lines, filled by an import or read from the record file that stands
// beside a node file ("scene.csv" has "scene.records.csv"). The record file is
// a table with a header: record_id, label, then the source's own columns.
#ifndef VEXA_IMPORT_RECORDS_H
#define VEXA_IMPORT_RECORDS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "core/data.h"
#include "import/table.h"

// Field values longer than this are cut (with "...") in the lines shown.
constexpr size_t kNPrecordValueMax = 120;

// Keeps a record: its label and its lines ("name: value\n" per field).
// A record id seen before is replaced.
void npRecordPut(NPdata* data, int32_t record_id, std::string label, std::string lines);
// The lines of a record's fields, or NULL when the scene has no such record.
const char* npRecordFields(NPdata* data, int32_t record_id);
// The label of a record, or NULL.
const char* npRecordLabel(NPdata* data, int32_t record_id);
// Records kept.
int64_t npRecordCount(const NPdata* data);
// Drops every record.
void npRecordsClear(NPdata* data);

// Appends "column: value\n" for each non-empty cell of a table row.
void npRecordLines(const NPtable& table, int32_t row, std::string* lines);

// The record file's name for a node file's: a last ".csv" (any case) is
// replaced, otherwise the suffix is added.
std::string npRecordFilePath(std::string_view node_file);

// Reads a record file into the scene's records. Returns false with *error set
// when it cannot be read or is not a record file.
bool npRecordFileRead(NPdata* data, const char* path, std::string* error, int64_t* count);

#endif
