// SPDX-License-Identifier: MIT
// The dispatcher and the global settings.
#include "commands/command.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class CommandTest : public ContextTest {
protected:
    std::string run(int32_t code) { return capture([&] { npCommand(code, data); }); }
};

// ## command-1: global settings cycle with their lines
TEST_F(CommandTest, GlobalSettings) {
    EXPECT_EQ(run(kNPcmdBackground), "Background White\n");
    EXPECT_EQ(data->background_color.r, 1.0f);
    EXPECT_EQ(data->background_color.a, 1.0f);
    EXPECT_EQ(run(kNPcmdBackground), "Background Black\n");
    EXPECT_EQ(data->background_color.g, 0.0f);

    EXPECT_EQ(run(kNPcmdNormalize), "Disable Normalize: no rescaling\n");
    EXPECT_EQ(run(kNPcmdNormalize), "Enable Normalize: rescale normals\n");
    EXPECT_EQ(data->normalize_mode, 1);
    data->normalize_mode = 2;  // the next pass turns 1 into 2
    EXPECT_EQ(run(kNPcmdNormalize), "Disable Normalize: no rescaling\n");

    EXPECT_EQ(run(kNPcmdShadeModel), "shader mode: 2\n");
    EXPECT_EQ(run(kNPcmdShadeModel), "shader mode: 1\n");

    std::string alpha;
    for (int i = 0; i < 5; i++) alpha += run(kNPcmdAlphaMode);
    EXPECT_EQ(alpha,
              "alpha mode: 2 Transparency Additive\n"
              "alpha mode: 3 Transparency Dark\n"
              "alpha mode: 0 Transparency OFF\n"
              "alpha mode: 1 Transparency Subtractive\n"
              "alpha mode: 2 Transparency Additive\n");

    EXPECT_EQ(run(kNPcmdReservedToggle1), "");
    EXPECT_EQ(data->reserved_toggle_1, 1);
    run(kNPcmdReservedToggle2);
    EXPECT_EQ(data->reserved_toggle_2, 0);
    run(kNPcmdStereoRequest);
    run(kNPcmdStereoRequest);
    EXPECT_EQ(data->stereo_request, 1);
}

// ## command-2: codes no handler knows change nothing and print nothing
TEST_F(CommandTest, UnknownCodes) {
    npCommand(kNPcmdNew, data);
    NPnode before = *data->selected_node;
    for (int32_t code : {0, 8, 106, 108, 109, 4247, 4298, 4305, 4319, 4320, 4327, 5000, -1}) {
        EXPECT_EQ(run(code), "") << code;
    }
    EXPECT_EQ(memcmp(&before, data->selected_node, sizeof before), 0);
    EXPECT_EQ(data->node_count, 9);
}

// ## command-3: with the current pin marked a node command reaches every marked
// node, children before their parents, and the selection is restored
TEST_F(CommandTest, MarkedNodesGetTheCode) {
    capture([&] {
        npCommand(kNPcmdNew, data);        // root 3: 8 + child 9
        npCommand(kNPcmdNew, data);        // root 4: 10 + child 11
    });
    NPnode* r3 = data->root_nodes[3];
    NPnode* r4 = data->root_nodes[4];
    r3->selected = 1;
    r3->children[0]->selected = 1;
    r4->selected = 1;
    data->root_nodes[1]->selected = 1;  // a marked camera takes part too
    data->selected_node = r4;
    data->root_index = 4;
    std::string out = run(kNPcmdHide);
    EXPECT_EQ(out, "hide\nhide\nhide\nhide\n");
    EXPECT_EQ(r3->hide, 1);
    EXPECT_EQ(r3->children[0]->hide, 1);
    EXPECT_EQ(r4->hide, 1);
    EXPECT_EQ(r4->children[0]->hide, 0);
    EXPECT_EQ(data->root_nodes[1]->hide, 1);
    EXPECT_EQ(data->selected_node, r4);
    EXPECT_EQ(data->root_index, 4);

    // Order: colour index steps show the child line before its parent's.
    r3->color_index = 1;
    r3->children[0]->color_index = 5;
    data->root_nodes[1]->selected = 0;
    out = run(kNPcmdColorNext);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "color index: 6   r: 255   g: 168   b: 0\n");

    // The current pin unmarked: only it gets the code.
    r4->selected = 0;
    out = run(kNPcmdFreeze);
    EXPECT_EQ(out, "freeze\n");
    EXPECT_EQ(r4->freeze, 1);
    EXPECT_EQ(r3->freeze, 0);

    // The camera current with pins marked: the camera alone.
    data->selected_node = data->root_nodes[1];
    data->root_index = 1;
    run(kNPcmdFreeze);
    EXPECT_EQ(data->root_nodes[1]->freeze, 1);
    EXPECT_EQ(r3->freeze, 0);
}

}  // namespace
