// SPDX-License-Identifier: MIT
// Ordinary data into scenes: a delimited table, a JSON tree or a folder is read,
// its hierarchy and mapping chosen (automatically, or as the options say),
// fitted to the node store's limits and built into nodes: roots on a square
// lattice, largest first, children stacked on their parent's pin or on rings.
// vexa-import then writes the node file and its record file; the viewer builds
// the nodes straight into its scene and keeps the records.
#ifndef VEXA_IMPORT_IMPORT_H
#define VEXA_IMPORT_IMPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/data.h"

enum : int32_t { kNPscaleAuto = 0, kNPscaleLinear = 1, kNPscaleLog = 2 };

struct NPimportOptions {
    std::string input;                // a file, or a folder with `folder`
    bool folder = false;
    char delimiter = 0;               // 0: detected
    int decimal_comma = 0;            // 1: numbers as 1.234,5; 0: detected for ';' tables
    std::string id, parent, path;     // hierarchy columns ("" detected)
    std::vector<std::string> levels;  // grouping columns, outermost first
    std::string size, colour, shape, label;  // mapping columns ("" chosen, "none" off)
    int32_t size_scale = kNPscaleAuto;
    bool progress = false;            // progress lines on stderr after a second
    // Nodes and bytes the result may take: 0 is what the scene has room for
    // (and, with `for_file`, what one node file of 128 MiB holds).
    int64_t node_budget = 0;
    bool for_file = false;
    // Bytes the import may take: 0 is a quarter of the physical memory.
    uint64_t memory_budget = 0;
    // Worker threads it may use: 0 as many as the pool has, 1 the calling
    // thread alone (the result is the same either way).
    int32_t threads = 0;
};

// What an import built, for the report and the record file.
struct NPimportResult {
    std::string summary;              // "Imported table people.csv: 12,408 rows, id=id, ..."
    std::vector<std::string> notes;   // grouped, summarised, cycles, missing parents
    int64_t source_items = 0;
    int64_t nodes = 0;
    int64_t roots = 0;
    std::string record_text;          // the record file: its header, then one row per node
    bool stopped = false;             // Ctrl+C
    // The wall seconds of each phase, in order: what a benchmark shows.
    std::vector<std::pair<const char*, double>> phases;
};

// Imports into the scene of `data`: `text` holds the input's bytes (NULL: read
// options.input, or walk it with options.folder). Prints nothing; returns false
// with *error set when the input cannot be read, and then the scene is as it was.
bool npImportRun(NPdata* data, const NPimportOptions& options, const char* text, size_t length,
                 NPimportResult* result, std::string* error);

// Prints the summary and the notes through the console.
void npImportPrint(const NPimportResult& result);

// Writes the scene of `data` as a node file at `out` and the records beside it
// ("x.csv" and "x.records.csv"), each complete or not at all. False with *error.
bool npImportWriteFiles(NPdata* data, const NPimportResult& result, const std::string& out,
                        std::string* error);

// The palette entries a numeric colour column runs through, low to high, and
// the one that values past the distinct categories share: what a legend shows.
const int32_t* npImportColourRamp(int32_t* count);
int32_t npImportOtherColour();

// The viewer's load of a file that is not a node file (`text`, `length` bytes) or
// a folder (`text` NULL) named `path`: builds it into the scene and prints what
// it made, or "Cannot import ...". True: it was the importer's to read.
bool npImportLoad(NPdata* data, const char* path, const char* text, size_t length);
// After a node file loaded from `path`: reads the records beside it.
void npImportRecordsLoad(NPdata* data, const char* path);
// After a node file was written completely as `path`: writes the records beside
// it and touches no node.
void npImportRecordsSave(NPdata* data, const char* path);

#endif
