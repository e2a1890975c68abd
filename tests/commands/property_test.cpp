// SPDX-License-Identifier: MIT
// Property commands: palette, alpha, texture, widths, segments, shader, geometry,
// topology and facet, limits, ratio, flags and channels.
#include "commands/property.h"

#include <climits>
#include <cstring>

#include "commands/command.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class PropertyTest : public ContextTest {
protected:
    NPnode* root = nullptr;
    NPnode* child = nullptr;
    void SetUp() override {
        ContextTest::SetUp();
        root = npNodeNew(nullptr, data, kNPnodePin);   // root 3, current
        child = npNodeNew(root, data, kNPnodePin);
        ASSERT_NE(child, nullptr);
    }
    // Runs a code on `node` (made current) with Shift as given; returns the console.
    std::string run(int32_t code, NPnode* node = nullptr, int shift = 0) {
        data->selected_node = node ? node : root;
        data->shift_down = shift;
        return capture([&] { npCommand(code, data); });
    }
    void axes(uint8_t x, uint8_t y, uint8_t z) {
        data->axis_x = x;
        data->axis_y = y;
        data->axis_z = z;
    }
};

// ## property-1: the palette and its wrap both ways
TEST_F(PropertyTest, PaletteWrap) {
    static const NPubyteRGBA kExpected[20] = {
        {50, 101, 101, 0}, {0, 255, 0, 0},     {255, 0, 0, 0},     {0, 0, 255, 0},
        {255, 255, 0, 0},  {152, 0, 255, 0},   {255, 168, 0, 0},   {0, 255, 255, 0},
        {255, 0, 255, 0},  {0, 153, 0, 0},     {185, 153, 102, 0}, {255, 180, 255, 0},
        {0, 152, 255, 0},  {185, 255, 0, 0},   {152, 0, 0, 0},     {127, 127, 127, 0},
        {127, 127, 255, 0}, {197, 82, 0, 0},   {0, 0, 0, 0},       {255, 255, 255, 0},
    };
    for (int32_t i = 0; i < 20; i++) {
        NPubyteRGBA color = {1, 2, 3, 77};
        int32_t index = i;
        npPaletteColor(&index, &color);
        EXPECT_EQ(index, i);
        EXPECT_EQ(color.r, kExpected[i].r) << "palette " << i;
        EXPECT_EQ(color.g, kExpected[i].g) << "palette " << i;
        EXPECT_EQ(color.b, kExpected[i].b) << "palette " << i;
        EXPECT_EQ(color.a, 77) << "alpha untouched";
    }
    static const struct { const char* tn; int32_t in, out; } kCases[] = {
        {"property-1.1", 20, 0},  {"property-1.2", 45, 5},    {"property-1.3", -1, 19},
        {"property-1.4", -20, 0}, {"property-1.5", -21, 19},  {"property-1.6", 399, 19},
        {"property-1.7", INT_MIN, 12}, {"property-1.8", INT_MAX, 7},
    };
    for (const auto& c : kCases) {
        NPubyteRGBA color = {};
        int32_t index = c.in;
        npPaletteColor(&index, &color);
        EXPECT_EQ(index, c.out) << c.tn;
        EXPECT_EQ(color.g, kExpected[c.out].g) << c.tn;
    }
}

// ## property-2: colour next and previous step the index through the palette
TEST_F(PropertyTest, ColorSteps) {
    static const struct { const char* tn; int32_t from, code; const char* line; } kCases[] = {
        {"property-2.1", 19, kNPcmdColorNext, "color index: 0   r: 50   g: 101   b: 101\n"},
        {"property-2.2", 0, kNPcmdColorPrev, "color index: 19   r: 255   g: 255   b: 255\n"},
        {"property-2.3", 45, kNPcmdColorNext, "color index: 6   r: 255   g: 168   b: 0\n"},
        {"property-2.4", 3, kNPcmdColorNext, "color index: 4   r: 255   g: 255   b: 0\n"},
        {"property-2.5", -41, kNPcmdColorPrev, "color index: 18   r: 0   g: 0   b: 0\n"},
    };
    for (const auto& c : kCases) {
        root->color_index = c.from;
        root->color.a = 99;
        EXPECT_EQ(run(c.code), c.line) << c.tn;
        EXPECT_EQ(root->color.a, 99) << c.tn;
    }
}

