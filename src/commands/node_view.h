// SPDX-License-Identifier: MIT
// What the panels read of nodes and how they change them: the outline's rows
// (labels, child counts, the chain down to the selection) and the inspector's
// properties, whose edits go through the same commands as the keys, each one
// step of the history.
#ifndef VEXA_COMMANDS_NODE_VIEW_H
#define VEXA_COMMANDS_NODE_VIEW_H

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/data.h"

// Names of a node's kind, geometry and topology ("pin", "wire torus", "sphere").
const char* npNodeTypeName(int32_t type);
const char* npGeometryName(int32_t geometry);
const char* npTopologyName(int32_t topo);

// The outline's text of a node: its record's label when it has one, otherwise
// its kind and id ("pin 73"; the fixed roots "world", "cameras", "grids").
std::string npOutlineLabel(NPdata* data, const NPnode* node);
// The chain from the root of `node`'s tree down to `node` (root first), which the
// outline opens to show the selection. Empty for NULL.
std::vector<const NPnode*> npOutlinePath(const NPnode* node);
// The outline's rows in the order shown: every root, and below each node in
// `open` (by id) its children, depth first. What stays closed is never walked,
// so a scene of any size opens at once.
struct NPoutlineRow {
    const NPnode* node;
    int32_t depth;
};
void npOutlineRows(const NPdata* data, const std::unordered_set<int32_t>& open, std::vector<NPoutlineRow>* rows);

// The properties the inspector steps as their keys do; `direction` -1 is the
// key's Shift variant (previous colour, geometry, texture; less opacity).
enum NPnodeViewStep : int32_t {
    kNPnodeViewColour,
    kNPnodeViewOpacity,
    kNPnodeViewGeometry,
    kNPnodeViewTexture,
    kNPnodeViewTopology,   // -1: the next facet, as Shift+J
    kNPnodeViewFreeze,
    kNPnodeViewHide,
    kNPnodeViewStepCount
};
// Runs the key's command on the selection (on every marked node when the
// selection is marked, as the key does): one step of the history.
void npNodeViewStep(NPdata* data, int32_t property, int32_t direction);

// The vectors the inspector takes typed values for.
enum NPnodeViewVector : int32_t { kNPnodeViewPosition, kNPnodeViewRotation, kNPnodeViewScale };
// Sets one of the selected node's vectors: one step of the history ("Undo: edit
// of id 73"). A value that is not finite is refused; false then, nothing changed.
bool npNodeViewSet(NPdata* data, int32_t vector, NPfloatXYZ value);
NPfloatXYZ npNodeViewGet(const NPnode* node, int32_t vector);

#endif
