// SPDX-License-Identifier: MIT
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "core/node_store.h"
#include "render/glyph.h"
#include "render/pin_grid.h"
#include "render/view.h"

class PinGridTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        data->root_nodes[2]->hide = 1;  // the grid root is not drawn in the pick pass anyway
    }
    // A new pin; the camera stays the current selection, so no root outline or
    // current-pin ring stands in the way.
    NPnode* newPin(NPnode* parent) {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(parent, data, kNPnodePin); });
        EXPECT_NE(n, nullptr);
        data->root_index = 1;
        data->selected_node = data->selected_camera;
        data->selected_pin = nullptr;
        return n;
    }
    // Plain fields, so every case states its own placement.
    static void plain(NPnode* n, int32_t geometry, int32_t topo) {
        n->translate = {0.0f, 0.0f, 0.0f};
        n->rotate = {0.0f, 0.0f, 0.0f};
        n->scale = {1.0f, 1.0f, 1.0f};
        n->geometry = geometry;
        n->topo = topo;
        n->facet = 0;
        n->selected = 0;
        n->hide = 0;
    }
    // Looks at `p` from 30 units along `dir` and returns the id picked at its pixel.
    int32_t pickFrom(NPfloatXYZ p, NPfloatXYZ dir) {
        NPfloatXYZ eye = {p.x + 30.0f * dir.x, p.y + 30.0f * dir.y, p.z + 30.0f * dir.z};
        NPfloatXYZ up = std::fabs(dir.z) > 0.9f ? NPfloatXYZ{0, 1, 0} : NPfloatXYZ{0, 0, 1};
        npTestView(eye, p, up);
        npTestScenePass(data, true);
        int x = 0, y = 0;
        EXPECT_TRUE(npTestProject(p, &x, &y));
        return npTestPickAt(x, y);
    }
};

// ## pin_grid-3: a child stands where its parent's topology puts it; the parent's
//    children start 5 units above the root (root at the origin, scale 1)
TEST_F(PinGridTest, ChildPlacementByTopology) {
    static const struct {
        const char* tn; int32_t parent_geo, parent_topo; int32_t facet; NPfloatXYZ t;
        NPfloatXYZ at, view;
    } kCases[] = {
        // torus ring: t x 0 on the +y side, 90 on the -x side (ring radius 1.5)
        {"pin_grid-3.1", kNPgeoTorus, kNPtopoTorus, 0, {0, 0, 0}, {0.0f, 1.5f, 5.0f}, {0, 0, 1}},
        {"pin_grid-3.2", kNPgeoTorus, kNPtopoTorus, 0, {90, 0, 0}, {-1.5f, 0.0f, 5.0f}, {0, 0, 1}},
        // sphere: t (0, 90) the north pole; t z 229.18312 one unit off the surface
        {"pin_grid-3.3", kNPgeoSphere, kNPtopoSphere, 0, {0, 90, 0}, {0.0f, 0.0f, 6.0f}, {0, 0, 1}},
        {"pin_grid-3.4", kNPgeoSphere, kNPtopoSphere, 0, {0, 90, 229.18312f}, {0.0f, 0.0f, 7.0f}, {1, 0, 0}},
        // t x is the longitude: 0 on the +y side, 90 on the -x side
        {"pin_grid-3.5", kNPgeoSphere, kNPtopoSphere, 0, {0, 0, 0}, {0.0f, 1.0f, 5.0f}, {0, 1, 0}},
        {"pin_grid-3.6", kNPgeoSphere, kNPtopoSphere, 0, {90, 0, 0}, {-1.0f, 0.0f, 5.0f}, {-1, 0, 0}},
        // cube faces by facet (edge 1.4142: faces 0.7072 from the centre)
        {"pin_grid-3.7", kNPgeoCube, kNPtopoCube, 1, {0, 0, 0}, {0.7072f, 0.0f, 5.0f}, {1, 0, 0}},
        {"pin_grid-3.8", kNPgeoCube, kNPtopoCube, 2, {0, 0, 0}, {-0.7072f, 0.0f, 5.0f}, {-1, 0, 0}},
        {"pin_grid-3.9", kNPgeoCube, kNPtopoCube, 3, {0, 0, 0}, {0.0f, 0.7072f, 5.0f}, {0, 1, 0}},
        {"pin_grid-3.10", kNPgeoCube, kNPtopoCube, 4, {0, 0, 0}, {0.0f, -0.7072f, 5.0f}, {0, -1, 0}},
        {"pin_grid-3.11", kNPgeoCube, kNPtopoCube, 5, {0, 0, 0}, {0.0f, 0.0f, 5.7072f}, {0, 0, 1}},
        {"pin_grid-3.12", kNPgeoCube, kNPtopoCube, 6, {0, 0, 0}, {0.0f, 0.0f, 4.2928f}, {0, 0, -1}},
        {"pin_grid-3.13", kNPgeoCube, kNPtopoCube, 9, {0, 0, 0}, {0.0f, 0.0f, 5.7072f}, {0, 0, 1}},
        // t (180, 180) on the +z face: the corner
        {"pin_grid-3.14", kNPgeoCube, kNPtopoCube, 5, {180, 180, 0}, {0.7072f, 0.7072f, 5.7072f}, {0, 0, 1}},
        // along the pin: u = t x / 37.22 above the pin's top
        {"pin_grid-3.15", kNPgeoSphere, kNPtopoPin, 0, {74.44f, 0, 0}, {0.0f, 0.0f, 7.0f}, {1, 0, 0}},
    };
    NPnode* root = newPin(nullptr);
    NPnode* child = newPin(root);
    for (const auto& c : kCases) {
        plain(root, c.parent_geo, c.parent_topo);
        plain(child, kNPgeoSphere, kNPtopoDefault);
        child->facet = c.facet;
        child->translate = c.t;
        EXPECT_EQ(pickFrom(c.at, c.view), child->id) << c.tn;
    }
}

