// Pin and grid drawing: child placement by the parent's topology, the selection
// markers of roots and children, grids with texture plane, layers and outline,
// and type-3 squares.
// Dependencies: glyph lists (glyph.h), id colours (pick.h), OpenGL 1.x.
// NOTE: trees deeper than GL's own matrix stack keep the extra matrices on the
// C++ stack; trees deeper than kNPdrawDepthMax levels are drawn down to that level.
#include "render/pin_grid.h"

#include <GL/gl.h>

#include "render/glyph.h"
#include "render/pick.h"

//------------------------------------------------------------------------------
// Module state and constants
//------------------------------------------------------------------------------

// The GL stack entries still free for the tree being drawn and how deep the
// drawing is in it are the context's draw_stack_room and draw_depth.

// Pushes one level may make on top of its own (ring and ring list, or glyph and a
// shape that pushes inside its list), with one to spare.
static constexpr int kTransientPushes = 4;

static constexpr float kPinHeight = 5.0f;
static constexpr float kGridDefaultSpacing = 30.0f;

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

// A matrix push that falls back to a saved copy once GL's stack is full.
struct MatrixSave {
    GLfloat m[16];
    bool on_gl;
};

static void matrixPush(NPdata* data, MatrixSave* s) {
    if (data->draw_stack_room > 0) {
        glPushMatrix();
        data->draw_stack_room--;
        s->on_gl = true;
    } else {
        glGetFloatv(GL_MODELVIEW_MATRIX, s->m);
        s->on_gl = false;
    }
}

static void matrixPop(NPdata* data, const MatrixSave* s) {
    if (s->on_gl) {
        glPopMatrix();
        data->draw_stack_room++;
    } else {
        glLoadMatrixf(s->m);
    }
}

// Measures the free GL stack when a tree starts (draw_depth 0).
static void treeBegin(NPdata* data) {
    if (data->draw_depth != 0) return;
    static GLint max_depth = 0;  // a constant of the GL implementation
    if (max_depth == 0) glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max_depth);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    data->draw_stack_room = max_depth - depth - kTransientPushes;
    if (data->draw_stack_room < 0) data->draw_stack_room = 0;
}

static void nodeColor(const NPnode* node, const NPdata* data) {
    if (data->pick_pass) {
        NPubyteRGBA c = npPickColor(node->id);
        glColor4ub(c.r, c.g, c.b, c.a);
    } else {
        glColor4ub(node->color.r, node->color.g, node->color.b, node->color.a);
    }
}

// Marker colours apply outside the pick pass only: there a marker keeps the id
// colour of its node, so a click on it picks the node.
static void markerColor(const NPdata* data, float r, float g, float b, float a) {
    if (!data->pick_pass) glColor4f(r, g, b, a);
}

// GL refuses widths of 0 or less (and NaN); such a glyph is drawn at width 1.
static void lineWidth(float width) {
    glLineWidth(width > 0.0f ? width : 1.0f);
}

static void orient(const NPnode* node) {
    glRotatef(node->rotate.y, 0.0f, 0.0f, -1.0f);
    glRotatef(node->rotate.x, -1.0f, 0.0f, 0.0f);
    glRotatef(node->rotate.z, 0.0f, 0.0f, -1.0f);
}

static void scaleBy(const NPnode* node, float f) {
    glScalef(node->scale.x * f, node->scale.y * f, node->scale.z * f);
}

static void callWirePin() {
    int base = npGlyphListBase();
    if (base == 0) return;
    glPushMatrix();
    glCallList(static_cast<GLuint>(base + kNPgeoPinWire));
    glPopMatrix();
}

static void drawRing(const NPnode* node, float scale) {
    glPushMatrix();
    glScalef(scale, scale, scale);
    glPushMatrix();
    npDrawTorus(kNPgeoTorusWire, node->ratio);
    glPopMatrix();
    glPopMatrix();
}

static void drawChildren(NPnode* node, NPdata* data) {
    if (data->draw_depth >= kNPdrawDepthMax) return;
    data->draw_depth++;
    for (int32_t i = 0; i < node->child_count; i++) {
        NPnode* child = node->children[i];
        if (!child) continue;
        MatrixSave save;
        matrixPush(data, &save);
        npDrawPinChild(child, data);
        matrixPop(data, &save);
    }
    data->draw_depth--;
}

//------------------------------------------------------------------------------
// Child placement by the parent's topology
//------------------------------------------------------------------------------

