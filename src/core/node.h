// SPDX-License-Identifier: MIT
// The node record, its type-specific sub-records and the defaults every node and
// every type receive at creation. Creation and linking live in node_store.h.
#ifndef VEXA_CORE_NODE_H
#define VEXA_CORE_NODE_H

#include "core/types.h"

struct NPnode {
    // identity and tree
    int32_t id;                              // 1..262143, index in node_by_id
    int32_t type;                            // kNPnode* type code
    void* data;                              // the type's sub-record, owned; NULL for world
    int32_t selected;                        // 1 when marked selected
    NPnode* parent;                          // NULL for a root
    int32_t branch_level;                    // 0 for a root, parent's + 1 otherwise
    // The child table is allocated with the first child and grows up to
    // kNPnodeChildMax entries (npNodeChildRoom); a leaf has none. Entries are packed
    // from 0 and NULL from child_count up to child_capacity.
    // The table and its size sit together, before child_index: a copy of the
    // record's scene fields (the history's images) takes neither.
    NPnode** children;                       // NULL while child_capacity is 0
    int32_t child_capacity;                  // entries allocated, 0..266
    int32_t child_index;                     // the current child
    int32_t child_count;                     // 0..266

    // channels
    NPintXYZ channel;                        // channel feeding x (position), y (scale), z (colour)
    NPintXYZ channel_index;                  // stored only
    NPintXYZ average;                        // stored only
    NPintXYZ interval;                       // stored only

    // transform and motion
    NPfloatXYZS rotate_vec;                  // camera viewing direction and roll
    NPfloatXYZ scale;
    NPfloatXYZ translate;                    // relative to the parent
    NPfloatXYZ origin;                       // stored only
    NPfloatXYZ rotate_rate;                  // degrees per update
    NPfloatXYZ rotate;                       // heading, tilt, roll in degrees
    NPfloatXYZ scale_rate;
    NPfloatXYZ translate_rate;
    NPfloatXYZ translate_vec;

    // appearance
    int32_t shader;                          // stored only
    int32_t geometry;                        // kNPgeo* code
    float line_width;
    float point_size;                        // stored only
    float ratio;                             // torus tube over ring radius
    int32_t color_index;                     // palette index
    NPubyteRGBA color;
    uint8_t color_fade;                      // stored only
    int32_t texture_id;                      // GL texture name, 0 for none
    uint8_t hide;
    uint8_t freeze;
    int32_t topo;                            // kNPtopo* code
    int32_t facet;                           // face on the parent's topology

    // limits and triggers
    NPintXYZ auto_zoom;                      // stored only
    NPboolXYZ trigger_hi;
    NPboolXYZ trigger_lo;
    NPfloatXYZ limit_hi;
    NPfloatXYZ limit_lo;
    NPfloatXYZ proximity;                    // camera: x is the orbit radius
    NPboolXYZ proximity_mode;                // stored only

    // other
    NPintXYZ segments;                       // grid line counts
    int32_t value;                           // stored only
    int32_t format_id;                       // stored only
    int32_t table_id;                        // stored only
    int32_t record_id;                       // source record, 0 for none
    int32_t size;                            // always 420
    float camera_distance;                   // roots: distance to the active camera
};

struct NPcamera {
    int32_t id;
    int32_t type;
    int32_t format;
    int32_t interlaced;
    int32_t stereo;
    float aspect_ratio;
    float fps;
    int32_t color_space;
    int32_t width;
    int32_t height;
    float fov;
    float clip_near;
    float clip_far;
    float aperture;
    float exposure;
    int32_t sensor_type;
    int32_t size;                            // 68
};

struct NPpin {
    int32_t id;
    int32_t type;
    float inner_radius;
    float outer_radius;
    int32_t radius_ratio_index;
    int32_t screen_size_index;
    int32_t slices;
    int32_t stacks;
    NPfloatXYZ translate_tex;
    NPfloatXYZ scale_tex;
    NPfloatXYZS rotate_tex;
    int32_t size;                            // 76
};

struct NPgrid {
    int32_t id;
    int32_t type;
    NPfloatXYZ segments;                     // line spacing in scene units
    uint8_t overlay;
    int32_t size;                            // 28
};

struct NPtype2 {
    int32_t id;
    int32_t type;
    int32_t format;
    int32_t interlaced;
    int32_t stereo;
    float aspect_ratio;
    float fps;
    int32_t color_space;
    int32_t width;
    int32_t height;
    float values[13];
    int32_t size;                            // 96
};

struct NPtype3 {
    int32_t id;
    int32_t type;
    int32_t words[6];
    int32_t size;                            // 36
};

struct NPtype4 {
    int32_t id;
    int32_t type;
    int32_t words[4];
    int32_t size;                            // 28
};

static_assert(sizeof(NPcamera) == 68, "camera record is 68 bytes");
static_assert(sizeof(NPpin) == 76, "pin record is 76 bytes");
static_assert(sizeof(NPgrid) == 28, "grid record is 28 bytes");
static_assert(sizeof(NPtype2) == 96, "type-2 record is 96 bytes");
static_assert(sizeof(NPtype3) == 36, "type-3 record is 36 bytes");
static_assert(sizeof(NPtype4) == 28, "type-4 record is 28 bytes");

// Sets every field but id to its generic default.
void npNodeInit(NPnode* node);

// Type defaults. Each allocates the sub-record (the camera one only when data is
// NULL), fills it and sets the node's type. Returns false, after the type's
// message, when the record cannot be had; the node then has no sub-record.
// Bytes of the sub-record of a node of `type` (0 for a type without one).
size_t npNodeDataBytes(int32_t type);

bool npInitNodeCamera(NPnode* node);
bool npInitNodePin(NPnode* node);
bool npInitNodeGrid(NPnode* node);
bool npInitNodeType2(NPnode* node);
bool npInitNodeType3(NPnode* node);
bool npInitNodeType4(NPnode* node);

// Applies the camera defaults, then the position and orientation of a preset
// (0..3; any other number gives the fallback view).
void npCameraPreset(NPnode* camera, int32_t preset);

#endif
