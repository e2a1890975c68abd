// SPDX-License-Identifier: MIT
// The per-frame node animation: rates, limits, angle rules, topology wrapping,
// cube face crossing and the camera update.
#ifndef VEXA_COMMANDS_UPDATE_H
#define VEXA_COMMANDS_UPDATE_H

#include "core/data.h"

// One frame of animation for every root but the world root: each root's subtree
// children first, then its channels and its own update. Changes the nodes only.
// A large scene is updated by runs of roots on the worker threads, the nodes
// whose frame must run on the main thread (cameras, a dragged selection, the
// children of a cube) after them there; it ends as npUpdateNodesSerial would.
void npUpdateNodes(NPdata* data);
// The same on this thread alone, root after root.
void npUpdateNodesSerial(NPdata* data);
// Updates node's subtree below it, children before their parents, without a
// recursion (any depth); node itself is left to the caller.
void npUpdateChildren(NPnode* node, NPdata* data);
// A plain node's frame: dragging when it is marked or current on a pin root, then
// its rates, limits, angle rules and the topology rules of its parent.
void npUpdateNode(NPdata* data, NPnode* node);
// A grid's frame; the grid root only scales by its rates.
void npUpdateGrid(NPdata* data, NPnode* grid);
// A camera's frame: mouse steering when it is current, the orbit glide when it is
// the active camera, its turn rates, then its look vector.
void npUpdateCamera(NPdata* data, NPnode* camera);

#endif
