// SPDX-License-Identifier: MIT
// Two contexts in one process: each keeps its own ids, first-frame flag, mouse
// history, load tables and walk stacks, so interleaving them changes nothing.
#include <string>
#include <vector>

#include "display/frame.h"
#include "commands/command.h"
#include "commands/mouse_motion.h"
#include "core/node_store.h"
#include "io/csv.h"
#include "io/file.h"
#include "support/context.h"

namespace {

// The scene as text, the way a save writes it.
std::string sceneText(NPdata* data) {
    std::vector<char> buffer(1 << 22);
    const int length = npCSVWriteSceneSized(data, buffer.data(), buffer.size());
    return length > 0 ? std::string(buffer.data(), (size_t)length) : std::string();
}

// What one context goes through: new pins, a load of the scene it wrote, a few
// frames with mouse motion. Returns everything it printed and the final scene.
struct Steps {
    NPdata* data;
    std::string printed;
    void newPins(int n) {
        printed += npTestCapture([&] { for (int i = 0; i < n; i++) npCommand(kNPcmdNew, data); });
    }
    void reload() {
        const std::string text = sceneText(data);
        printed += npTestCapture([&] { npCSVReadScene(data, text.data(), text.size()); });
    }
    void frames(int n, float motion) {
        printed += npTestCapture([&] {
            for (int i = 0; i < n; i++) {
                data->mouse_accum_x = motion;
                npFrameUpdate(data);
                npMouseAverage(data);
            }
        });
    }
};

TEST(TwoContexts, InterleavedEachBehavesAsIfAlone) {
    // Alone: one context runs the whole sequence by itself.
    NPdata* alone = npTestNewData();
    Steps a{alone, ""};
    a.newPins(3);
    a.frames(4, 2.0f);
    a.reload();
    a.frames(3, 0.0f);
    a.newPins(1);
    const std::string alone_text = sceneText(alone);
    const float alone_dx = alone->mouse_dx;
    npTestFreeData(alone);

    // Interleaved: the same sequence in x, while y does different work between
    // every step.
    NPdata* x = npTestNewData();
    NPdata* y = npTestNewData();
    Steps sx{x, ""}, sy{y, ""};
    sx.newPins(3);
    sy.newPins(5);
    sx.frames(4, 2.0f);
    sy.frames(2, -7.0f);
    sy.reload();
    sx.reload();
    sy.newPins(2);
    sx.frames(3, 0.0f);
    sy.frames(6, 3.0f);
    sx.newPins(1);

    EXPECT_EQ(sx.printed, a.printed);
    EXPECT_EQ(sceneText(x), alone_text);
    EXPECT_FLOAT_EQ(x->mouse_dx, alone_dx);
    EXPECT_NE(npNodeNextId(x), npNodeNextId(y));
    npTestFreeData(y);
    npTestFreeData(x);
}

// Each context processes its own command line at its own first frame.
TEST(TwoContexts, FirstFrameFlagIsPerContext) {
    NPdata* x = npTestNewData();
    NPdata* y = npTestNewData();
    char prog[] = "vexa", page[] = "http://example.test/r";
    char* argv[] = {prog, page};
    for (NPdata* d : {x, y}) { d->argc = 2; d->argv = argv; }
    EXPECT_NE(npTestCapture([&] { npFrameUpdate(x); }).find("flag: 1"), std::string::npos);
    EXPECT_NE(npTestCapture([&] { npFrameUpdate(y); }).find("flag: 1"), std::string::npos);
    EXPECT_EQ(npTestCapture([&] { npFrameUpdate(x); }), "");
    npTestFreeData(y);
    npTestFreeData(x);
}

}  // namespace
