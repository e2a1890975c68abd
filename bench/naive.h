// SPDX-License-Identifier: MIT
// The yardsticks the data path is measured against: the naive loader (sscanf per
// line, a zeroed record per line), the naive writer (snprintf per field), the
// strtof-per-field channel parser, and the floors of reading and zeroing.
#ifndef VEXA_BENCH_NAIVE_H
#define VEXA_BENCH_NAIVE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/data.h"

// Reads the file with one read into a text buffer, scans every node line with one
// sscanf of the 94 conversions (the line ended with a NUL first) and gives each
// line a zeroed node-sized record holding its values. The records are appended to
// `records` (the caller frees them); returns the lines scanned in full.
int32_t npNaiveLoad(const char* path, std::vector<void*>* records);

// The same read, a count of the lines and the same amount of node memory zeroed in
// one block, returned in *block (the caller frees it). Returns the line count.
int32_t npFloorLoad(const char* path, void** block);
// The same with the file mapped instead of read (no copy of the text, as the
// program's load takes it): map, count, zero block.
int32_t npFloorLoadMapped(const char* path, void** block);

// Writes the header and every root tree as the program's writer does, each field
// with its own snprintf, into `buffer` of `capacity` bytes. Returns the length.
size_t npNaiveWriteScene(NPdata* data, char* buffer, size_t capacity);

// Parses a channel text ending in a NUL: 30 fields a line, each with strtof, into
// `table` (channel k, sample s at k * 65535 + s). Returns the samples stored.
int32_t npNaiveChannelParse(const char* text, size_t length, float* table);

#endif
