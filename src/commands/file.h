// SPDX-License-Identifier: MIT
// Loading and saving by name and from an opened file, and the file commands:
// what a named file or folder is and what goes with it. A node file is io's to
// read and write, with the records beside it the importer's; any other table,
// tree or folder is imported. Main thread only.
#ifndef VEXA_COMMANDS_FILE_H
#define VEXA_COMMANDS_FILE_H

#include <cstdio>

#include "core/data.h"

// Loads a file by name from the program's folder (an absolute name as given).
// True when the file was read and taken (as a node file, or imported).
bool npFileLoad(const char* name, NPdata* data);
// Loads a node file (or a table or JSON tree to import) from standard input,
// the file "-" of the command line.
bool npFileLoadStandardInput(NPdata* data);
// Loads from a file the open dialog opened, and closes it (NULL: "err 4298 ...").
void npFileLoadOpen(FILE* file, NPdata* data);
// Writes the scene to `name` through `buffer` (kNPtextBufferSize bytes, malloc'd),
// which it takes over and frees on every path, and the records beside it. True
// when the node file was replaced by the complete text.
bool npFileSave(NPdata* data, const char* name, char* buffer);
// Codes 1..7 and 107..109.
void npFileCommand(int32_t code, NPdata* data);

#endif