static void placeOnCube(const NPnode* n) {
    int32_t f = n->facet;
    if (f == 0) f = (n->id % 6) + 1;
    switch (f) {
    case 1: glRotatef(90.0f, 0, 1, 0); glRotatef(90.0f, 0, 0, 1); break;
    case 2: glRotatef(90.0f, 0, 1, 0); glRotatef(180.0f, 1, 0, 0); glRotatef(90.0f, 0, 0, 1); break;
    case 3: glRotatef(90.0f, 0, 1, 0); glRotatef(-90.0f, 1, 0, 0); glRotatef(90.0f, 0, 0, 1); break;
    case 4: glRotatef(90.0f, 0, 1, 0); glRotatef(90.0f, 1, 0, 0); glRotatef(90.0f, 0, 0, 1); break;
    case 6: glRotatef(180.0f, 0, 1, 0); break;
    default: break;  // 5 is the +z face; unknown faces stay unrotated there too
    }
    // Face of the 1.4142 cube; t x, y of -180..180 span it, the child is half size.
    glTranslatef(0.0f, 0.0f, 0.7072f);
    glScalef(0.003928889f, 0.003928889f, 0.003928889f);
    glTranslatef(n->translate.x, n->translate.y, n->translate.z);
    orient(n);
    glScalef(127.26244f, 127.26244f, 127.26244f);
    scaleBy(n, 1.0f);
}

static void placeOnSphere(const NPnode* n) {
    const NPfloatXYZ& t = n->translate;
    glRotatef(t.x + 180.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(t.y - 90.0f, -1.0f, 0.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, t.z / 229.18312f + 1.0f);
    orient(n);
    scaleBy(n, 0.25f);
}

static void placeOnPin(const NPnode* n) {
    const NPfloatXYZ& t = n->translate;
    float u = t.x / 37.22f;
    glTranslatef(0.0f, 0.0f, n->branch_level == 1 ? u : u + kPinHeight);
    scaleBy(n, n->topo == kNPtopoPin ? 0.5f : 1.0f);
    glTranslatef(t.z * 0.008333333f, 0.0f, 0.0f);
    orient(n);
}

static void placeOnRing(const NPnode* n, const NPnode* p) {
    const NPfloatXYZ& t = n->translate;
    glScalef(1.5f, 1.5f, 1.5f);
    glRotatef(t.x + 90.0f, 0.0f, 0.0f, 1.0f);
    glTranslatef(1.0f, 0.0f, 0.0f);  // onto the centre line of the ring
    if (n->topo == kNPtopoDefault || n->topo == kNPtopoTorus) {
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
        glRotatef(t.y, 0.0f, 0.0f, 1.0f);
        glTranslatef(0.0f, n->scale.x * 0.1591f * t.z / kNPradToDeg, 0.0f);
    } else {
        glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        glRotatef(t.y, 0.0f, -1.0f, 0.0f);
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        float z = t.z / kNPradToDeg;
        if (n->topo == kNPtopoPin) {
            glTranslatef(0.0f, 0.0f, z + p->ratio);
            glScalef(0.5f, 0.5f, 0.5f);
        } else {
            glTranslatef(0.0f, 0.0f, z);
        }
    }
    orient(n);
    scaleBy(n, 0.33333334f);
}

static void placeChild(const NPnode* n, const NPnode* p) {
    const NPfloatXYZ& t = n->translate;
    switch (p->topo) {
    case kNPtopoCube: placeOnCube(n); return;
    case kNPtopoSphere: placeOnSphere(n); return;
    case kNPtopoPin: placeOnPin(n); return;
    default: break;
    }
    if (n->branch_level > 1 || p->topo == kNPtopoTorus) {
        placeOnRing(n, p);
    } else if (n->branch_level == 1 && p->topo == kNPtopoDefault) {
        glTranslatef(0.0f, 0.0f, t.x / 37.22f);  // stacked along the pin
        if (n->topo == kNPtopoPin) glScalef(0.5f, 0.5f, 0.5f);
        orient(n);
        scaleBy(n, 1.0f);
    } else {
        glTranslatef(t.x * n->scale.x, t.y * n->scale.y, t.z);
        orient(n);
        scaleBy(n, 1.0f);
    }
}

//------------------------------------------------------------------------------
// Pins
//------------------------------------------------------------------------------

void npDrawPin(NPnode* node, bool current_root, NPdata* data) {
    treeBegin(data);
    nodeColor(node, data);

    glPushMatrix();
    glTranslatef(node->translate.x, node->translate.y, node->translate.z);
    orient(node);
    scaleBy(node, 1.0f);

    lineWidth(node->line_width);
    if (node->geometry == kNPgeoPin) {
        npDrawGlyph(node, data);  // tip on the root's position
        glTranslatef(0.0f, 0.0f, kPinHeight);
    } else {
        glTranslatef(0.0f, 0.0f, kPinHeight);
        npDrawGlyph(node, data);
    }
    glLineWidth(1.0f);

    if (current_root || node->selected) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, -5.1f);
        if (current_root) {
            glScalef(1.15f, 1.15f, 1.15f);
            if (node->selected) markerColor(data, 1.0f, 1.0f, 0.0f, 0.8f);
            else markerColor(data, 1.0f, 0.0f, 0.0f, 1.0f);
            callWirePin();
            glTranslatef(0.0f, 0.0f, kPinHeight);
            glScalef(1.0f, 1.0f, 0.6666667f);
            callWirePin();
        } else {
            markerColor(data, 1.0f, 1.0f, 0.0f, 0.8f);
            glScalef(1.05f, 1.05f, 1.05f);
            callWirePin();
        }
        glPopMatrix();
    }

    drawChildren(node, data);
    glPopMatrix();
}