// ## property-3: alpha steps by 10 on the byte's integer value, clamped to 0..255
TEST_F(PropertyTest, AlphaClamps) {
    static const struct { const char* tn; int from, code, to; } kCases[] = {
        {"property-3.1", 250, kNPcmdAlphaUp, 255},  {"property-3.2", 5, kNPcmdAlphaDown, 0},
        {"property-3.3", 255, kNPcmdAlphaUp, 255},  {"property-3.4", 0, kNPcmdAlphaDown, 0},
        {"property-3.5", 0, kNPcmdAlphaUp, 10},     {"property-3.6", 255, kNPcmdAlphaDown, 245},
    };
    for (const auto& c : kCases) {
        root->color.a = (uint8_t)c.from;
        EXPECT_EQ(run(c.code), "alpha: " + std::to_string(c.to) + "\n") << c.tn;
        EXPECT_EQ(root->color.a, c.to) << c.tn;
    }
    // From 255 down: 245, 235, ... 5, then 0.
    root->color.a = 255;
    for (int expected = 245; expected >= 5; expected -= 10) {
        run(kNPcmdAlphaDown);
        ASSERT_EQ(root->color.a, expected);
    }
    run(kNPcmdAlphaDown);
    EXPECT_EQ(root->color.a, 0);
}

// ## property-4: texture ids cycle 0..texture_count both ways
TEST_F(PropertyTest, TextureCycle) {
    data->texture_count = 3;
    std::string up, down;
    for (int i = 0; i < 4; i++) up += run(kNPcmdTexture);
    EXPECT_EQ(up, "textureID: 1\ntextureID: 2\ntextureID: 3\ntextureID: 0\n");   // property-4.1
    for (int i = 0; i < 4; i++) down += run(kNPcmdTexture, root, 1);
    EXPECT_EQ(down, "textureID: 3\ntextureID: 2\ntextureID: 1\ntextureID: 0\n"); // property-4.2

    data->texture_count = 0;   // property-4.3: no textures, the id stays 0
    EXPECT_EQ(run(kNPcmdTexture), "textureID: 0\n");
    EXPECT_EQ(run(kNPcmdTexture, root, 1), "textureID: 0\n");
    root->texture_id = 7;      // property-4.4: a loaded id past the count wraps to 0
    EXPECT_EQ(run(kNPcmdTexture), "textureID: 0\n");

    // With the context's maps known the rule still holds for every value a file
    // may carry; only a step landing on a name that is no map (3, the logo's,
    // between the maps 1, 2, 4 ... 9) goes on to the next map in its direction.
    static const struct { int32_t from, shift, to; } kKnown[] = {
        {20, 0, 0}, {-3, 0, 9}, {10, 0, 0}, {20, 1, 0}, {0, 0, 1}, {0, 1, 9},
        {9, 0, 0},  {1, 1, 0},  {2, 0, 4},  {4, 1, 2}, {3, 0, 4}, {3, 1, 2}, {-1, 1, 9},
    };
    static const uint32_t kMaps[] = {1, 2, 4, 5, 6, 7, 8, 9};
    memcpy(data->render.texture_maps, kMaps, sizeof kMaps);
    data->render.texture_map_count = 8;
    data->texture_count = 9;
    for (const auto& c : kKnown) {
        root->texture_id = c.from;
        EXPECT_EQ(run(kNPcmdTexture, root, c.shift), "textureID: " + std::to_string(c.to) + "\n")
            << "from " << c.from << (c.shift ? " with Shift" : "");
    }
}

