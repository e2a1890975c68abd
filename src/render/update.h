// The per-frame node animation: rates, limits, angle rules, topology wrapping,
// cube face crossing and the camera update.
#ifndef VEXA_RENDER_UPDATE_H
#define VEXA_RENDER_UPDATE_H

#include "core/data.h"

void npUpdateNodes(NPdata* data);
void npUpdateChildren(NPnode* node, NPdata* data);
void npUpdateNode(NPdata* data, NPnode* node);
void npUpdateGrid(NPdata* data, NPnode* grid);
void npUpdateCamera(NPdata* data, NPnode* camera);

#endif
