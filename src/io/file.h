// SPDX-License-Identifier: MIT
// Loading and saving node files: the steps of a load by name and from an opened
// file, the shared text processing, and the save. Main thread only: a load's scan hands
// lines to its workers and makes every node itself.
#ifndef VEXA_IO_FILE_H
#define VEXA_IO_FILE_H

#include <cstdio>
#include <string>

#include "core/data.h"

// The node file's part of a load and a save. Which file is a node file and what
// goes with it (an import, the records beside it) is decided a layer up, in
// commands/file.h, which runs these steps in their order; each prints its own
// messages.

// A file's text, read whole: mapped (`view`) or read into `buffer`.
struct NPfileText {
    char* buffer = nullptr;      // kNPtextBufferSize bytes, the load's; freed by the release
    const char* view = nullptr;  // the file mapped, or NULL
    const char* text = nullptr;  // view or buffer
    size_t length = 0;           // bytes read
    bool too_long = false;       // more than the buffer holds: refused
    bool directory = false;      // the stream was a folder
};

// The load's text buffer, or NULL after "err 4285 ...".
char* npFileLoadBuffer();
// Joins `name` to the program's folder (an absolute name as given; a slot the
// folder lacks from the installed samples) into `path` (kNPpathMax bytes) and
// prints "Open File: ...". False after "err 4284 ...", with `buffer` freed.
bool npFileLoadPath(const char* name, char* buffer, char* path);
// Opens `path` for the load; NULL after its messages, with `buffer` freed.
FILE* npFileLoadOpenPath(const char* path, char* buffer);
// Standard input, the file "-" of the command line, with the load's buffer in
// *buffer; NULL after its message (nothing to free then).
FILE* npFileLoadStandardInputOpen(char** buffer);
// The buffer for a file the open dialog opened and the file's name (empty when
// unknown); false after its message, with the file closed and nothing to free.
bool npFileLoadOpenBuffer(FILE* file, char** buffer, std::string* path);
// Reads the open file whole, prints "Reading File..." and "Bytes Read: N" and
// closes it. True when there is a text to take (read, and not too long).
bool npFileReadText(FILE* file, char* buffer, NPfileText* out);
// True when the text read is no node file and no binary one: a table or tree to import.
bool npFileTextImportable(const NPfileText& text);
// Takes the text as a node file ("Loading File", the nodes, "Done"), or prints
// why not (too long, not a node file, `zero_message` for nothing read).
// `name` (NULL when unknown) names a folder. True when the nodes were read.
bool npFileTakeNodeText(NPdata* data, const NPfileText& text, const char* zero_message, const char* name);
// Unmaps the text and frees its buffer.
void npFileTextRelease(NPfileText* text);

// A node file alone, by name and from an opened file (these steps in order).
bool npNodeFileLoad(const char* name, NPdata* data);
void npNodeFileLoadOpen(FILE* file, NPdata* data);

// Processes a node text of `length` bytes; never reads past it. Returns the nodes made.
int32_t npCSVReadScene(NPdata* data, const char* text, size_t length);
// Writes the scene to `name` through `buffer` (kNPtextBufferSize bytes, malloc'd),
// which it takes over and frees on every path. True when the file was replaced
// by the complete text.
bool npNodeFileWrite(NPdata* data, const char* name, char* buffer);
// The write, then the history told the scene is its file's (a complete save).
bool npNodeFileSave(NPdata* data, const char* name, char* buffer);
// Why a text read from a file is not a node file ("binary data (NUL byte at
// offset 12)", "the header has 3 columns (...); ..."), or "" when it may be one.
// A load prints it after "not a node file: " and reads nothing.
std::string npNodeFileProblem(const char* text, size_t length);
// True when a text is a node file: empty, a first line that is empty (the older
// layout) or starts like the node header, or a second line of 94 fields. Other
// texts (ordinary tables, JSON) are the importer's, in a load by commands.
bool npIsNodeText(const char* text, size_t length);

#endif
