// SPDX-License-Identifier: MIT
// Property commands: palette colour, alpha, texture, geometry, topology and facet,
// limits, segments, ratio, flags and the channel selection of one node.
// DEPENDENCIES: the context's modifier and axis flags, the console.
// Every command edits selected_node; the dispatcher repeats it for marked nodes.
#include "commands/property.h"

#include <climits>

#include "commands/command.h"
#include "core/console.h"

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

static void printColor(const NPnode* node) {
    npPrintf("color index: %d   r: %d   g: %d   b: %d\n", node->color_index, node->color.r,
             node->color.g, node->color.b);
}

// Steps a colour index by one. The index may come from a file with any value, so
// the step is taken after wrapping it, which also keeps INT_MAX + 1 from overflowing.
static void stepColor(NPnode* node, int32_t step) {
    npPaletteColor(&node->color_index, &node->color);
    node->color_index += step;
    npPaletteColor(&node->color_index, &node->color);
    printColor(node);
}

// Alpha steps on the byte's value as an integer, clamped to 0..255.
static void stepAlpha(NPnode* node, int32_t step) {
    int32_t alpha = (int32_t)node->color.a + step;
    if (alpha > 255) alpha = 255;
    if (alpha < 0) alpha = 0;
    node->color.a = (uint8_t)alpha;
    npPrintf("alpha: %d\n", alpha);
}

static bool isTextureMap(const NPdata* data, int64_t id) {
    for (int32_t i = 0; i < data->render.texture_map_count; i++)
        if ((int64_t)data->render.texture_maps[i] == id) return true;
    return false;
}

// T steps texture_id by one (Shift: back by one); below 0 it wraps to
// texture_count, above texture_count to 0. That holds for every value a file can
// carry. With the maps of the context known, a step that lands on a name between
// them (the logo's, say) goes on in the same direction to the next map, or to 0.
static void stepTexture(NPnode* node, const NPdata* data) {
    const bool down = data->shift_down != 0;
    const int64_t count = data->texture_count;
    int64_t id = (int64_t)node->texture_id + (down ? -1 : 1);
    if (id < 0) id = count;
    if (id > count) id = 0;
    if (id != 0 && data->render.texture_map_count > 0 && !isTextureMap(data, id)) {
        int64_t next = 0;   // the nearest map past id in the step's direction, or none
        for (int32_t i = 0; i < data->render.texture_map_count; i++) {
            int64_t map = data->render.texture_maps[i];
            if (map > count) continue;
            if (down ? (map < id && map > next) : (map > id && (next == 0 || map < next))) next = map;
        }
        id = next;
    }
    node->texture_id = (int32_t)id;
    npPrintf("textureID: %d\n", node->texture_id);
}

// The flags are bytes a file may fill with any value: anything but 0 counts as set,
// so the toggle always lands on 0 or 1 and its line tells the truth.
static uint8_t toggleFlag(uint8_t flag) { return flag ? 0 : 1; }

// Line width and point size step 1, 2, 3, 4, 5, 0, 1, ...
static float stepWidth(float width) {
    width = width + 1.0f;
    return width > 5.0f ? 0.0f : width;
}

// Segment counts rise without an upper bound (the grid drawing guards its own
// line count); INT_MAX is where the integer ends, so the count stops there.
static void stepSegment(int32_t* count, bool down) {
    if (down) *count = *count > 0 ? *count - 1 : 0;
    else if (*count < INT_MAX) *count += 1;
}

static void stepSegments(NPnode* node, const NPdata* data) {
    const bool down = data->shift_down != 0;
    if (data->axis_x) stepSegment(&node->segments.x, down);
    if (data->axis_y) stepSegment(&node->segments.y, down);
    if (data->axis_z) stepSegment(&node->segments.z, down);
    npPrintf("segments x: %d   y: %d   z: %d\n", node->segments.x, node->segments.y,
             node->segments.z);
}

static void stepShader(NPnode* node, const NPdata* data) {
    int64_t shader = (int64_t)node->shader + (data->shift_down ? -1 : 1);
    if (shader >= 7) shader = 0;
    if (shader < 0) shader = 6;
    node->shader = (int32_t)shader;
}

static void stepGeometry(NPnode* node, const NPdata* data) {
    int64_t geometry = (int64_t)node->geometry + (data->shift_down ? -1 : 1);
    if (geometry > 16) geometry = 0;
    if (geometry < 0) geometry = 16;
    node->geometry = (int32_t)geometry;
    npPrintf("geometry: %d\n", node->geometry);
}

// The topology cycle shown to the user: default, cube, sphere, torus, pin. Step 4
// stores the pin topology 5, so topology 4 is never kept; any value outside 0..3
// (4, 5, the grid's 6, negatives from a file) steps on to the default.
static void stepTopo(NPnode* node) {
    int32_t topo = (node->topo < 0 || node->topo >= 4) ? 0 : node->topo + 1;
    switch (topo) {
    case 0:
        node->topo = kNPtopoDefault;
        node->geometry = node->branch_level > 0 ? kNPgeoTorus : kNPgeoPin;
        npPrintf("topo: %d default\n", node->topo);
        break;
    case 1:
        node->topo = kNPtopoCube;
        node->geometry = kNPgeoCube;
        npPrintf("topo: %d cube\n", node->topo);
        break;
    case 2:
        node->topo = kNPtopoSphere;
        node->geometry = kNPgeoSphere;
        npPrintf("topo: %d sphere\n", node->topo);
        break;
    case 3:
        node->topo = kNPtopoTorus;
        node->geometry = kNPgeoTorus;
        npPrintf("topo: %d torus\n", node->topo);
        break;
    default:
        node->topo = kNPtopoPin;
        node->geometry = kNPgeoPin;
        npPrintf("topo: %d pin\n", node->topo);
        break;
    }
}

