// SPDX-License-Identifier: MIT
// Draw ordering: camera distances of the pin roots and the far-to-near sort.
// Dependencies: the C library sort.
#include "render/draw_order.h"

#include <cmath>
#include <cstdlib>

void npSortRoots(NPdata* data) {
    const NPnode* camera = data->selected_camera;
    const NPfloatXYZ eye = camera ? camera->translate : NPfloatXYZ{0.0f, 0.0f, 0.0f};
    int32_t count = data->root_count;
    if (count > kNPnodeRootMax) count = kNPnodeRootMax;

    for (int32_t i = 0; i < count; i++) {
        if (i < 3) {
            data->draw_order[i] = nullptr;
            continue;
        }
        NPnode* root = data->root_nodes[i];
        if (root) {
            float dx = eye.x - root->translate.x;
            float dy = eye.y - root->translate.y;
            float dz = eye.z - root->translate.z;
            float sum = dx * dx + dy * dy + dz * dz;
            root->camera_distance = std::sqrt(sum);
        }
        data->draw_order[i] = root;
    }
    qsort(data->draw_order, static_cast<size_t>(count), sizeof(NPnode*), npCompareDistance);
}

int npCompareDistance(const void* a, const void* b) {
    const NPnode* na = *static_cast<NPnode* const*>(a);
    const NPnode* nb = *static_cast<NPnode* const*>(b);
    if (!na) return nb ? -1 : 0;
    if (!nb) return 1;
    const float da = na->camera_distance, db = nb->camera_distance;
    // A distance that is not a number counts as the farthest of all, so the order
    // stays consistent for the sort (two of them compare equal).
    const bool nan_a = std::isnan(da), nan_b = std::isnan(db);
    if (nan_a || nan_b) return nan_a == nan_b ? 0 : (nan_a ? -1 : 1);
    if (db < da) return -1;
    if (db > da) return 1;
    return 0;
}