void npDrawPinChild(NPnode* node, NPdata* data) {
    NPnode* parent = node->parent;
    if (!parent) return;
    treeBegin(data);

    nodeColor(node, data);
    placeChild(node, parent);

    if (!node->hide) {
        lineWidth(node->line_width);
        if (node->branch_level > 1 && node->topo == kNPtopoPin && node->geometry != kNPgeoPin) {
            glTranslatef(0.0f, 0.0f, kPinHeight);
            npDrawGlyph(node, data);
            glTranslatef(0.0f, 0.0f, -kPinHeight);
        } else {
            npDrawGlyph(node, data);
        }
        glLineWidth(1.0f);
    }

    if (node->selected) {
        markerColor(data, 0.8f, 0.8f, 0.0f, 1.0f);
        drawRing(node, 1.03f);
    }
    if (node == data->selected_pin) {
        if (node->freeze) markerColor(data, 0.0f, 1.0f, 1.0f, 0.6f);
        else markerColor(data, 1.0f, 0.0f, 0.0f, 1.0f);
        drawRing(node, 1.04f);
    }

    drawChildren(node, data);
}

//------------------------------------------------------------------------------
// Grids
//------------------------------------------------------------------------------

NPgridAxis npGridAxisPlan(int32_t segments, int32_t max_lines) {
    NPgridAxis plan = {0, 1, false};
    if (segments < 0) return plan;
    if (max_lines < 1) max_lines = 1;
    if (segments <= max_lines) {
        plan.count = segments + 1;
        return plan;
    }
    // Thin out by a whole number of segments so the lines stay on the spacing.
    plan.stride = static_cast<int32_t>((static_cast<int64_t>(segments) + max_lines - 1) / max_lines);
    int32_t steps = segments / plan.stride;
    plan.count = steps + 1;
    if (static_cast<int64_t>(steps) * plan.stride != segments) {
        plan.edge = true;
        plan.count++;
    }
    return plan;
}

// The grid record's spacing, or the default spacing when the node carries no
// grid record (a failed allocation, or a non-grid node listed under a grid).
static NPfloatXYZ gridSpacing(const NPnode* g) {
    const NPgrid* rec = static_cast<const NPgrid*>(g->data);
    if (rec && g->type == kNPnodeGrid && rec->type == kNPnodeGrid) return rec->segments;
    return NPfloatXYZ{kGridDefaultSpacing, kGridDefaultSpacing, kGridDefaultSpacing};
}

