// SPDX-License-Identifier: MIT
// The extra keys down the whole path a key press takes: the on-screen layer's
// F1 and F2, the labels' F3, and the history's keys told apart by their
// modifiers alone.
#include <GL/freeglut.h>

#include <string>

#include "app/keys.h"
#include "display/hud.h"
#include "input/keyboard.h"
#include "support/context.h"

namespace {

class KeysTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(npHudInit(data));
        capture([&] { npSceneKeysInstall(data); });
    }
};

// ## hud-3: F1 opens and closes help, F2 hides and shows the layer (and says so)
TEST_F(KeysTest, HelpAndLayer) {
    NPhud* hud = data->display.hud;
    EXPECT_EQ(hud->visible, 1);
    EXPECT_EQ(hud->help, 0);
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F1, kNPspecialDown); });
    EXPECT_EQ(hud->help, 1);
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F1, kNPspecialDown); });
    EXPECT_EQ(hud->help, 0) << "one page: the second press closes it";
    hud->help_pages = 2;
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F1, kNPspecialDown); });
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F1, kNPspecialDown); });
    EXPECT_EQ(hud->help, 1);
    EXPECT_EQ(hud->help_page, 1) << "two pages: the second press turns the page";
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F1, kNPspecialDown); });
    EXPECT_EQ(hud->help, 0);

    EXPECT_EQ(capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F2, kNPspecialDown); }), "On-screen layer off\n");
    EXPECT_EQ(hud->visible, 0);
    EXPECT_EQ(capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F2, kNPspecialDown); }), "On-screen layer on\n");
    EXPECT_EQ(hud->visible, 1);
}

// ## keys-2: each key reaches its own action, the same character with another
// modifier another one, and the binding the key also has is not dispatched
TEST_F(KeysTest, ActionsByKeyAndModifiers) {
    const struct { int32_t modifiers, key, kind; const char* said; } cases[] = {
        {0, GLUT_KEY_F3, kNPspecialDown, "Labels off\n"},
        {0, GLUT_KEY_F3, kNPspecialDown, "Labels on\n"},
        {GLUT_ACTIVE_CTRL, 26, kNPkeyDown, "Nothing to undo\n"},
        {GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, 26, kNPkeyDown, "Nothing to redo\n"},
        {GLUT_ACTIVE_CTRL, 25, kNPkeyDown, "Nothing to redo\n"},
        {0, GLUT_KEY_F3, kNPspecialUp, ""},
    };
    for (const auto& c : cases) {
        const int32_t nodes = data->node_count;
        EXPECT_EQ(capture([&] { npAppKeyEvent(data, c.modifiers, c.key, c.kind); }), c.said)
            << "key " << c.key << " modifiers " << c.modifiers;
        EXPECT_EQ(data->node_count, nodes);
    }
}

}  // namespace