// ## property-5: line width and point size step to 5 and back to 0, silently
TEST_F(PropertyTest, WidthCycles) {
    static const float kSteps[] = {2, 3, 4, 5, 0, 1};
    for (float expected : kSteps) {
        EXPECT_EQ(run(kNPcmdLineWidth), "");
        EXPECT_EQ(root->line_width, expected) << "property-5.1";
    }
    static const float kPoints[] = {1, 2, 3, 4, 5, 0};
    for (float expected : kPoints) {
        EXPECT_EQ(run(kNPcmdPointSize), "");
        EXPECT_EQ(root->point_size, expected) << "property-5.2";
    }
    EXPECT_EQ(root->line_width, 1.0f);   // each command touches its own field only
}

// ## property-6: segments step on the active axes only and print all three
TEST_F(PropertyTest, SegmentsPerAxis) {
    NPnode* grid = data->root_nodes[2];   // 12, 12, 0
    axes(1, 0, 0);
    EXPECT_EQ(run(kNPcmdSegments, grid), "segments x: 13   y: 12   z: 0\n");       // 6.1
    axes(0, 1, 1);
    EXPECT_EQ(run(kNPcmdSegments, grid), "segments x: 13   y: 13   z: 1\n");       // 6.2
    axes(1, 1, 1);
    EXPECT_EQ(run(kNPcmdSegments, grid, 1), "segments x: 12   y: 12   z: 0\n");    // 6.3
    EXPECT_EQ(run(kNPcmdSegments, grid, 1), "segments x: 11   y: 11   z: 0\n");    // 6.4: no negatives
    grid->segments = {INT_MAX, 5, -4};   // 6.5: the count stops at the integer's end
    EXPECT_EQ(run(kNPcmdSegments, grid), "segments x: 2147483647   y: 6   z: -3\n");
    EXPECT_EQ(run(kNPcmdSegments, grid, 1), "segments x: 2147483646   y: 5   z: 0\n");
}

// ## property-7: shader cycles 0..6 both ways; geometry 0..16 with its line
TEST_F(PropertyTest, ShaderAndGeometry) {
    static const struct { const char* tn; int32_t code, from, shift, to; const char* line; } kCases[] = {
        {"property-7.1", kNPcmdShader, 5, 0, 6, ""},
        {"property-7.2", kNPcmdShader, 6, 0, 0, ""},
        {"property-7.3", kNPcmdShader, 0, 1, 6, ""},
        {"property-7.4", kNPcmdShader, 9, 0, 0, ""},
        {"property-7.5", kNPcmdGeometry, 16, 0, 0, "geometry: 0\n"},
        {"property-7.6", kNPcmdGeometry, 0, 1, 16, "geometry: 16\n"},
        {"property-7.7", kNPcmdGeometry, 7, 1, 6, "geometry: 6\n"},
        {"property-7.8", kNPcmdGeometry, 15, 0, 16, "geometry: 16\n"},
        {"property-7.9", kNPcmdGeometry, 19, 0, 0, "geometry: 0\n"},
    };
    for (const auto& c : kCases) {
        int32_t& field = c.code == kNPcmdShader ? root->shader : root->geometry;
        field = c.from;
        EXPECT_EQ(run(c.code, root, c.shift), c.line) << c.tn;
        EXPECT_EQ(field, c.to) << c.tn;
    }
}

