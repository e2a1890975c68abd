// SPDX-License-Identifier: MIT
// The per-frame node animation: rates, position limits, angle rules, wrapping on
// the parent's topology, cube face crossing, and the camera update (viewing
// direction, heading-frame velocity, z limits). Every tree is updated post-order.
// DEPENDENCIES: channel playback, the mouse arithmetic (camera and selection drag).
// NOTE: all arithmetic is single precision, each sum, product and sine stored as a
// float, so the motion matches frame for frame whatever the compiler keeps in wider
// registers.
#include "commands/update.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/console.h"
#include "core/tree_walk.h"
#include "commands/mouse_motion.h"
#include "commands/overview.h"
#include "io/channel.h"
#include "platform/thread.h"

//------------------------------------------------------------------------------
// Angle and limit rules
//------------------------------------------------------------------------------

static float radians(float degrees) { return degrees / kNPradToDeg; }
static float sinF(float radians) { return (float)std::sin((double)radians); }
static float cosF(float radians) { return (float)std::cos((double)radians); }

// Tilt is clamped to 0..180.
static float clampTilt(float tilt) {
    if (tilt > 180.0f) tilt = 180.0f;
    if (tilt < 0.0f) tilt = 0.0f;
    return tilt;
}

// Heading wraps once into 0..360.
static float wrapHeading(float heading) {
    if (heading > 360.0f) heading = heading - 360.0f;
    if (heading < 0.0f) heading = heading + 360.0f;
    return heading;
}

// Roll, and the surface angles of a child on its parent, wrap by one step of 360
// towards -180..180, not all the way (the placement angles of the store do).
static float wrapOnce180(float angle) {
    if (angle > 180.0f) angle = angle - 360.0f;
    if (angle < -180.0f) angle = angle + 360.0f;
    return angle;
}

// Lower bound first, then upper: with crossed bounds the upper one wins.
static float applyLimits(float value, uint8_t trigger_lo, float lo, uint8_t trigger_hi, float hi) {
    if (trigger_lo && value < lo) value = lo;
    if (trigger_hi && value > hi) value = hi;
    return value;
}

//------------------------------------------------------------------------------
// Topology rules
//------------------------------------------------------------------------------

// The face a child walks onto when it leaves its face over the x edge.
static int32_t facetPastX(int32_t facet, bool above) {
    switch (facet) {
    case 1: return above ? 3 : 4;
    case 2: return above ? 4 : 3;
    case 3: return above ? 2 : 1;
    case 4: return above ? 1 : 2;
    case 5: return above ? 1 : 2;
    case 6: return above ? 2 : 1;
    default: return above ? 3 : 4;   // 0 (face chosen by id) and anything else
    }
}

// A child on a cube that walks past an edge of its face moves on to the
// neighbouring face, x edge first, then y edge with the facet as it now is.
static void crossCubeFace(NPnode* node) {
    if (node->translate.x > 180.0f) {
        node->translate.x = node->translate.x - 360.0f;
        node->facet = facetPastX(node->facet, true);
        npPrintf("id: %d   facet: %d\n", node->id, node->facet);
    } else if (node->translate.x < -180.0f) {
        node->translate.x = node->translate.x + 360.0f;
        node->facet = facetPastX(node->facet, false);
        npPrintf("id: %d   facet: %d\n", node->id, node->facet);
    }
    if (node->translate.y > 180.0f) {
        node->translate.y = node->translate.y - 360.0f;
        node->facet = node->facet < 5 ? 5 : 3;
        npPrintf("id: %d   facet: %d\n", node->id, node->facet);
    } else if (node->translate.y < -180.0f) {
        node->translate.y = node->translate.y + 360.0f;
        node->facet = node->facet < 5 ? 6 : 4;
        npPrintf("id: %d   facet: %d\n", node->id, node->facet);
    }
}

static void applyParentRules(NPnode* node) {
    const NPnode* parent = node->parent;
    if (parent->topo == kNPtopoCube) {
        crossCubeFace(node);
        return;
    }
    // Angles around a sphere or torus (and heights on a pin) wrap; a pin standing on
    // a default parent keeps its height as it is.
    const int32_t topo = node->topo;
    if (topo == kNPtopoDefault || topo == kNPtopoSphere || topo == kNPtopoTorus ||
        parent->topo == kNPtopoPin) {
        node->translate.x = wrapOnce180(node->translate.x);
        node->translate.y = wrapOnce180(node->translate.y);
    }
}

//------------------------------------------------------------------------------
// Traversal
//------------------------------------------------------------------------------

// Updates one node by its type; frozen nodes and unknown types are left alone.
static void updateByType(NPdata* data, NPnode* node) {
    if (node->freeze) return;
    switch (node->type) {
    case kNPnodeCamera: npUpdateCamera(data, node); break;
    case kNPnodeGrid: npUpdateGrid(data, node); break;
    case kNPnodeWorld:
    case kNPnodeType2:
    case kNPnodeType3:
    case kNPnodeType4:
    case kNPnodePin: npUpdateNode(data, node); break;
    default: break;
    }
}

