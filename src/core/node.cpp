// SPDX-License-Identifier: MIT
// Generic and type defaults of nodes, and the camera presets.
#include "core/node.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"

// ---- generic defaults

void npNodeInit(NPnode* node) {
    // The id is saved because the memset below clears the whole record. Nothing is freed, so a
    // node that still owns a sub-record or a child table would lose its only pointers to them.
    int32_t id = node->id;
    memset(node, 0, sizeof *node);  // every pointer NULL, every count and flag 0
    node->id = id;
    node->interval = {1, 1, 1};
    node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
    node->scale = {1.0f, 1.0f, 1.0f};
    node->line_width = 1.0f;
    node->ratio = 0.1f;
    node->color = {50, 101, 101, 255};
    node->trigger_lo = {0, 0, 1};   // keeps translate z at or above 0
    node->segments = {16, 16, 0};
    node->size = kNPnodeRecordSize;
}

// ---- type defaults

template <typename T>
static T* newRecord(NPnode* node, int32_t type, const char* failure) {
    // calloc leaves every field zero, so the type functions set only what differs from zero. T
    // must have id, type and size members.
    T* rec = (T*)calloc(1, sizeof(T));
    if (!rec) {
        npPrintf("%s", failure);
        // The node takes the type even when the allocation fails, so a typed node can have null
        // data.
        node->type = type;
        return nullptr;
    }
    rec->id = node->id;
    rec->type = type;
    rec->size = (int32_t)sizeof(T);
    return rec;
}

// Unlike the other type functions, this one reuses a record the node already has, so it can be
// called again to restore the camera defaults without a new allocation.
bool npInitNodeCamera(NPnode* node) {
    NPcamera* cam = (NPcamera*)node->data;
    if (!cam) {
        cam = newRecord<NPcamera>(node, kNPnodeCamera, "err 4490 - malloc failed, out of memory \n");
        if (!cam) return false;
        node->data = cam;
    }
    node->type = kNPnodeCamera;
    node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
    // Lifts the floor npNodeInit sets on z, so a camera may go below 0.
    node->trigger_lo.z = 0;

    // Set again here because a reused record has not passed through newRecord.
    cam->id = node->id;
    cam->type = kNPnodeCamera;
    cam->format = 3;
    cam->interlaced = 0;
    cam->stereo = 0;
    cam->aspect_ratio = 16.0f / 9.0f;
    cam->fps = 59.97f;
    cam->color_space = 1;
    cam->width = 1280;
    cam->height = 720;
    cam->fov = 35.0f;
    cam->clip_near = 0.1f;
    cam->clip_far = 2000.0f;
    cam->aperture = 1.0f;
    cam->exposure = 0.01f;
    cam->sensor_type = 0;
    cam->size = (int32_t)sizeof(NPcamera);
    return true;
}

// The new record replaces node->data without looking at the old value, so the node should not own
// a sub-record yet. The same holds for the grid and types 2 to 4.
bool npInitNodePin(NPnode* node) {
    NPpin* pin = newRecord<NPpin>(node, kNPnodePin, "\n 4217 error malloc failed cannot write file \n");
    if (!pin) return false;
    pin->inner_radius = 0.1f;
    pin->outer_radius = 1.0f;
    pin->radius_ratio_index = 40;
    pin->screen_size_index = 8;
    pin->slices = 7;
    pin->stacks = 16;
    pin->translate_tex = {0.0f, 0.0f, 0.0f};
    pin->scale_tex = {1.0f, 1.0f, 1.0f};
    pin->rotate_tex = {0.0f, 0.0f, 0.0f, 0.0f};
    node->data = pin;
    node->type = kNPnodePin;
    node->geometry = kNPgeoPin;
    return true;
}

bool npInitNodeGrid(NPnode* node) {
    NPgrid* grid = newRecord<NPgrid>(node, kNPnodeGrid, "\n 4218 error malloc failed cannot write file \n");
    if (!grid) return false;
    // Two fields share this name: in the grid record it is the line spacing, while node->segments
    // below holds the line counts.
    grid->segments = {30.0f, 30.0f, 30.0f};
    grid->overlay = 0;
    node->data = grid;
    node->type = kNPnodeGrid;
    node->trigger_lo.z = 0;
    node->color_index = 3;
    node->color = {0, 0, 255, 150};
    node->segments = {12, 12, 0};
    return true;
}

bool npInitNodeType2(NPnode* node) {
    NPtype2* rec = newRecord<NPtype2>(node, kNPnodeType2, "\n 4214 error malloc failed cannot write file \n");
    if (!rec) return false;
    static const float kValues[13] = {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    rec->format = 3;
    rec->interlaced = 0;
    rec->stereo = 0;
    rec->aspect_ratio = 1.77778f;
    rec->fps = 59.97f;
    rec->color_space = 1;
    rec->width = 1280;
    rec->height = 720;
    // Copies 13 floats, 52 bytes; kValues and the record's values array must keep the same length.
    memcpy(rec->values, kValues, sizeof kValues);
    node->data = rec;
    node->type = kNPnodeType2;
    return true;
}

bool npInitNodeType3(NPnode* node) {
    NPtype3* rec = newRecord<NPtype3>(node, kNPnodeType3, "\n 4215 error malloc failed cannot write file \n");
    if (!rec) return false;
    // The words stay zero from calloc.
    node->data = rec;
    node->type = kNPnodeType3;
    return true;
}

bool npInitNodeType4(NPnode* node) {
    NPtype4* rec = newRecord<NPtype4>(node, kNPnodeType4, "\n 4216 error malloc failed cannot write file \n");
    if (!rec) return false;
    node->data = rec;
    node->type = kNPnodeType4;
    return true;
}

// ---- camera presets

void npCameraPreset(NPnode* camera, int32_t preset) {
    static const struct { NPfloatXYZ translate, rotate; } kPresets[] = {
        {{-27.0f, -25.0f, 9.0f}, {75.0f, 30.0f, 0.0f}},
        {{-0.5f, 0.0f, 571.75f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, -90.0f, 7.0f}, {90.0f, 0.0f, 0.0f}},
        {{85.0f, 0.0f, 7.0f}, {90.0f, -90.0f, 0.0f}},
    };
    // Resets the lens and format fields as well as the view, so choosing a preset drops any
    // changes made to them. The position and rotation live in the node itself and are set
    // afterwards.
    npInitNodeCamera(camera);
    if (preset >= 0 && preset < 4) {
        camera->translate = kPresets[preset].translate;
        camera->rotate = kPresets[preset].rotate;
    } else {
        // The same position as preset 0, with the second angle at 15 instead of 30 degrees.
        camera->translate = {-27.0f, -25.0f, 9.0f};
        camera->rotate = {75.0f, 15.0f, 0.0f};
    }
}

// The sizes must match what the type functions allocate. A new type with a sub-record needs its
// own case, or it is reported as having 0 bytes, like the world node.
size_t npNodeDataBytes(int32_t type) {
    switch (type) {
    case kNPnodeCamera: return sizeof(NPcamera);
    case kNPnodeType2: return sizeof(NPtype2);
    case kNPnodeType3: return sizeof(NPtype3);
    case kNPnodeType4: return sizeof(NPtype4);
    case kNPnodePin: return sizeof(NPpin);
    case kNPnodeGrid: return sizeof(NPgrid);
    default: return 0;
    }
}