// ## property-8: the topology cycle sets the matching geometry; Shift cycles the facet
TEST_F(PropertyTest, TopologyAndFacet) {
    static const struct { const char* tn; bool on_child; int32_t from, topo, geometry; const char* line; } kCases[] = {
        {"property-8.1", false, 0, 1, kNPgeoCube, "topo: 1 cube\n"},
        {"property-8.2", false, 1, 2, kNPgeoSphere, "topo: 2 sphere\n"},
        {"property-8.3", false, 2, 3, kNPgeoTorus, "topo: 3 torus\n"},
        {"property-8.4", false, 3, 5, kNPgeoPin, "topo: 5 pin\n"},
        {"property-8.5", false, 5, 0, kNPgeoPin, "topo: 0 default\n"},
        {"property-8.6", true, 5, 0, kNPgeoTorus, "topo: 0 default\n"},
        {"property-8.7", true, 4, 0, kNPgeoTorus, "topo: 0 default\n"},
        {"property-8.8", false, 6, 0, kNPgeoPin, "topo: 0 default\n"},
        {"property-8.9", false, -3, 0, kNPgeoPin, "topo: 0 default\n"},
        {"property-8.10", true, 2, 3, kNPgeoTorus, "topo: 3 torus\n"},
    };
    for (const auto& c : kCases) {
        NPnode* node = c.on_child ? child : root;
        node->topo = c.from;
        node->geometry = kNPgeoCone;
        EXPECT_EQ(run(kNPcmdTopo, node), c.line) << c.tn;
        EXPECT_EQ(node->topo, c.topo) << c.tn;
        EXPECT_EQ(node->geometry, c.geometry) << c.tn;
    }

    static const struct { const char* tn; int32_t from, to; } kFacets[] = {
        {"property-8.11", 0, 1}, {"property-8.12", 6, 1}, {"property-8.13", 3, 4},
        {"property-8.14", 5, 6}, {"property-8.15", -2, 1},
    };
    for (const auto& c : kFacets) {
        root->facet = c.from;
        root->topo = 2;
        EXPECT_EQ(run(kNPcmdTopo, root, 1), "facet: " + std::to_string(c.to) + "\n") << c.tn;
        EXPECT_EQ(root->facet, c.to) << c.tn;
        EXPECT_EQ(root->topo, 2) << c.tn;
    }
}

// ## property-9: limits are set at the position on the active axes, switched off
// with Shift and cleared together
TEST_F(PropertyTest, Limits) {
    root->translate = {10.0f, -4.0f, 2.0f};
    axes(1, 1, 0);
    EXPECT_EQ(run(kNPcmdLowerLimit), "Set Lower Limit x: 10.000000   y: -4.000000   \n");  // 9.1
    EXPECT_EQ(root->limit_lo.x, 10.0f);
    EXPECT_EQ(root->limit_lo.y, -4.0f);
    EXPECT_EQ(root->limit_lo.z, 0.0f);            // z left alone, its trigger keeps its default
    EXPECT_EQ(root->trigger_lo.x, 1);
    EXPECT_EQ(root->trigger_lo.y, 1);
    EXPECT_EQ(root->trigger_lo.z, 1);
    EXPECT_EQ(root->trigger_hi.x, 0);

    axes(0, 0, 1);
    root->translate.z = 7.5f;
    EXPECT_EQ(run(kNPcmdUpperLimit), "Set Upper Limit z: 7.500000   \n");                  // 9.2
    EXPECT_EQ(root->limit_hi.z, 7.5f);
    EXPECT_EQ(root->trigger_hi.z, 1);
    EXPECT_EQ(root->trigger_hi.x, 0);

    EXPECT_EQ(run(kNPcmdLowerLimit, root, 1), "Set Lower Limit OFF\n");                   // 9.3
    EXPECT_EQ(root->trigger_lo.x + root->trigger_lo.y + root->trigger_lo.z, 0);
    EXPECT_EQ(root->trigger_hi.z, 1);
    EXPECT_EQ(root->limit_lo.x, 10.0f);

    EXPECT_EQ(run(kNPcmdUpperLimit, root, 1), "Set Upper Limit OFF\n");                   // 9.4
    EXPECT_EQ(root->trigger_hi.z, 0);

    axes(1, 1, 1);                                                                        // 9.5
    run(kNPcmdLowerLimit);
    run(kNPcmdUpperLimit);
    EXPECT_EQ(run(kNPcmdClearLimits), "Clear Limits\n");
    EXPECT_EQ(root->trigger_lo.x + root->trigger_lo.y + root->trigger_lo.z, 0);
    EXPECT_EQ(root->trigger_hi.x + root->trigger_hi.y + root->trigger_hi.z, 0);
    EXPECT_EQ(root->limit_hi.z, 7.5f);            // the values stay
}

