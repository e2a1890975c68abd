// The field maps: a machine-readable description of the node record and the
// camera, grid and pin sub-records; the node map generates the node file header.
#ifndef VEXA_IO_FIELD_MAP_H
#define VEXA_IO_FIELD_MAP_H

#include "core/data.h"

// Constant tables, each closed by a row whose name is nullptr.
extern const NPmapRow kNPtypeMap[];
extern const NPmapRow kNPnodeMap[];
extern const NPmapRow kNPcameraMap[];
extern const NPmapRow kNPgridMap[];
extern const NPmapRow kNPpinMap[];

// Writes the header line generated from data->node_map at `text` and returns its
// length, line feed included; with no text position writes nothing and returns 0.
int npCSVWriteHeader(NPdata* data, char* text);

#endif
