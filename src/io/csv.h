// SPDX-License-Identifier: MIT
// The node file line format: one node per line, 94 comma-separated columns.
// Writing formats a node or a whole scene into a text buffer; reading scans one
// line and stores it into the node the id map resolves. The field scanner and
// formatter here are exact equivalents of the C library's "%d" and "%f".
#ifndef VEXA_IO_CSV_H
#define VEXA_IO_CSV_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/data.h"

constexpr int32_t kNPcsvColumns = 94;
// The longest line one node can take (94 fields of their widest form, commas and
// the line feed); the writer refuses a node when less room than this is left.
constexpr int32_t kNPcsvLineMax = 4096;
// Widest "%f" of a float (-FLT_MAX with six decimals) and "%d" of an int32.
constexpr int32_t kNPfloatTextMax = 48;
constexpr int32_t kNPintTextMax = 11;

// ---- field scanner and formatter

// Results of one field scan: a value, no number here (a matching failure), or the
// text ended before a number began (an input failure).
enum : int32_t { kNPscanEnd = -1, kNPscanFail = 0, kNPscanOk = 1 };

// Scans like sscanf's "%d": skips white space (line ends included), then an
// optional sign and decimal digits. An out-of-range number takes the value glibc
// stores: saturated to 64 bits, then cut to the low 32. Reads only [*pos, end);
// on kNPscanOk stores the value and moves *pos past the number.
int32_t npScanInt(const char** pos, const char* end, int32_t* value);
// Scans like sscanf's "%f" into a float: white space, sign, decimal digits with a
// point and exponent, "inf"/"infinity"/"nan" in any case, and hex floats. The
// characters consumed and the value are those of glibc (a dangling "e" or "e+"
// is consumed and ignored). Reads only [*pos, end).
int32_t npScanFloat(const char** pos, const char* end, float* value);
// The value strtof gives for the text [begin, end): its leading number after
// white space, 0.0 when it starts with none.
float npParseFloatPrefix(const char* begin, const char* end);

// Writes v as "%d" does; returns the end of the text (at most kNPintTextMax chars).
char* npFormatInt(char* out, int32_t v);
// Writes v widened to double as "%f" does; at most kNPfloatTextMax chars.
char* npFormatFloat(char* out, float v);

// ---- writing

// Appends the node's line at data->write_cursor and advances it; returns the
// line's length, or -1 (nothing written) when fewer than kNPcsvLineMax bytes are
// left before data->io.write_end or no write_end is set.
int npCSVWriteNode(NPnode* node, NPdata* data);
// Writes the node's line into `line` of `capacity` bytes, apart from any text
// being written; returns its length, or -1 (nothing written) when `capacity` is
// below kNPcsvLineMax.
int npCSVWriteNodeInto(const NPnode* node, char* line, size_t capacity);
// Lets go of the text npCSVWriteScene* wrote into (cursor and end cleared), for
// a caller about to free it.
void npCSVWriteRelease(NPdata* data);
// Appends the lines of the node's descendants (and its own when its branch level
// is above 0), parents before children; returns the total length, or -1 when the
// text would not fit (what was written before stays, the cursor after it).
int npCSVWriteTree(NPnode* node, NPdata* data);
// Writes the header and every root tree into `buffer` of kNPtextBufferSize bytes;
// returns the text's length, or -1 when the scene does not fit.
int npCSVWriteScene(NPdata* data, char* buffer);
// The same into a buffer of `capacity` bytes.
int npCSVWriteSceneSized(NPdata* data, char* buffer, size_t capacity);
// The same in two steps, so that the buffer can be made ready while the lines
// are measured: npCSVMeasureScene measures a large scene's lines on the worker
// threads (a small one is left to the writing), then npCSVWriteMeasured writes
// them into `buffer` of `capacity` bytes (the same text, -1 alike).
struct NPcsvScenePart;
struct NPcsvSceneMeasure {
    bool measured = false;
    bool failed = false;       // a corrupt tree a walk gave up on
    int64_t length = 0;        // of the whole text, header included, when measured
    int64_t last_start = -1;   // where the last line starts (-1: no line)
    std::vector<NPcsvScenePart> parts;
    NPcsvSceneMeasure();
    ~NPcsvSceneMeasure();
};
void npCSVMeasureScene(NPdata* data, NPcsvSceneMeasure* measure);
int npCSVWriteMeasured(NPdata* data, const NPcsvSceneMeasure& measure, char* buffer, size_t capacity);

// ---- reading

// One scanned line: the number of fields converted (kNPscanEnd when only white
// space was left), where the scan stopped, whether it crossed a line end, and
// the 94 values in column order ('d' columns in i, 'f' columns in f).
union NPcsvField {
    int32_t i;
    float f;
};
struct NPcsvRow {
    int32_t count;
    bool crossed;
    const char* scan_end;
    NPcsvField v[kNPcsvColumns];
};

// Scans one line as sscanf would with the 94 conversions joined by commas; reads
// nothing at or past `end`. A line whose first field is preceded by a line end is
// blank and converts nothing. Touches no context: lines may be scanned in parallel.
void npCSVScanRow(const char* line, const char* end, NPcsvRow* row);
// Checks a scanned row, resolves its node, stores it and prints the progress
// line: everything npCSVReadNode does after the scan. Returns the node or NULL.
NPnode* npCSVApplyRow(NPdata* data, const NPcsvRow* row, int32_t version);

// Scans the line at `line` (never reading at or past `end`), stores the number of
// fields converted in *scan_count (-1 when only white space is left), and returns
// the node filled from the line, or NULL when the line yields none. A blank line
// converts nothing and yields none.
NPnode* npCSVReadNode(NPdata* data, int32_t* scan_count, int32_t version, const char* line,
                      const char* end);
// The same, also reporting where the scan stopped and whether it crossed a line
// end on the way (OUT: *scan_end, *crossed).
NPnode* npCSVReadNodeAt(NPdata* data, int32_t* scan_count, int32_t version, const char* line,
                        const char* end, const char** scan_end, bool* crossed);
// Converts a node read from a version-1 file to the current conventions.
void npCSVConvertV1(NPnode* node);

#endif
