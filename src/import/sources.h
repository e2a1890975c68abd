// SPDX-License-Identifier: MIT
// JSON trees and folders as import trees: each object or entry becomes an item
// and a row of a table that holds its fields for the mapping and the record file.
#ifndef VEXA_IMPORT_SOURCES_H
#define VEXA_IMPORT_SOURCES_H

#include <string>
#include <string_view>

#include "import/table.h"
#include "import/tree.h"

// Called every so many items while a source is read; returning false stops it.
using NPitemTick = bool (*)(void* context, int64_t items);

// Reads nested JSON in the usual hierarchy form: an object with "name",
// "children" (an array of such objects) and any other fields ("value" among
// them), or an array of such objects. Strings inside "children" are leaves.
// Item i is table row i. False with *error set when the text is not JSON.
bool npJsonRead(std::string_view text, NPtable* table, NPimportTree* tree, std::string* error,
                NPitemTick tick = nullptr, void* tick_context = nullptr);

// True when the text looks like JSON (its first non-blank byte opens an object
// or an array) rather than a table.
bool npLooksLikeJson(std::string_view text);

// Walks the folder at `path`: one item per folder and file, links listed as
// links and never followed. Columns: name, path (below the folder), kind,
// extension, bytes. Unreadable folders are noted and stay empty. False with
// *error set when `path` itself cannot be listed.
bool npFolderRead(const std::string& path, NPtable* table, NPimportTree* tree, std::string* error,
                  NPitemTick tick = nullptr, void* tick_context = nullptr);

#endif