static void gridTexturePlane(const NPnode* g, float w, float h) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g->texture_id));
    if (g->branch_level > 0) glColor4ub(255, 255, 255, g->color.a);
    else glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f); glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f); glVertex3f(w, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f); glVertex3f(w, h, 0.0f);
    glTexCoord2f(0.0f, 1.0f); glVertex3f(0.0f, h, 0.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// One axis of lines at height z: `across` lines at x = 0, step, ... (plus the far
// edge when thinned), each running the other axis' full length.
static void gridAxisLines(const NPgridAxis& plan, float step, float extent, float length,
                          float z, bool along_y) {
    float pos = 0.0f;
    for (int32_t j = 0; j < plan.count; j++) {
        float at = (plan.edge && j == plan.count - 1) ? extent : pos;
        if (along_y) {
            glVertex3f(at, 0.0f, z);
            glVertex3f(at, length, z);
        } else {
            glVertex3f(0.0f, at, z);
            glVertex3f(length, at, z);
        }
        pos += step;
    }
}

static void gridLines(const NPnode* g, const NPfloatXYZ& sp, float w, float h, bool selected) {
    const NPgridAxis xs = npGridAxisPlan(g->segments.x, kNPgridLineMax);
    const NPgridAxis ys = npGridAxisPlan(g->segments.y, kNPgridLineMax);
    const NPgridAxis zs = npGridAxisPlan(g->segments.z, kNPgridLayerMax);
    const float step_x = sp.x * static_cast<float>(xs.stride);
    const float step_y = sp.y * static_cast<float>(ys.stride);
    const float step_z = sp.z * static_cast<float>(zs.stride);
    const float depth = static_cast<float>(g->segments.z) * sp.z;

    glColor4ub(g->color.r, g->color.g, g->color.b, g->color.a);
    glDisable(GL_DEPTH_TEST);
    lineWidth(g->line_width);
    glBegin(GL_LINES);
    float z = 0.0f;
    for (int32_t k = 0; k < zs.count; k++) {
        float at = (zs.edge && k == zs.count - 1) ? depth : z;
        gridAxisLines(xs, step_x, w, h, at, true);
        gridAxisLines(ys, step_y, h, w, at, false);
        if (selected) {
            glColor4ub(255, 255, 0, 192);
            glVertex3f(0.0f, 0.0f, at); glVertex3f(w, 0.0f, at);
            glVertex3f(w, 0.0f, at);    glVertex3f(w, h, at);
            glVertex3f(w, h, at);       glVertex3f(0.0f, h, at);
            glVertex3f(0.0f, h, at);    glVertex3f(0.0f, 0.0f, at);
            glVertex3f(w * 0.5f, 0.0f, at); glVertex3f(w * 0.5f, h, at);
            glVertex3f(0.0f, h * 0.5f, at); glVertex3f(w, h * 0.5f, at);
            glColor4ub(g->color.r, g->color.g, g->color.b, g->color.a);
        }
        z += step_z;
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
}

void npDrawGrid(NPnode* grid, NPdata* data) {
    if (data->pick_pass) return;  // a click on a grid picks nothing
    treeBegin(data);

    static const GLfloat kPlaneS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    static const GLfloat kPlaneT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const bool child_grid = grid->branch_level > 0;
    const bool is_root = data->root_nodes && grid == data->root_nodes[2];

    if (child_grid) glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);

    MatrixSave save;
    matrixPush(data, &save);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);

    const NPfloatXYZ sp = gridSpacing(grid);
    const float w = static_cast<float>(grid->segments.x) * sp.x;
    const float h = static_cast<float>(grid->segments.y) * sp.y;

    glTranslatef(grid->translate.x, grid->translate.y, grid->translate.z);
    orient(grid);
    scaleBy(grid, 1.0f);
    glTranslatef(-w / 2.0f, -h / 2.0f, 0.0f);

    if (grid->texture_id != 0) gridTexturePlane(grid, w, h);
    if (!grid->hide) gridLines(grid, sp, w, h, grid == data->selected_node);

    if (child_grid) glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glTranslatef(w / 2.0f, h / 2.0f, 0.0f);

    // The grid root's children stand in world coordinates, other children on
    // their parent grid's centre and orientation.
    if (is_root) matrixPop(data, &save);
    if (data->draw_depth < kNPdrawDepthMax) {
        data->draw_depth++;
        for (int32_t i = 0; i < grid->child_count; i++)
            if (grid->children[i]) npDrawGrid(grid->children[i], data);
        data->draw_depth--;
    }
    if (!is_root) matrixPop(data, &save);
}

//------------------------------------------------------------------------------
// Type-3 squares
//------------------------------------------------------------------------------

void npDrawType3(NPnode* node, NPdata* data) {
    glPushMatrix();
    glTranslatef(node->translate.x, node->translate.y, node->translate.z);
    // NOTE: the opposite rotation sense to every other glyph.
    glRotatef(node->rotate.y, 0.0f, 0.0f, 1.0f);
    glRotatef(node->rotate.x, 1.0f, 0.0f, 0.0f);
    glRotatef(node->rotate.z, 0.0f, 0.0f, 1.0f);
    scaleBy(node, 1.0f);
    NPubyteRGBA c = data->pick_pass ? npPickColorType3() : node->color;
    glColor4ub(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex3f(-100.0f, -100.0f, 0.0f);
    glVertex3f(-100.0f, 100.0f, 0.0f);
    glVertex3f(100.0f, 100.0f, 0.0f);
    glVertex3f(100.0f, -100.0f, 0.0f);
    glEnd();
    glPopMatrix();
}