// Facets cycle 1..6. A negative facet (only a file can give one) also steps to 1;
// facet 0, the face chosen by id, steps to 1 as well.
static void stepFacet(NPnode* node) {
    node->facet = (node->facet < 0 || node->facet >= 6) ? 1 : node->facet + 1;
    npPrintf("facet: %d\n", node->facet);
}

// Lower (upper = false) or upper limits at the node's position on the active axes;
// with Shift the triggers of that side go off.
static void setLimits(NPnode* node, const NPdata* data, bool upper) {
    NPfloatXYZ* limit = upper ? &node->limit_hi : &node->limit_lo;
    NPboolXYZ* trigger = upper ? &node->trigger_hi : &node->trigger_lo;
    npPrintf(upper ? "Set Upper Limit " : "Set Lower Limit ");
    if (data->shift_down) {
        *trigger = {0, 0, 0};
        npPrintf("OFF\n");
        return;
    }
    if (data->axis_x) {
        limit->x = node->translate.x;
        trigger->x = 1;
        npPrintf("x: %f   ", limit->x);
    }
    if (data->axis_y) {
        limit->y = node->translate.y;
        trigger->y = 1;
        npPrintf("y: %f   ", limit->y);
    }
    if (data->axis_z) {
        limit->z = node->translate.z;
        trigger->z = 1;
        npPrintf("z: %f   ", limit->z);
    }
    npPrintf("\n");
}

// NOTE: the step is the single-precision 0.01 added in double precision and stored
// back as single precision; the float sum would drift differently.
static void stepRatio(NPnode* node, const NPdata* data) {
    const double step = (double)0.01f;
    if (data->shift_down) {
        node->ratio = (float)((double)node->ratio - step);
        if (node->ratio < 0.01f) node->ratio = 0.01f;
    } else {
        node->ratio = (float)((double)node->ratio + step);
        if (node->ratio > 1.0f) node->ratio = 1.0f;
    }
    npPrintf("ratio: %f\n", node->ratio);
}

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------

void npPropertyCommand(int32_t code, NPdata* data) {
    NPnode* node = data->selected_node;
    if (!node) return;
    switch (code) {
    case kNPcmdColorNext: stepColor(node, 1); break;
    case kNPcmdColorPrev: stepColor(node, -1); break;
    case kNPcmdAlphaUp: stepAlpha(node, 10); break;
    case kNPcmdAlphaDown: stepAlpha(node, -10); break;
    case kNPcmdTexture: stepTexture(node, data); break;
    case kNPcmdFreeze:
        node->freeze = toggleFlag(node->freeze);
        npPrintf(node->freeze ? "freeze\n" : "unfrozen\n");
        break;
    case kNPcmdHide:
        node->hide = toggleFlag(node->hide);
        npPrintf(node->hide ? "hide\n" : "unhide\n");
        break;
    case kNPcmdClearLimits:
        node->trigger_lo = {0, 0, 0};
        node->trigger_hi = {0, 0, 0};
        npPrintf("Clear Limits\n");
        break;
    case kNPcmdPointSize: node->point_size = stepWidth(node->point_size); break;
    case kNPcmdLineWidth: node->line_width = stepWidth(node->line_width); break;
    case kNPcmdSegments: stepSegments(node, data); break;
    case kNPcmdShader: stepShader(node, data); break;
    case kNPcmdGeometry: stepGeometry(node, data); break;
    case kNPcmdTopo:
        if (data->shift_down) stepFacet(node);
        else stepTopo(node);
        break;
    case kNPcmdLowerLimit: setLimits(node, data, false); break;
    case kNPcmdUpperLimit: setLimits(node, data, true); break;
    case kNPcmdRatio: stepRatio(node, data); break;
    case kNPcmdChannelPrev:
    case kNPcmdChannelNext: npChannelCommand(code, node, data); break;
    default: break;   // 4243, 4305, 4306, 4308, 4311..4314, 4319, 4320, 4327
    }
}

// Channels run 0..channel_max - 1 and wrap both ways on the active axes.
static void stepChannel(int32_t* channel, int32_t step, int32_t channel_max) {
    int64_t c = (int64_t)*channel + step;
    if (c < 0) c = channel_max - 1;
    if (c >= channel_max) c = 0;
    *channel = (int32_t)c;
}

void npChannelCommand(int32_t code, NPnode* node, NPdata* data) {
    if (!node) return;
    int32_t step;
    if (code == kNPcmdChannelNext) step = 1;
    else if (code == kNPcmdChannelPrev) step = -1;
    else return;
    const int32_t max = data->channel_max;
    if (data->axis_x) stepChannel(&node->channel.x, step, max);
    if (data->axis_y) stepChannel(&node->channel.y, step, max);
    if (data->axis_z) stepChannel(&node->channel.z, step, max);
    npPrintf("X: %d   Y: %d   Z: %d\n", node->channel.x, node->channel.y, node->channel.z);
}