// ## property-10: the ratio steps by 0.01 and is clamped to 0.01..1.0
TEST_F(PropertyTest, RatioClamps) {
    static const struct { const char* tn; float from; int shift; float to; const char* line; } kCases[] = {
        {"property-10.1", 0.995f, 0, 1.0f, "ratio: 1.000000\n"},
        {"property-10.2", 0.015f, 1, 0.01f, "ratio: 0.010000\n"},
        {"property-10.3", 1.0f, 0, 1.0f, "ratio: 1.000000\n"},
        {"property-10.4", 0.1f, 0, 0.11f, "ratio: 0.110000\n"},
        {"property-10.5", 0.5f, 1, 0.49f, "ratio: 0.490000\n"},
        {"property-10.6", 0.001f, 0, 0.011f, "ratio: 0.011000\n"},
    };
    for (const auto& c : kCases) {
        root->ratio = c.from;
        EXPECT_EQ(run(kNPcmdRatio, root, c.shift), c.line) << c.tn;
        EXPECT_EQ(root->ratio, c.to) << c.tn;
    }
}

// ## property-11: freeze and hide toggle and say which way they went
TEST_F(PropertyTest, FreezeAndHide) {
    EXPECT_EQ(run(kNPcmdFreeze), "freeze\n");
    EXPECT_EQ(root->freeze, 1);
    EXPECT_EQ(run(kNPcmdFreeze), "unfrozen\n");
    EXPECT_EQ(root->freeze, 0);
    EXPECT_EQ(run(kNPcmdHide), "hide\n");
    EXPECT_EQ(run(kNPcmdHide), "unhide\n");
    EXPECT_EQ(root->hide, 0);
    // A file may hold any byte: anything set toggles to clear.
    root->freeze = 2;
    root->hide = 200;
    EXPECT_EQ(run(kNPcmdFreeze), "unfrozen\n");   // property-11.1
    EXPECT_EQ(run(kNPcmdHide), "unhide\n");       // property-11.2
    EXPECT_EQ(root->freeze, 0);
    EXPECT_EQ(root->hide, 0);
}

// ## property-12: channels step on the active axes and wrap at channel_max
TEST_F(PropertyTest, ChannelWrap) {
    root->channel = {29, 5, 0};
    EXPECT_EQ(run(kNPcmdChannelNext), "X: 0   Y: 6   Z: 1\n");     // property-12.1
    EXPECT_EQ(run(kNPcmdChannelPrev), "X: 29   Y: 5   Z: 0\n");    // property-12.2
    axes(0, 0, 1);
    EXPECT_EQ(run(kNPcmdChannelPrev), "X: 29   Y: 5   Z: 29\n");   // property-12.3
    axes(1, 0, 0);
    root->channel.x = 40;                                          // property-12.4: past the max
    EXPECT_EQ(run(kNPcmdChannelNext), "X: 0   Y: 5   Z: 29\n");
    data->channel_max = 3;                                         // property-12.5
    root->channel.x = 2;
    EXPECT_EQ(run(kNPcmdChannelNext), "X: 0   Y: 5   Z: 29\n");
    // Other codes reaching the channel handler change nothing.
    EXPECT_EQ(capture([&] { npChannelCommand(kNPcmdColorNext, root, data); }), "");
}

// ## property-13: the codes without an effect change nothing and print nothing
TEST_F(PropertyTest, InertCodes) {
    NPnode before = *root;
    for (int32_t code : {4243, 4305, 4306, 4308, 4311, 4312, 4313, 4314, 4319, 4320, 4327}) {
        EXPECT_EQ(run(code), "") << code;
        data->selected_node = root;
        EXPECT_EQ(capture([&] { npPropertyCommand(code, data); }), "") << code;
    }
    EXPECT_EQ(memcmp(&before, root, sizeof before), 0);
}

}  // namespace
