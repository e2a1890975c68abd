// SPDX-License-Identifier: MIT
// The field maps: a machine-readable description of the node record and the
// camera, grid and pin sub-records; the node tables point at them and the file
// layer generates the node file header from the node map.
#ifndef VEXA_CORE_FIELD_MAP_H
#define VEXA_CORE_FIELD_MAP_H

#include "core/data.h"

// Constant tables, each closed by a row whose name is nullptr.
extern const NPmapRow kNPtypeMap[];
extern const NPmapRow kNPnodeMap[];
extern const NPmapRow kNPcameraMap[];
extern const NPmapRow kNPgridMap[];
extern const NPmapRow kNPpinMap[];

#endif
