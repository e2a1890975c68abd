// SPDX-License-Identifier: MIT
// The node file header, generated from the node map.
#include "io/field_map.h"

#include <cstring>

// -----------------------------------------------------------------------------
// Header

// Component suffixes by type code. No map row uses 22 (x, y, z, angle); it is
// given the "_a" fourth column its name suggests.
static const char* componentSuffixes(int32_t type) {
    switch (type) {
    case 16: case 18: case 21: return "xyz";
    case 17: case 23: return "xyzs";
    case 22: return "xyza";
    case 24: case 26: return "rgb";
    case 25: case 27: return "rgba";
    default: return "";
    }
}

int npCSVWriteHeader(NPdata* data, char* text) {
    if (!text || !data || !data->node_map) return 0;
    char* out = text;
    for (const NPmapRow* row = data->node_map; row->name; row++) {
        if (row != data->node_map) *out++ = ',';
        size_t len = strlen(row->name);
        const char* suffixes = componentSuffixes(row->type);
        if (!*suffixes) {
            memcpy(out, row->name, len);
            out += len;
            continue;
        }
        for (const char* s = suffixes; *s; s++) {
            if (s != suffixes) *out++ = ',';
            memcpy(out, row->name, len);
            out += len;
            *out++ = '_';
            *out++ = *s;
        }
    }
    *out++ = '\n';
    return (int)(out - text);
}
