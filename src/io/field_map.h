// SPDX-License-Identifier: MIT
// The node file header, generated from the node map (core/field_map.h).
#ifndef VEXA_IO_FIELD_MAP_H
#define VEXA_IO_FIELD_MAP_H

#include "core/data.h"
#include "core/field_map.h"

// Writes the header line generated from data->node_map at `text` and returns its
// length, line feed included; with no text position writes nothing and returns 0.
int npCSVWriteHeader(NPdata* data, char* text);

#endif