// The walk keeps its own stack instead of recursing (core/tree_walk.h), so a
// loaded file with a very deep chain of nodes cannot overflow the call stack. The
// walker lives in the context, so a frame allocates nothing once the stack has
// grown to the deepest tree.

//------------------------------------------------------------------------------
// Public
//------------------------------------------------------------------------------

namespace {

// A node whose frame calls what only the main thread may: the camera's steering
// and glide, the drag of a selected node (it tells the history), a child on a
// cube (it prints the face it walks onto). A frozen node does nothing at all.
bool needsMainThread(const NPdata* data, const NPnode* node) {
    if (node->freeze) return false;
    if (node->type == kNPnodeCamera) return true;
    if ((node->selected || node == data->selected_node) && data->root_index >= 3) return true;
    return node->parent && node->parent->topo == kNPtopoCube;
}

void updateOne(NPdata* data, NPnode* node) {
    npChannelPlay(node, data);
    updateByType(data, node);
}

// Few nodes are updated on this thread alone: waking the pool costs more.
constexpr int32_t kPoolNodesMin = 8192;
constexpr int32_t kPoolRootsMin = 16;
constexpr int32_t kPartsMax = 64;

}  // namespace

// Each part takes a run of roots and updates their trees post-order, as one
// thread would; what needsMainThread names it lists instead, in the order it
// met it, for the main thread to update afterwards. A node's frame reads only
// the node itself, its parent's shape and the context, never a node another
// part changes, so the nodes end as one thread would leave them, and what is
// printed or told to the history comes in the same order.
struct NPupdateParts {
    struct Part {
        NPtreeWalk walk;
        std::vector<NPnode*> later;
    };
    Part parts[kPartsMax];
    NPdata* data = nullptr;
    int32_t count = 0;  // parts of this frame
};

namespace {

void updatePartsFree(NPdata* data) {
    delete data->commands.update_parts;
    data->commands.update_parts = nullptr;
    data->hooks.update_free = nullptr;
}

void updatePart(void* arg, int32_t part) {
    NPupdateParts* u = static_cast<NPupdateParts*>(arg);
    NPdata* data = u->data;
    NPupdateParts::Part& p = u->parts[part];
    p.later.clear();
    const int32_t roots = data->root_count - 1;
    const int32_t from = 1 + static_cast<int32_t>(static_cast<int64_t>(roots) * part / u->count);
    const int32_t to = 1 + static_cast<int32_t>(static_cast<int64_t>(roots) * (part + 1) / u->count);
    for (int32_t i = from; i < to; i++) {
        NPnode* root = data->root_nodes[i];
        if (!root) continue;
        auto visit = [&](NPnode* node) {
            if (needsMainThread(data, node)) p.later.push_back(node);
            else updateOne(data, node);
        };
        // The root itself comes last, after its subtree, as in the serial update.
        if (root->child_count > 0)
            p.walk.forEachPost(root, [&](NPnode* node, int32_t depth) {
                if (depth > 0) visit(node);
            });
        visit(root);
    }
}

}  // namespace

void npUpdateNodesSerial(NPdata* data) {
    for (int32_t i = 1; i < data->root_count; i++) {
        NPnode* root = data->root_nodes[i];
        if (!root) continue;
        if (root->child_count > 0) npUpdateChildren(root, data);
        npChannelPlay(root, data);
        updateByType(data, root);
    }
}

void npUpdateNodes(NPdata* data) {
    const int32_t roots = data->root_count - 1;
    const int32_t width = npThreadParallelWidth();
    if (width < 2 || roots < kPoolRootsMin || data->node_count < kPoolNodesMin) {
        npUpdateNodesSerial(data);
        return;
    }
    if (!data->commands.update_parts) {
        data->commands.update_parts = new (std::nothrow) NPupdateParts;
        if (!data->commands.update_parts) {
            npUpdateNodesSerial(data);
            return;
        }
        data->hooks.update_free = updatePartsFree;
    }
    NPupdateParts* u = data->commands.update_parts;
    u->data = data;
    // Several parts per thread: one slowed by the machine's other work takes fewer.
    u->count = std::min({kPartsMax, width * 4, roots});
    npThreadParallel(u->count, updatePart, u);
    for (int32_t part = 0; part < u->count; part++)
        for (NPnode* node : u->parts[part].later) updateOne(data, node);
}

// Post-order: every child's subtree, then the child's channels and its own update.
// A frozen node stops only its own update; its children keep moving.
void npUpdateChildren(NPnode* node, NPdata* data) {
    NPtreeWalk* walk = npTreeWalkGet(&data->commands.update_walk);
    if (!walk) return;  // no memory for the walker: the tree stands still this frame
    walk->forEachPost(node, [data](NPnode* done, int32_t depth) {
        if (depth == 0) return;  // the node itself is its caller's to update
        npChannelPlay(done, data);
        updateByType(data, done);
    });
}

