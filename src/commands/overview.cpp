// SPDX-License-Identifier: MIT
// The overview (see overview.h).
#include "commands/overview.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"

namespace {
constexpr float kViewDegrees = 35.0f;   // the plain path's vertical view
constexpr float kOverviewTilt = 45.0f;  // looking down at the scene, half way to level
constexpr float kMargin = 1.15f;        // a little room around the outermost towers
constexpr float kGlideShare = 0.05f;    // of the way per frame, as the orbit's glide
constexpr float kArrived = 0.1f;

float radians(float degrees) { return degrees / kNPradToDeg; }

NPnode* validCamera(NPdata* data, int32_t id) {
    if (id <= 0 || id > kNPnodeIdMax) return nullptr;
    NPnode* node = data->node_by_id[id];
    return node && node->type == kNPnodeCamera ? node : nullptr;
}

// Headings wrap at 360: the glide turns the short way round.
float headingStep(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}
}  // namespace

bool npSceneBounds(const NPdata* data, NPbounds* bounds) {
    bool any = false;
    auto add = [&](const NPnode* node) {
        // A tower stands on its root and rises five scales (its top is where a
        // click's orbit looks); its rings reach out about one and a half.
        const float rx = 1.5f * std::fabs(node->scale.x), ry = 1.5f * std::fabs(node->scale.y);
        const float top = 5.0f * std::fabs(node->scale.z);
        const NPfloatXYZ lo = {node->translate.x - rx, node->translate.y - ry, node->translate.z};
        const NPfloatXYZ hi = {node->translate.x + rx, node->translate.y + ry, node->translate.z + top};
        if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) return;
        if (!any) {
            bounds->lo = lo;
            bounds->hi = hi;
        } else {
            bounds->lo = {std::min(bounds->lo.x, lo.x), std::min(bounds->lo.y, lo.y), std::min(bounds->lo.z, lo.z)};
            bounds->hi = {std::max(bounds->hi.x, hi.x), std::max(bounds->hi.y, hi.y), std::max(bounds->hi.z, hi.z)};
        }
        any = true;
    };
    for (int32_t i = 3; i < data->root_count; i++) {
        const NPnode* root = data->root_nodes[i];
        if (root && !root->hide) add(root);
    }
    if (!any && data->root_count > 2 && data->root_nodes[2]) add(data->root_nodes[2]);
    return any;
}

NPcameraView npOverviewView(const NPbounds& b, float heading, float tilt, float aspect) {
    const NPfloatXYZ centre = {(b.lo.x + b.hi.x) * 0.5f, (b.lo.y + b.hi.y) * 0.5f,
                               (b.lo.z + b.hi.z) * 0.5f};
    const float dx = b.hi.x - b.lo.x, dy = b.hi.y - b.lo.y, dz = b.hi.z - b.lo.z;
    // The sphere round the box fits the narrower of the two view angles.
    const float radius = std::max(0.5f * std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f);
    float half = radians(kViewDegrees * 0.5f);
    if (aspect > 0.0f && aspect < 1.0f) half = std::atan(std::tan(half) * aspect);
    const float distance = kMargin * radius / std::sin(half);
    // The orbit's placement: behind the target along the heading, up by the tilt.
    const float h = radians(heading), t = radians(tilt);
    NPcameraView view;
    view.translate = {centre.x - std::sin(h) * distance * std::sin(t),
                      centre.y - std::cos(h) * distance * std::sin(t),
                      centre.z + std::cos(t) * distance};
    view.rotate = {tilt, heading, 0.0f};
    view.proximity = 0.0f;
    return view;
}

void npOverviewToggle(NPdata* data) {
    NPoverviewState& o = data->commands.overview;
    NPnode* camera = data->selected_camera;
    if (!camera) return;
    if (o.on) {
        // Back to the view the overview left, by the camera that left it.
        o.on = 0;
        if (NPnode* back = validCamera(data, o.camera_id); back == camera) {
            o.goal = o.back;
            o.gliding = 1;
            camera->proximity.x = 0.0f;   // the orbit waits until the glide is over
            npPrintf("Overview off: back to the view before it\n");
            return;
        }
    }
    NPbounds bounds;
    if (!npSceneBounds(data, &bounds)) {
        npPrintf("Overview: the scene has nothing to show\n");
        return;
    }
    const float aspect = data->window_height > 0 ? (float)data->window_width / (float)data->window_height : 1.0f;
    o.back = {camera->translate, camera->rotate, camera->proximity.x};
    o.camera_id = camera->id;
    o.goal = npOverviewView(bounds, camera->rotate.y, kOverviewTilt, aspect);
    o.on = 1;
    o.gliding = 1;
    // A camera flight is no change of the scene: the history is not told.
    camera->proximity.x = 0.0f;
    camera->translate_rate = {0.0f, 0.0f, 0.0f};
    camera->rotate_rate = {0.0f, 0.0f, 0.0f};
    data->orbit_gliding = 0;
    npPrintf("Overview: the whole scene; F4 again goes back\n");
}

bool npOverviewGlide(NPdata* data, NPnode* camera) {
    NPoverviewState& o = data->commands.overview;
    if (!o.gliding || camera->id != o.camera_id) return false;
    if (data->mouse_mode != 0 && camera == data->selected_node) {
        o.gliding = 0;   // the user took the camera
        return false;
    }
    NPfloatXYZ& p = camera->translate;
    const NPfloatXYZ& g = o.goal.translate;
    p = {p.x + (g.x - p.x) * kGlideShare, p.y + (g.y - p.y) * kGlideShare, p.z + (g.z - p.z) * kGlideShare};
    NPfloatXYZ& r = camera->rotate;
    r.x += (o.goal.rotate.x - r.x) * kGlideShare;
    r.y += headingStep(r.y, o.goal.rotate.y) * kGlideShare;
    r.z += (o.goal.rotate.z - r.z) * kGlideShare;
    const float dx = g.x - p.x, dy = g.y - p.y, dz = g.z - p.z;
    const float turn = std::fabs(o.goal.rotate.x - r.x) + std::fabs(headingStep(r.y, o.goal.rotate.y));
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < kArrived && turn < kArrived) {
        p = g;
        r = o.goal.rotate;
        camera->proximity.x = o.goal.proximity;   // back on its orbit, where it was
        o.gliding = 0;
    }
    return true;
}
