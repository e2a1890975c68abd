// SPDX-License-Identifier: MIT
// The panels' view of nodes (see node_view.h).
#include "commands/node_view.h"

#include <cmath>
#include <cstddef>

#include "commands/command.h"
#include "commands/undo.h"
#include "import/records.h"

const char* npNodeTypeName(int32_t type) {
    switch (type) {
    case kNPnodeCamera: return "camera";
    case kNPnodeGrid: return "grid";
    case kNPnodePin: return "pin";
    default: return "node";
    }
}

const char* npGeometryName(int32_t geometry) {
    // The names stand in the order of the geometry values, since the value itself is the index. A
    // value added to the enum without a name here would leave a null entry that the range check
    // below lets through.
    static const char* const kNames[kNPgeoCount] = {
        "wire cube", "cube", "wire sphere", "sphere", "wire cone", "cone", "wire torus",
        "torus", "wire dodecahedron", "dodecahedron", "wire octahedron", "octahedron",
        "wire tetrahedron", "tetrahedron", "wire icosahedron", "icosahedron", "pin",
        "wire pin", "wire teapot", "teapot"};
    return geometry >= 0 && geometry < kNPgeoCount ? kNames[geometry] : "unknown";
}

const char* npTopologyName(int32_t topo) {
    switch (topo) {
    case kNPtopoDefault: return "default";
    case kNPtopoCube: return "cube";
    case kNPtopoSphere: return "sphere";
    case kNPtopoTorus: return "torus";
    case kNPtopoPin: return "pin";
    case kNPtopoGrid: return "grid";
    default: return "unknown";
    }
}

std::string npOutlineLabel(NPdata* data, const NPnode* node) {
    if (!node) return std::string();
    if (const char* label = npNodeRecordLabel(data, node)) return label;
    // Only a node without a parent can be one of the fixed roots, and the count is tested first so
    // that indices 0 to 2 are all in range. Later roots fall through to kind and id.
    if (!node->parent && data->root_count > 2) {
        if (node == data->root_nodes[0]) return "world";
        if (node == data->root_nodes[1]) return "cameras";
        if (node == data->root_nodes[2]) return "grids";
    }
    return std::string(npNodeTypeName(node->type)) + " " + std::to_string(node->id);
}

std::vector<const NPnode*> npOutlinePath(const NPnode* node) {
    std::vector<const NPnode*> path;
    // Bounded: a tree is at most as deep as there are nodes.
    for (int32_t steps = 0; node && steps < kNPnodeMax; ++steps, node = node->parent) path.push_back(node);
    // The walk climbs from the node to its root, so the list is turned round here to start at the
    // root.
    return std::vector<const NPnode*>(path.rbegin(), path.rend());
}

void npOutlineRows(const NPdata* data, const std::unordered_set<int32_t>& open, std::vector<NPoutlineRow>* rows) {
    rows->clear();
    std::vector<NPoutlineRow> stack;
    // Pushed last to first, because the stack hands back the newest entry first. With roots A and
    // B, A comes off first and its open children land above B, so they are listed before B.
    for (int32_t i = data->root_count - 1; i >= 0; i--)
        if (data->root_nodes[i]) stack.push_back({data->root_nodes[i], 0});
    while (!stack.empty()) {
        const NPoutlineRow row = stack.back();
        stack.pop_back();
        rows->push_back(row);
        const NPnode* n = row.node;
        if (n->child_count <= 0 || !n->children || !open.count(n->id)) continue;
        for (int32_t c = n->child_count - 1; c >= 0; c--)
            if (n->children[c]) stack.push_back({n->children[c], row.depth + 1});
    }
}

void npNodeViewStep(NPdata* data, int32_t property, int32_t direction) {
    const bool back = direction < 0;
    int32_t code = 0;
    bool shift = false;
    // Colour and opacity have a separate code for each direction, while geometry, texture and
    // topology read shift_down to choose theirs. Freeze and hide are toggles, so direction makes
    // no difference to them.
    switch (property) {
    case kNPnodeViewColour: code = back ? kNPcmdColorPrev : kNPcmdColorNext; break;
    case kNPnodeViewOpacity: code = back ? kNPcmdAlphaDown : kNPcmdAlphaUp; break;
    case kNPnodeViewGeometry: code = kNPcmdGeometry; shift = back; break;
    case kNPnodeViewTexture: code = kNPcmdTexture; shift = back; break;
    case kNPnodeViewTopology: code = kNPcmdTopo; shift = back; break;
    case kNPnodeViewFreeze: code = kNPcmdFreeze; break;
    case kNPnodeViewHide: code = kNPcmdHide; break;
    default: return;
    }
    // The key's own modifier, for this command only: what is held on the
    // keyboard while the pointer clicks a panel does not count.
    const int32_t held = data->shift_down;
    // Cleared as well as set: with Shift still held, a forward topology step would otherwise
    // change the facet instead.
    data->shift_down = shift ? 1 : 0;
    npCommand(code, data);
    data->shift_down = held;
}

// Points into the node itself, so npNodeViewSet can write through it and work out the field's byte
// offset.
static NPfloatXYZ* vectorOf(NPnode* node, int32_t vector) {
    switch (vector) {
    case kNPnodeViewPosition: return &node->translate;
    case kNPnodeViewRotation: return &node->rotate;
    case kNPnodeViewScale: return &node->scale;
    default: return nullptr;
    }
}

NPfloatXYZ npNodeViewGet(const NPnode* node, int32_t vector) {
    // The cast only lets the const reader share vectorOf; nothing is written through it. A null
    // node or unknown vector reads as zeros, just like a vector that really is zero.
    NPfloatXYZ* v = node ? vectorOf(const_cast<NPnode*>(node), vector) : nullptr;
    return v ? *v : NPfloatXYZ{0.0f, 0.0f, 0.0f};
}

bool npNodeViewSet(NPdata* data, int32_t vector, NPfloatXYZ value) {
    NPnode* node = data->selected_node;
    NPfloatXYZ* v = node ? vectorOf(node, vector) : nullptr;
    if (!v || !std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) return false;
    // Retyping the present value succeeds without adding an empty step to the history.
    if (v->x == value.x && v->y == value.y && v->z == value.z) return true;
    npUndoBegin(data, kNPundoEdit);
    // The history is given the field's offset and size while it still holds the old value, so this
    // must stay ahead of the assignment.
    npUndoTouchField(data, node, (size_t)((char*)v - (char*)node), sizeof *v);
    *v = value;
    npUndoEnd(data);
    return true;
}