void npUpdateNode(NPdata* data, NPnode* node) {
    if ((node->selected || node == data->selected_node) && data->root_index >= 3)
        npMoveSelected(node, data);

    node->translate.x = node->translate.x + node->translate_rate.x;
    node->translate.y = node->translate.y + node->translate_rate.y;
    node->translate.z = node->translate.z + node->translate_rate.z;

    node->rotate.x = node->rotate.x + node->rotate_rate.x;
    node->rotate.y = node->rotate.y + node->rotate_rate.y;
    node->rotate.z = node->rotate.z + node->rotate_rate.z;

    node->scale.x = node->scale.x * (1.0f + node->scale_rate.x);
    node->scale.y = node->scale.y * (1.0f + node->scale_rate.y);
    node->scale.z = node->scale.z * (1.0f + node->scale_rate.z);

    node->translate.x = applyLimits(node->translate.x, node->trigger_lo.x, node->limit_lo.x,
                                    node->trigger_hi.x, node->limit_hi.x);
    node->translate.y = applyLimits(node->translate.y, node->trigger_lo.y, node->limit_lo.y,
                                    node->trigger_hi.y, node->limit_hi.y);
    node->translate.z = applyLimits(node->translate.z, node->trigger_lo.z, node->limit_lo.z,
                                    node->trigger_hi.z, node->limit_hi.z);

    node->rotate.x = clampTilt(node->rotate.x);
    node->rotate.y = wrapHeading(node->rotate.y);
    node->rotate.z = wrapOnce180(node->rotate.z);

    if (node->parent) applyParentRules(node);
}

// The grid root only grows by its scale rate; every other grid moves like a node.
void npUpdateGrid(NPdata* data, NPnode* grid) {
    if (data->root_count > 2 && grid == data->root_nodes[2]) {
        grid->scale.x = grid->scale.x * (1.0f + grid->scale_rate.x);
        grid->scale.y = grid->scale.y * (1.0f + grid->scale_rate.y);
        grid->scale.z = grid->scale.z * (1.0f + grid->scale_rate.z);
        return;
    }
    npUpdateNode(data, grid);
}

void npUpdateCamera(NPdata* data, NPnode* camera) {
    if (camera == data->selected_node) npCameraMouse(camera, data);
    if (npOverviewGlide(data, camera)) {
        // The overview's glide holds the camera until it arrives.
    } else if (camera == data->selected_camera && camera->proximity.x != 0.0f && data->mouse_mode != 2) {
        npCameraOrbit(data, camera);
    }

    camera->rotate.x = clampTilt(camera->rotate.x + camera->rotate_rate.x);
    camera->rotate.y = wrapHeading(camera->rotate.y + camera->rotate_rate.y);
    camera->rotate.z = wrapOnce180(camera->rotate.z + camera->rotate_rate.z);

    // Tilt 0 looks straight down, 90 level, 180 straight up; heading 0 looks
    // along +y and heading 90 along +x.
    const float angle = radians(90.0f - camera->rotate.x);
    const float heading = radians(camera->rotate.y);
    const float sin_h = sinF(heading), cos_h = cosF(heading);
    const float sin_a = sinF(angle), cos_a = cosF(angle);
    camera->rotate_vec.x = sin_h * cos_a;
    camera->rotate_vec.y = cos_h * cos_a;
    camera->rotate_vec.z = -sin_a;
    camera->rotate_vec.s = camera->rotate.z;

    camera->scale.x = camera->scale.x + camera->scale_rate.x;
    camera->scale.y = camera->scale.y + camera->scale_rate.y;
    camera->scale.z = camera->scale.z + camera->scale_rate.z;

    // The rates are in the camera's heading frame: y forward, x sideways, z up at
    // half speed.
    const NPfloatXYZ rate = camera->translate_rate;
    const float cos_x = cos_h * rate.x, sin_y = sin_h * rate.y;
    const float cos_y = cos_h * rate.y, sin_x = sin_h * rate.x;
    camera->translate_vec.x = cos_x + sin_y;
    camera->translate_vec.y = cos_y - sin_x;
    camera->translate_vec.z = rate.z * 0.5f;

    camera->translate.x = camera->translate.x + camera->translate_vec.x;
    camera->translate.y = camera->translate.y + camera->translate_vec.y;
    camera->translate.z = camera->translate.z + camera->translate_vec.z;

    // Only the z limits hold a camera.
    camera->translate.z = applyLimits(camera->translate.z, camera->trigger_lo.z,
                                      camera->limit_lo.z, camera->trigger_hi.z, camera->limit_hi.z);
}
