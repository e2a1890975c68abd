// SPDX-License-Identifier: MIT
// The orbit target of the active camera: the top of the current pin root.
#include <cmath>
#include <cstddef>

#include "commands/mouse_motion.h"

#include "commands/undo.h"

void npCameraTarget(NPdata* data) {
    if (data->pin_root_index < 0 || data->pin_root_index >= data->root_count) return;
    NPnode* root = data->root_nodes[data->pin_root_index];
    NPnode* camera = data->selected_camera;
    if (!root || !camera) return;
    // A new target ends the overview: the camera now flies to it from there.
    data->commands.overview.on = 0;
    data->commands.overview.gliding = 0;
    data->orbit_target = {root->translate.x, root->translate.y,
                          root->translate.z + 5.0f * root->scale.z};
    if (camera->proximity.x == 0.0f) {
        // The radius is saved with the camera; its flight is not a change.
        npUndoTouchField(data, camera, offsetof(NPnode, proximity), sizeof(float));
        float dx = camera->translate.x - data->orbit_target.x;
        float dy = camera->translate.y - data->orbit_target.y;
        float dz = camera->translate.z - data->orbit_target.z;
        camera->proximity.x = sqrtf(dx * dx + dy * dy + dz * dz);
    }
    data->orbit_gliding = 1;
}
