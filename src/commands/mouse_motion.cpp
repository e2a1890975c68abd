// SPDX-License-Identifier: MIT
// Mouse arithmetic applied once per frame: the ten-frame motion average, the
// camera orbit with its glide, the fly / heading / orbit steering of the camera,
// and dragging the selected nodes. The mouse events that set the modes and
// accumulate the motion live in input/mouse_glut.cpp; the orbit target in camera_target.cpp.
// DEPENDENCIES: the context's mouse and selection fields, the console.
#include "commands/mouse_motion.h"

#include <cmath>
#include <cstddef>

#include "commands/undo.h"
#include "core/console.h"

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------

constexpr int32_t kHistoryFrames = kNPmouseHistoryFrames;

// The last ten frames of pointer motion, for the running average.

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

static float radians(float degrees) { return degrees / kNPradToDeg; }
static float sinF(float radians) { return (float)std::sin((double)radians); }
static float cosF(float radians) { return (float)std::cos((double)radians); }

static float clampF(float value, float lo, float hi) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

// The root at pin_root_index, or NULL when there is none.
static NPnode* pinRoot(const NPdata* data) {
    const int32_t i = data->pin_root_index;
    if (i < 0 || i >= data->root_count) return nullptr;
    return data->root_nodes[i];
}

// Scale shrinks as the pointer moves down, on the active axes only.
static void scaleByMouse(NPnode* node, const NPdata* data) {
    const float step = data->mouse_dy * 0.005f;
    if (data->axis_x) node->scale.x = node->scale.x - step;
    if (data->axis_y) node->scale.y = node->scale.y - step;
    if (data->axis_z) node->scale.z = node->scale.z - step;
}

static void ratioByMouse(NPnode* node, const NPdata* data) {
    node->ratio = clampF(node->ratio + data->mouse_dx * 0.001f, 0.01f, 1.0f);
}

//------------------------------------------------------------------------------
// Public
//------------------------------------------------------------------------------

void npMouseHistoryReset(NPdata* data) {
    NPcommandsData& c = data->commands;
    for (int32_t i = 0; i < kHistoryFrames; i++) c.mouse_history_x[i] = c.mouse_history_y[i] = 0.0f;
    c.mouse_history_index = 0;
}

// A drag keeps acting, fading, for nine frames after the pointer stops. In fly mode
// the horizontal accumulator is kept, so mouse_dx is the pointer's distance from
// where the drag began and steers like a joystick.
void npMouseAverage(NPdata* data) {
    float* history_x = data->commands.mouse_history_x;
    float* history_y = data->commands.mouse_history_y;
    int32_t& index = data->commands.mouse_history_index;
    if (index < 0 || index >= kHistoryFrames) index = 0;
    history_x[index] = data->mouse_accum_x;
    history_y[index] = data->mouse_accum_y;
    float sum_x = 0.0f, sum_y = 0.0f;
    for (int32_t i = 0; i < kHistoryFrames; i++) {
        sum_x = sum_x + history_x[i];
        sum_y = sum_y + history_y[i];
    }
    data->mouse_dx = sum_x / 10.0f;
    data->mouse_dy = sum_y / 10.0f;
    data->mouse_accum_y = 0.0f;
    if (data->mouse_mode != 2) data->mouse_accum_x = 0.0f;
    index = index >= kHistoryFrames - 1 ? 0 : index + 1;
}

// Keeps the camera at its orbit radius from the target, looking at it; after a new
// target it glides there, 5 % of the way per frame, until it is within 0.1.
void npCameraOrbit(NPdata* data, NPnode* camera) {
    if (!camera) return;
    if (const NPnode* root = pinRoot(data))
        data->orbit_target = {root->translate.x, root->translate.y,
                              root->translate.z + 5.0f * root->scale.z};

    float& radius = camera->proximity.x;
    if (data->mouse_mode == 4) radius = radius * (1.0f + data->mouse_dy * 0.005f);

    const float heading = radians(camera->rotate.y);
    const float tilt = camera->rotate.x;
    const float ring = cosF(radians(tilt - 90.0f));   // sin T
    const NPfloatXYZ wanted = {
        data->orbit_target.x + -sinF(heading) * radius * ring,
        data->orbit_target.y + -cosF(heading) * radius * ring,
        data->orbit_target.z + sinF(radians(tilt + 90.0f)) * radius,
    };

    const float dx = camera->translate.x - wanted.x;
    const float dy = camera->translate.y - wanted.y;
    const float dz = camera->translate.z - wanted.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.1f) data->orbit_gliding = 0;

    if (data->orbit_gliding) {
        camera->translate.x = camera->translate.x * 0.95f + wanted.x * 0.05f;
        camera->translate.y = camera->translate.y * 0.95f + wanted.y * 0.05f;
        camera->translate.z = camera->translate.z * 0.95f + wanted.z * 0.05f;
    } else {
        camera->translate = wanted;
    }
}

