// SPDX-License-Identifier: MIT
// Loading and saving node files: by name, from an opened file, the shared text
// processing, and the file commands. Main thread only: a load's scan hands
// lines to its workers and makes every node itself.
#ifndef VEXA_IO_FILE_H
#define VEXA_IO_FILE_H

#include <cstdio>
#include <string>

#include "core/data.h"

// Loads a node file by name from the program's folder (an absolute name as given).
// True when the file was read and taken (as a node file, or imported).
bool npFileLoad(const char* name, NPdata* data);
// Loads a node file (or a table or JSON tree to import) from standard input,
// the file "-" of the command line.
bool npFileLoadStandardInput(NPdata* data);
// Loads from a file the open dialog opened, and closes it (NULL: "err 4298 ...").
void npFileLoadOpen(FILE* file, NPdata* data);
// Processes a node text of `length` bytes; never reads past it. Returns the nodes made.
int32_t npCSVReadScene(NPdata* data, const char* text, size_t length);
// Writes the scene to `name` through `buffer` (kNPtextBufferSize bytes, malloc'd),
// which it takes over and frees on every path. True when the file was replaced
// by the complete text.
bool npFileSave(NPdata* data, const char* name, char* buffer);
// Why a text read from a file is not a node file ("binary data (NUL byte at
// offset 12)", "the header has 3 columns (...); ..."), or "" when it may be one.
// A load prints it after "not a node file: " and reads nothing.
std::string npNodeFileProblem(const char* text, size_t length);
// True when a text is a node file: empty, a first line that is empty (the older
// layout) or starts like the node header, or a second line of 94 fields. Other
// texts (ordinary tables, JSON) go to the importer when one is installed.
bool npIsNodeText(const char* text, size_t length);
// Codes 1..7 and 107..109.
void npFileCommand(int32_t code, NPdata* data);

#endif
