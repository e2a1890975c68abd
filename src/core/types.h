// SPDX-License-Identifier: MIT
// Small value records and the limits shared by every subsystem.
// Plain aggregates only; the node and context records live in node.h and data.h.
#ifndef VEXA_CORE_TYPES_H
#define VEXA_CORE_TYPES_H

#include <cstddef>
#include <cstdint>

struct NPfloatXY   { float x, y; };
struct NPfloatXYZ  { float x, y, z; };
struct NPfloatXYZS { float x, y, z, s; };
struct NPfloatRGBA { float r, g, b, a; };
struct NPintXYZ    { int32_t x, y, z; };
struct NPboolXYZ   { uint8_t x, y, z; };
struct NPubyteRGBA { uint8_t r, g, b, a; };

// One row of a field map: element id, type code, name, description.
// Maps are constant arrays closed by a row whose name is nullptr.
struct NPmapRow {
    int32_t element_id;
    int32_t type;
    const char* name;
    const char* desc;
};

// Store limits (sizes of the preallocated tables).
constexpr int32_t kNPnodeMax = 262144;        // nodes in existence; id table entries
constexpr int32_t kNPnodeIdMax = 262143;      // highest node id ever issued
constexpr int32_t kNPnodeRootMax = 16383;     // entries of root_nodes and draw_order
constexpr int32_t kNPnodeChildMax = 266;      // children of one node
constexpr int32_t kNPorphanMax = 262143;      // orphan entries in one load
constexpr int32_t kNPmapMax = 4096;           // field-map registry entries
constexpr int32_t kNPkeyBanks = 4;
constexpr int32_t kNPkeyMax = 256;
// Frames the mouse motion is averaged over.
constexpr int32_t kNPmouseHistoryFrames = 10;
constexpr int32_t kNPchannelMax = 128;        // channels in channel_data
constexpr int32_t kNPchannelSampleMax = 65535;// samples per channel
constexpr int32_t kNPchannelFileColumns = 30; // values per channel-file line
constexpr int32_t kNPpageAddressMax = 4096;   // bytes of record_page_address, NUL included
#ifdef VEXA_FUZZ_TEXT_BUFFER_SIZE
// Fuzz builds only: the sanitizer poisons every byte of a freed buffer, and at
// 128 MiB per load or save that was nine tenths of an event target's time. No
// fuzz input comes near the smaller size.
constexpr size_t  kNPtextBufferSize = VEXA_FUZZ_TEXT_BUFFER_SIZE;
#else
constexpr size_t  kNPtextBufferSize = 134217727; // 2^27 - 1: one node/channel text
#endif
constexpr int32_t kNPnodeRecordSize = 420;    // the value every node's size field holds
constexpr int32_t kNPpathMax = 260;           // folder + name + NUL of a load by name
constexpr int32_t kNPappPathMax = 256;        // the program folder
constexpr int32_t kNPtextureMapMax = 256;     // numbered texture images
constexpr int32_t kNPglContextMax = 4;        // GL contexts whose lists and textures are kept

// What one GL context holds of ours: the glyph display lists and the texture
// maps, made once in it and reused until the context goes away.
struct NPglContextCache {
    int32_t window;                           // GLUT window of the context; 0: entry free
    uint32_t stamp;                           // last use, to give up the oldest entry
    int32_t list_base;                        // first glyph display list; 0 none
    int32_t level_bases[3];                   // glyph lists of each level of detail
    int32_t texture_count;                    // texture_count after its search
    int32_t map_count;
    uint32_t maps[kNPtextureMapMax];
};

// Node type codes.
enum : int32_t {
    kNPnodeWorld = 0,
    kNPnodeCamera = 1,
    kNPnodeType2 = 2,
    kNPnodeType3 = 3,
    kNPnodeType4 = 4,
    kNPnodePin = 5,
    kNPnodeGrid = 6,
};

// Geometry codes: even codes are wire frames, odd codes solids, except the pin pair.
enum : int32_t {
    kNPgeoCubeWire = 0,
    kNPgeoCube = 1,
    kNPgeoSphereWire = 2,
    kNPgeoSphere = 3,
    kNPgeoConeWire = 4,
    kNPgeoCone = 5,
    kNPgeoTorusWire = 6,
    kNPgeoTorus = 7,
    kNPgeoDodecaWire = 8,
    kNPgeoDodeca = 9,
    kNPgeoOctaWire = 10,
    kNPgeoOcta = 11,
    kNPgeoTetraWire = 12,
    kNPgeoTetra = 13,
    kNPgeoIcosaWire = 14,
    kNPgeoIcosa = 15,
    kNPgeoPin = 16,
    kNPgeoPinWire = 17,
    kNPgeoTeapotWire = 18,
    kNPgeoTeapot = 19,
    kNPgeoCount = 20,
};

// Topology codes: how a node's children stand on it.
enum : int32_t {
    kNPtopoDefault = 0,
    kNPtopoCube = 1,
    kNPtopoSphere = 2,
    kNPtopoTorus = 3,
    kNPtopoPin = 5,
    kNPtopoGrid = 6,
};

// Degrees per radian, as every angle conversion of the program uses it.
constexpr float kNPradToDeg = 57.29578f;

#endif
