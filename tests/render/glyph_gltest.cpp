// SPDX-License-Identifier: MIT
#include <GL/gl.h>

#include "render/glyph.h"
#include "render/view.h"

// Flat white drawing under an orthographic view of -2..2 (64 pixels per unit),
// looking down z, so silhouettes can be measured.
static void flatView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2.0, 2.0, -2.0, 2.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4ub(255, 255, 255, 255);
}

// Lit pixels along the row through the centre, right of the centre: the width of
// the torus tube where it crosses +x.
static int tubeWidthPixels() {
    int n = 0;
    for (int x = kNPtestGLSize / 2; x < kNPtestGLSize; x++)
        n += npTestReadPixel(x, kNPtestGLSize / 2).r > 128 ? 1 : 0;
    return n;
}

class GlyphTest : public GLTest {
protected:
    NPnode node = {};
    void SetUp() override {
        GLTest::SetUp();
        npNodeInit(&node);
        node.id = 77;
    }
};

// ## glyph-1: the solid torus tube is ratio x 1.5 thick; ratio 0 draws as 0.1 (the
//    list, tube 0.15); the wire torus keeps its list whatever the ratio
TEST_F(GlyphTest, TorusFollowsRatio) {
    static const struct { const char* tn; int32_t geometry; float ratio; float tube; } kCases[] = {
        {"glyph-1.1", kNPgeoTorus, 0.1f, 0.15f},
        {"glyph-1.2", kNPgeoTorus, 0.0f, 0.15f},
        {"glyph-1.3", kNPgeoTorus, 0.2f, 0.30f},
        {"glyph-1.4", kNPgeoTorus, 0.3f, 0.45f},
    };
    for (const auto& c : kCases) {
        flatView();
        node.geometry = c.geometry;
        node.ratio = c.ratio;
        npDrawGlyph(&node, data);
        const float expected = 2.0f * c.tube * 64.0f;
        // Eight-sided tubes are a little narrower than round ones.
        EXPECT_NEAR(tubeWidthPixels(), expected, expected * 0.12f + 2.0f) << c.tn;
    }
    flatView();
    node.ratio = 0.1f;
    npDrawGlyph(&node, data);
    const int list_width = tubeWidthPixels();
    flatView();
    node.ratio = 0.0f;
    npDrawGlyph(&node, data);
    EXPECT_EQ(tubeWidthPixels(), list_width) << "glyph-1.5";
}

// ## glyph-2: after a textured glyph 2D texturing is off; in the pick pass the glyph
//    shows its plain id colour with no texture
TEST_F(GlyphTest, TexturedGlyph) {
    const GLuint red = npTestSolidTexture(255, 0, 0);
    node.geometry = kNPgeoCube;
    node.texture_id = static_cast<int32_t>(red);

    flatView();
    glColor4ub(255, 255, 255, 255);
    npDrawGlyph(&node, data);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "glyph-2.1";
    NPubyteRGBA c = npTestReadPixel(kNPtestGLSize / 2, kNPtestGLSize / 2);
    EXPECT_EQ(c.r, 255) << "glyph-2.2 textured red";
    EXPECT_EQ(c.g, 0) << "glyph-2.2 textured red";

    flatView();
    data->pick_pass = 1;
    const NPubyteRGBA id = npPickColor(node.id);
    glColor4ub(id.r, id.g, id.b, id.a);
    npDrawGlyph(&node, data);
    data->pick_pass = 0;
    c = npTestReadPixel(kNPtestGLSize / 2, kNPtestGLSize / 2);
    EXPECT_EQ(npPickDecode(c.r, c.g, c.b), node.id) << "glyph-2.3";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "glyph-2.3";
    glDeleteTextures(1, &red);
}

// ## glyph-3: sizes: the cube edge is 1.4142, the pin's tip is at the origin and its
//    ball (radius 0.5) at z = 5; a code outside 0..19 draws nothing
TEST_F(GlyphTest, ShapeSizes) {
    flatView();
    node.geometry = kNPgeoCube;
    npDrawGlyph(&node, data);
    EXPECT_NEAR(tubeWidthPixels(), 0.7071f * 64.0f, 2.0f) << "glyph-3.1";

    // Side view of the pin: x across, z up, 0..8 on screen.
    flatView();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4.0, 4.0, -1.0, 7.0, -10.0, 10.0);  // 32 pixels per unit
    glMatrixMode(GL_MODELVIEW);
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);       // look along +y, z up
    node.geometry = kNPgeoPin;
    npDrawGlyph(&node, data);
    auto row_lit = [](float z) {
        int y = static_cast<int>((z + 1.0f) * 32.0f);
        int n = 0;
        for (int x = 0; x < kNPtestGLSize; x++) n += npTestReadPixel(x, y).r > 128 ? 1 : 0;
        return n;
    };
    EXPECT_NEAR(row_lit(5.0f), 32, 3) << "glyph-3.2 ball diameter 1 at z 5";
    EXPECT_EQ(row_lit(5.7f), 0) << "glyph-3.2 nothing above the ball";
    EXPECT_LE(row_lit(0.15f), 3) << "glyph-3.3 the tip at the origin";
    EXPECT_EQ(row_lit(-0.3f), 0) << "glyph-3.3 nothing below the tip";

    for (int32_t code : {-1, 20, 1000}) {
        flatView();
        node.geometry = code;
        npDrawGlyph(&node, data);
        EXPECT_EQ(npTestCountPixels([](const NPubyteRGBA& c) { return c.r != 0; }), 0)
            << "glyph-3.4 code " << code;
    }
}