// Steers the camera by the averaged motion; the camera update applies the heading
// wrap and tilt clamp afterwards.
void npCameraMouse(NPnode* camera, NPdata* data) {
    if (!camera) return;
    switch (data->mouse_mode) {
    case 2: {   // fly: pointer up speeds forward, down slows and then backs up
        camera->rotate.y = camera->rotate.y + data->mouse_dx * 0.0015f;
        data->fly_speed = data->fly_speed - data->mouse_dy * 0.002f;
        const float heading = radians(camera->rotate.y);
        camera->translate.x = camera->translate.x + sinF(heading) * data->fly_speed;
        camera->translate.y = camera->translate.y + cosF(heading) * data->fly_speed;
        break;
    }
    case 4:
        camera->rotate.y = camera->rotate.y + data->mouse_dx * 0.2f;
        break;
    case 5:
        camera->rotate.x = camera->rotate.x - data->mouse_dy * 0.2f;
        camera->rotate.y = camera->rotate.y + data->mouse_dx * 0.2f;
        break;
    default:
        break;
    }
}

// Drags a selected node by the averaged motion. Roots move over the ground plane as
// the camera sees it (mode 6: up and down); children slide on their parent (mode 7)
// or change scale and ratio.
// NOTE: with no motion nothing is touched. The update calls this every frame for
// every selected node, and the clamps below must not rewrite a loaded ratio or
// height just because the node is selected, nor print the parent error each frame.
void npMoveSelected(NPnode* node, NPdata* data) {
    const NPnode* camera = data->selected_camera;
    if (!node || !camera) return;
    if (data->mouse_dx == 0.0f && data->mouse_dy == 0.0f) {
        npUndoGestureSettled(data);  // the drag has faded: it is one step now
        return;
    }
    // A drag changes the position, the scale and the ratio, nothing else.
    npUndoGestureTouch(data, node, offsetof(NPnode, scale), sizeof node->scale);
    npUndoGestureTouch(data, node, offsetof(NPnode, translate), sizeof node->translate);
    npUndoGestureTouch(data, node, offsetof(NPnode, ratio), sizeof node->ratio);

    const float radius = camera->proximity.x;
    const float heading = radians(camera->rotate.y);
    const bool lift = data->mouse_mode == 6;
    const float dx = data->mouse_dx * 0.012f;
    const float dy = lift ? 0.0f : data->mouse_dy * 0.022f;
    const float dz = lift ? data->mouse_dy * -0.022f : 0.0f;

    if (node->branch_level == 0) {
        const float k = radius * 0.1f;
        const float sin_h = sinF(heading), cos_h = cosF(heading);
        node->translate.x = node->translate.x + k * (cos_h * dx - sin_h * dy);
        node->translate.y = node->translate.y + k * (-sin_h * dx - cos_h * dy);
        node->translate.z = node->translate.z + k * dz;
        return;
    }
    if (node->branch_level < 0) return;
    const NPnode* parent = node->parent;
    if (!parent) {
        npPrintf("err 2458 - id: %d parent node is NULL\n", node->id);
        return;
    }

    const bool on_pin = parent->topo == kNPtopoPin ||
                        (parent->topo == kNPtopoDefault && parent->geometry == kNPgeoPin);
    const bool slide = data->mouse_mode == 7;
    if (on_pin) {
        if (slide) {
            node->translate.x = clampF(node->translate.x - dy * radius, -180.0f, 180.0f);
        } else {
            scaleByMouse(node, data);
            ratioByMouse(node, data);
        }
    } else if (slide) {
        node->translate.x = node->translate.x + dx * 50.0f;
        node->translate.y = node->translate.y - dy * 50.0f;
    } else {
        ratioByMouse(node, data);
        scaleByMouse(node, data);
    }
}

// Each notch takes the same share of the distance, so the wheel feels the same
// near a pin and far from it.
constexpr float kWheelShare = 0.1f;
constexpr float kWheelNearest = 0.1f;   // an orbit radius of 0 would stop the orbit

void npMouseWheel(NPdata* data, int32_t notches) {
    NPnode* camera = data->selected_camera;
    if (!camera || notches == 0) return;
    const float in = notches > 0 ? 1.0f - kWheelShare : 1.0f / (1.0f - kWheelShare);
    float& radius = camera->proximity.x;
    if (radius != 0.0f && data->mouse_mode != 2) {
        radius = radius * in;
        if (radius < kWheelNearest && radius > -kWheelNearest) radius = radius < 0 ? -kWheelNearest : kWheelNearest;
        return;
    }
    // Not orbiting: along the view, by a share of the distance to the target.
    const float dx = camera->translate.x - data->orbit_target.x;
    const float dy = camera->translate.y - data->orbit_target.y;
    const float dz = camera->translate.z - data->orbit_target.z;
    float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance < 1.0f) distance = 1.0f;
    const float step = (1.0f - in) * distance;   // positive: forward
    const float heading = radians(camera->rotate.y);
    const float tilt = radians(camera->rotate.x);
    camera->translate.x += sinF(heading) * sinF(tilt) * step;
    camera->translate.y += cosF(heading) * sinF(tilt) * step;
    camera->translate.z += -cosF(tilt) * step;
}
