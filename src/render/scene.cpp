// SPDX-License-Identifier: MIT
// One scene pass: depth, lighting, clear and blending; culling, shading and normal
// rescaling; then the roots far to near and the grid root last.
// Dependencies: draw order, pin and grid drawing.
#include "render/scene.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/thread.h"
#include "render/draw_order.h"
#include "render/glyph.h"
#include "render/glyph_batch.h"
#include "render/pin_grid.h"
#include "render/render_state.h"
#include "render/soft_raster.h"

//------------------------------------------------------------------------------
// Fixed lights (positional, fixed in world coordinates)
//------------------------------------------------------------------------------

static const GLfloat kLight0Position[4] = {-1500.0f, 1200.0f, -1800.0f, 1.0f};
static const GLfloat kLight1Position[4] = {1500.0f, -1200.0f, 1800.0f, 1.0f};
static const GLfloat kLightWhite[4] = {1.0f, 1.0f, 1.0f, 0.0f};
static const GLfloat kLightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

static void setLight(GLenum light, const GLfloat* position) {
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPECULAR, kLightWhite);
    glLightfv(light, GL_AMBIENT, kLightAmbient);
    glLightfv(light, GL_DIFFUSE, kLightWhite);
}

//------------------------------------------------------------------------------
// Scene pass
//------------------------------------------------------------------------------

void npGLFrameState(NPdata* data) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    if (data->pick_pass) {
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        glEnable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glClearColor(data->background_color.r, data->background_color.g,
                     data->background_color.b, 1.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Modes other than 0 only choose the function: in the pick pass blending stays off.
    switch (data->alpha_mode) {
    case 0: glDisable(GL_BLEND); break;
    case 2: glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR); break;
    case 3: glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
    default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    }

    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    setLight(GL_LIGHT0, kLight0Position);
    setLight(GL_LIGHT1, kLight1Position);
}

void npGLShading(NPdata* data) {
    glEnable(GL_CULL_FACE);
    glShadeModel(data->shade_mode == 1 ? GL_SMOOTH : GL_FLAT);
    switch (data->normalize_mode) {
    case 1:
        glDisable(GL_NORMALIZE);
        data->normalize_mode = 2;  // one pass without rescaling
        break;
    case 2: glEnable(GL_NORMALIZE); break;
    default: glDisable(GL_NORMALIZE); break;
    }
}

//------------------------------------------------------------------------------
// Culling
//------------------------------------------------------------------------------

namespace {
// The six planes of what the pass can draw (inside: a.p + d >= 0), from the
// projection and modelview of the pass itself, so each eye of the stereo path
// culls to its own frustum; narrowed to the pick box when a pick draws.
struct Frustum {
    float plane[6][4];
};

// `eye` set: the planes in eye space (for glyphs placed there), else in the
// frame of the modelview the pass starts with (for the roots).
bool passFrustum(const NPdata* data, Frustum* f, bool eye = false) {
    GLfloat p[16], mv[16], c[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    if (eye)
        for (int i = 0; i < 16; i++) mv[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    else
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++)
            c[col * 4 + row] = p[row] * mv[col * 4] + p[4 + row] * mv[col * 4 + 1] +
                               p[8 + row] * mv[col * 4 + 2] + p[12 + row] * mv[col * 4 + 3];
    float box[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    GLint vp[4] = {0, 0, 0, 0};
    if (data->render.cull_narrow) glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] > 0 && vp[3] > 0) {
        // The pick's pixel box in this pass's viewport, widened to the whole view
        // at most (the box may lie partly outside it).
        const float w = static_cast<float>(vp[2]), h = static_cast<float>(vp[3]);
        box[0] = std::fmax(-1.0f, 2.0f * (data->render.cull_box[0] - static_cast<float>(vp[0])) / w - 1.0f);
        box[1] = std::fmax(-1.0f, 2.0f * (data->render.cull_box[1] - static_cast<float>(vp[1])) / h - 1.0f);
        box[2] = std::fmin(1.0f, 2.0f * (data->render.cull_box[2] - static_cast<float>(vp[0])) / w - 1.0f);
        box[3] = std::fmin(1.0f, 2.0f * (data->render.cull_box[3] - static_cast<float>(vp[1])) / h - 1.0f);
        if (box[0] >= box[2] || box[1] >= box[3]) return false;  // outside the view: draw all
    }
    auto row = [&](int r, int k) { return c[k * 4 + r]; };
    for (int k = 0; k < 4; k++) {
        f->plane[0][k] = row(0, k) - box[0] * row(3, k);  // x >= x0 w
        f->plane[1][k] = box[2] * row(3, k) - row(0, k);  // x <= x1 w
        f->plane[2][k] = row(1, k) - box[1] * row(3, k);
        f->plane[3][k] = box[3] * row(3, k) - row(1, k);
        f->plane[4][k] = row(2, k) + row(3, k);           // near
        f->plane[5][k] = row(3, k) - row(2, k);           // far
    }
    for (auto& pl : f->plane) {
        float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
        if (!(len > 0.0f) || !std::isfinite(len)) return false;  // a degenerate view: draw all
        for (float& v : pl) v /= len;
    }
    return true;
}

}  // namespace