// ## pin_grid-4: facet 0 on a cube picks the face (id mod 6) + 1
TEST_F(PinGridTest, CubeFaceByIdWhenFacetIsZero) {
    static const NPfloatXYZ kFace[7] = {
        {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
    };
    NPnode* root = newPin(nullptr);
    plain(root, kNPgeoCube, kNPtopoCube);
    for (int k = 0; k < 6; k++) {  // six children cover every residue of the id
        NPnode* child = newPin(root);
        plain(child, kNPgeoSphere, kNPtopoDefault);
        child->scale = {0.2f, 0.2f, 0.2f};
        const NPfloatXYZ d = kFace[child->id % 6 + 1];
        const NPfloatXYZ at = {0.7072f * d.x, 0.7072f * d.y, 5.0f + 0.7072f * d.z};
        EXPECT_EQ(pickFrom(at, d), child->id) << "pin_grid-4 id " << child->id;
    }
}

// ## pin_grid-5: a hidden child hides its own glyph only; its children still draw
TEST_F(PinGridTest, HiddenChildKeepsItsSubtree) {
    NPnode* root = newPin(nullptr);
    NPnode* a = newPin(root);
    NPnode* b = newPin(a);
    plain(root, kNPgeoSphere, kNPtopoPin);
    plain(a, kNPgeoSphere, kNPtopoPin);
    plain(b, kNPgeoSphere, kNPtopoPin);
    a->translate.x = 37.22f;  // a at 6, b (deeper: +5) at 11 on the pin line
    a->scale = {2.0f, 2.0f, 2.0f};  // a pin on a pin is drawn at half its scale
    b->topo = kNPtopoDefault;       // a deeper pin-topo glyph would stand 5 higher
    a->hide = 1;
    EXPECT_EQ(pickFrom({0.0f, 0.0f, 6.0f}, {1, 0, 0}), 0) << "pin_grid-5.1 a hidden";
    EXPECT_EQ(pickFrom({0.0f, 0.0f, 11.0f}, {1, 0, 0}), b->id) << "pin_grid-5.2 b drawn";
}

// ## pin_grid-6: a chain deeper than GL's matrix stack is drawn in the right place,
//    leaves no GL error and the stack as it was
TEST_F(PinGridTest, DeepChainKeepsItsMatrices) {
    GLint max_depth = 0;
    glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max_depth);
    NPnode* root = newPin(nullptr);
    plain(root, kNPgeoSphere, kNPtopoPin);
    NPnode* last = root;
    std::vector<NPnode*> chain;
    for (int i = 0; i < max_depth + 20; i++) {
        NPnode* n = newPin(last);
        ASSERT_NE(n, nullptr);
        plain(n, kNPgeoSphere, kNPtopoPin);
        n->hide = 1;
        n->scale = {2.0f, 2.0f, 2.0f};  // halved on a pin: every level stays at scale 1
        // Deeper pin children stand 5 up; t x of -186.1 (= -5 x 37.22) takes it back.
        n->translate.x = -186.1f;
        chain.push_back(n);
        last = n;
    }
    root->geometry = -1;  // no glyph (a hidden root would hide the whole tree)
    last->hide = 0;
    last->topo = kNPtopoDefault;  // its glyph on its place, at its own scale
    last->scale = {1.0f, 1.0f, 1.0f};
    // The first child (branch level 1) has no extra 5: it sits 5 below the top.
    chain[0]->translate.x = 0.0f;

    while (glGetError() != GL_NO_ERROR) {}
    GLint before = 0, after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    EXPECT_EQ(pickFrom({0.0f, 0.0f, 5.0f}, {1, 0, 0}), last->id) << "pin_grid-6.1";
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "pin_grid-6.2";
    EXPECT_EQ(after, before) << "pin_grid-6.2";
}

// ## pin_grid-7: a line width of 0 is not handed to GL; every glyph restores width 1
TEST_F(PinGridTest, ZeroLineWidth) {
    NPnode* root = newPin(nullptr);
    NPnode* child = newPin(root);
    root->line_width = 0.0f;
    child->line_width = -3.0f;
    while (glGetError() != GL_NO_ERROR) {}
    npTestView({0, -30, 5}, {0, 0, 5}, {0, 0, 1});
    npTestScenePass(data, false);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "pin_grid-7.1";
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f) << "pin_grid-7.2";
}

