// SPDX-License-Identifier: MIT
// A context made by core alone, with no layer above linked: the initial scene's
// active camera and the default key bindings are core's own, not a higher
// layer's through a hook.
#include "core/data.h"

#include <string>

#include "core/command_code.h"
#include "core/console.h"
#include "core/key_bindings.h"
#include "support/context.h"

namespace {

// ## data-1: the initial scene ends on the camera root, printing its line twice
TEST(CoreContext, InitialSceneSelectsTheCameraRoot) {
    npConsoleCaptureBegin();
    NPdata* data = npDataNew();
    const std::string out = npConsoleCaptureEnd();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(out, "Starting...\ncamera id: 2\ncamera id: 2\n") << "data-1.1";
    NPnode* cameras = data->root_nodes[1];
    EXPECT_EQ(data->root_index, 1) << "data-1.2";
    EXPECT_EQ(data->selected_node, cameras) << "data-1.2";
    EXPECT_EQ(data->selected_camera, cameras) << "data-1.2";
    EXPECT_EQ(cameras->child_index, 0) << "data-1.3: the camera key steps to the first preset next";
    EXPECT_EQ(data->selected_grid, data->root_nodes[2]) << "data-1.4";
    npDataFree(data);
}

// ## data-2: the default bindings are in place, presses and releases in their banks
TEST_F(ContextTest, DefaultBindingsAreTheContexts) {
    static const struct { const char* tn; int32_t bank, index, code; } kCases[] = {
        {"data-2.1", kNPkeyBankPress, 45, kNPcmdNew},              // N
        {"data-2.2", kNPkeyBankPress, 53, kNPcmdFullScreen},       // Escape
        {"data-2.3", kNPkeyBankRelease, 0, kNPcmdMoveXMinusStop},  // A released
        {"data-2.4", kNPkeyBankRelease, 45, 0},                    // N has no release
        {"data-2.5", 0, 45, 0},                                    // the unused banks
        {"data-2.6", 2, 45, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(data->key_commands[c.bank][c.index], c.code) << c.tn;

    data->key_commands[kNPkeyBankPress][45] = kNPcmdDelete;
    data->shift_down = 1;
    npKeyBindingsInit(data);
    EXPECT_EQ(data->key_commands[kNPkeyBankPress][45], kNPcmdNew) << "data-2.7: set back";
    EXPECT_EQ(data->shift_down, 0) << "data-2.7";
}

}  // namespace