void npDrawScene(NPdata* data) {
    npSortRoots(data);
    npGlyphLodBegin(data);
    Frustum frustum;
    const bool cull = !data->render.draw_full && passFrustum(data, &frustum);
    // Glyphs of a tree in view that lie outside it are skipped one by one.
    Frustum eye_frustum;
    const bool cull_glyphs = cull && passFrustum(data, &eye_frustum, true);
    npGlyphCullBegin(data, cull_glyphs ? eye_frustum.plane : nullptr);
    // On a software GL the batched glyphs are drawn by our own rasteriser, on
    // all cores, after the pins; never in the pick pass or a frame drawn in full.
    const bool soft = !data->pick_pass && !data->render.draw_full && npSoftBegin();
    NPnode* ground = data->root_count > 2 ? data->root_nodes[2] : nullptr;
    // The ground goes down first: a see-through glyph over it then blends with it
    // instead of the clear colour. Its lines still come last, over everything.
    if (ground) npDrawGridGround(ground, data);
    // GL gets on with what it has (the clear, the ground) while the pins are
    // looked at: the rasteriser reads it back at the end.
    if (soft) glFlush();

    NPnode* current = nullptr;
    if (data->root_index >= 0 && data->root_index < data->root_count)
        current = data->root_nodes[data->root_index];

    // Every pin tree is walked at once, on all cores, before any is drawn:
    // each root's bound against the view, each glyph's place and level.
    const int32_t roots = data->root_count > 3 ? data->root_count - 3 : 0;
    NPdrawStats* stats = npDrawStats(data);
    double t0 = npPlatformNowSeconds();
    npPinWalk(data, data->draw_order + 3, roots, current, cull ? frustum.plane : nullptr);
    double t1 = npPlatformNowSeconds();
    stats->walk_ms += (t1 - t0) * 1e3;
    const double cpu1 = npPlatformThreadCpuSeconds();
    for (int32_t i = 3; i < data->root_count; i++) {
        NPnode* root = data->draw_order[i];
        if (!root || root->hide) continue;
        if (root->type == kNPnodePin && npPinWalkState(data, i - 3) == kNPpinWalkCulled) {
            stats->roots_culled++;
            continue;
        }
        stats->roots_drawn++;
        switch (root->type) {
        case kNPnodeType3: npDrawType3(root, data); break;
        case kNPnodePin: npDrawPinWalked(data, i - 3); break;
        case kNPnodeGrid: npDrawGrid(root, data); break;
        default: break;  // world, cameras, types 2 and 4 are never drawn
        }
    }
    // Last, after every pin, whatever its hide (the grid honours hide itself).
    npGlyphPointsFlush(data, data->pick_pass != 0);
    t0 = npPlatformNowSeconds();
    stats->roots_ms += (t0 - t1) * 1e3;
    stats->roots_cpu_ms += (npPlatformThreadCpuSeconds() - cpu1) * 1e3;
    if (soft) {
        npBatchPlaceHanded(data);
        // Only the see-through glyphs GL draws after it and the ground's lines
        // and child grids test the depth before the next clear: without them it
        // is not written back.
        const bool depth_after = !npRenderOf(data)->deferred.empty() ||
                                 (ground && (!ground->hide || ground->child_count > 0));
        npSoftCompose(depth_after);
        npGlyphDeferredDraw(data);
        stats->compose_ms += (npPlatformNowSeconds() - t0) * 1e3;
    }
    if (ground) npDrawGrid(ground, data, false);
    // The pass's stages on the worker threads are over: they sleep until the next.
    npThreadParallelRest();
}