// ## pin_grid-8: a type-3 square shows its own colour, and picks nothing
TEST_F(PinGridTest, Type3Square) {
    NPnode sq = {};
    npNodeInit(&sq);
    sq.id = 9;
    sq.type = kNPnodeType3;
    sq.color = {0, 0, 5, 255};  // as an id colour this would read as node 5
    // Its corners wind clockwise seen from +z: with back faces culled it shows from below.
    npTestView({0, 0, -500}, {0, 0, 0}, {0, 1, 0});
    data->pick_pass = 0;
    npGLFrameState(data);
    npGLShading(data);
    glDisable(GL_LIGHTING);
    npDrawType3(&sq, data);
    NPubyteRGBA c = npTestReadPixel(kNPtestGLSize / 2, kNPtestGLSize / 2);
    EXPECT_EQ(c.b, 5) << "pin_grid-8.1";
    data->pick_pass = 1;
    npGLFrameState(data);
    npDrawType3(&sq, data);
    data->pick_pass = 0;
    EXPECT_EQ(npTestPickAt(kNPtestGLSize / 2, kNPtestGLSize / 2), 0) << "pin_grid-8.2";
}

// Lines a grid sends, counted in GL's feedback mode (no clipping: the view holds it).
static int gridLinesSent(NPnode* grid, NPdata* data) {
    static std::vector<GLfloat> buf(4 * 1024 * 1024);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1e5, 1e5, -1e5, 1e5, -1e5, 1e5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D, buf.data());
    glRenderMode(GL_FEEDBACK);
    npDrawGrid(grid, data);
    const GLint used = glRenderMode(GL_RENDER);
    if (used < 0) return -1;  // overflow: far too many
    int lines = 0;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buf[static_cast<size_t>(i)];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            lines++;
            i += 1 + 2 * 3;
        } else if (token == GL_POLYGON_TOKEN) {
            i += 2 + 3 * static_cast<GLint>(buf[static_cast<size_t>(i) + 1]);
        } else {
            i += 1 + 3;  // point, bitmap, pixel tokens carry one vertex
        }
    }
    return lines;
}

// ## pin_grid-9: grid lines: segments x + 1 and y + 1 per layer, segments z + 1
//    layers, the selected grid's outline and cross on every layer, and a cap for
//    counts the segment command raises without bound
TEST_F(PinGridTest, GridLineCounts) {
    NPnode* grid = data->root_nodes[2];
    grid->hide = 0;
    grid->texture_id = 0;
    static const struct { const char* tn; NPintXYZ segments; bool selected; int lines; } kCases[] = {
        {"pin_grid-9.1", {12, 12, 0}, false, 26},
        {"pin_grid-9.2", {12, 12, 2}, false, 78},
        {"pin_grid-9.3", {-1, 12, 0}, false, 13},   // no lines along y
        {"pin_grid-9.4", {12, 12, -1}, false, 0},   // no layer at all
        {"pin_grid-9.5", {12, 12, 1}, true, 2 * (26 + 6)},
        {"pin_grid-9.6", {4096, 3, 0}, false, 1025 + 4},
    };
    for (const auto& c : kCases) {
        grid->segments = c.segments;
        data->selected_node = c.selected ? grid : data->selected_camera;
        EXPECT_EQ(gridLinesSent(grid, data), c.lines) << c.tn;
    }
    // Huge counts (the segment command has no upper bound), at a spacing that keeps
    // the grid inside the view: 1024 lines per axis and 64 layers at most.
    NPgrid* rec = static_cast<NPgrid*>(grid->data);
    rec->segments = {1e-6f, 1e-6f, 1e-6f};
    data->selected_node = data->selected_camera;
    grid->segments = {2000000000, 2000000000, 2000000000};
    EXPECT_EQ(gridLinesSent(grid, data), 65 * 2 * 1025) << "pin_grid-9.7";
    rec->segments = {0.001f, 0.001f, 0.001f};
    grid->segments = {1000001, 7, 0};
    EXPECT_EQ(gridLinesSent(grid, data), 1025 + 8) << "pin_grid-9.8";  // 1024 and the edge
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "pin_grid-9.9";
}

// ## pin_grid-10: in the pick pass no grid is drawn, child grids neither
TEST_F(PinGridTest, GridsAbsentFromPickPass) {
    NPnode* grid = data->root_nodes[2];
    grid->hide = 0;
    NPnode* child = nullptr;
    capture([&] { child = npNodeNew(grid, data, kNPnodeGrid); });
    ASSERT_NE(child, nullptr);
    data->pick_pass = 1;
    EXPECT_EQ(gridLinesSent(grid, data), 0) << "pin_grid-10";
    data->pick_pass = 0;
    EXPECT_GT(gridLinesSent(grid, data), 26) << "pin_grid-10 child grid drawn otherwise";
}
