// SPDX-License-Identifier: MIT
// The interface layer on a hidden window: where keys and clicks go (the scene,
// or a text field or panel of the layer), taps and clicks that arrive between
// two frames, and the panel registry with its F10 and its settings.
#include "support/gl_window.h"

#include <GL/freeglut.h>

#include <cstring>
#include <string>

#include "core/node_store.h"
#include "app/keys.h"
#include "input/keyboard.h"
#include "ui/ui.h"

namespace {

// What the probe panel saw, for the test to read.
struct Probe {
    char field[64];
    bool focus_next;       // put the focus in the field in the next frame
    bool entered;          // Return pressed in the field
    int clicks;            // the button clicked
    int frames;
};
Probe s_probe;

// A window at the top left with a text field and a button.
void drawProbe(NPdata*, bool* open) {
    s_probe.frames++;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    ImGui::Begin("Probe", open, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
    if (s_probe.focus_next) {
        ImGui::SetKeyboardFocusHere();
        s_probe.focus_next = false;
    }
    if (ImGui::InputText("##field", s_probe.field, sizeof s_probe.field, ImGuiInputTextFlags_EnterReturnsTrue))
        s_probe.entered = true;
    if (ImGui::Button("Go")) s_probe.clicks++;
    ImGui::End();
}

int s_scene_buttons = 0;
void sceneButton(int, int, int, int) { s_scene_buttons++; }

class UiGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        s_probe = Probe{};
        s_scene_buttons = 0;
        ASSERT_TRUE(npUiInit(data, 96.0f));
        probe = npUiPanelAdd(data, "probe", drawProbe);
        ASSERT_GE(probe, 0);
        npUiPanelSetOpen(data, probe, true);
    }
    void frames(int n = 1) {
        for (int i = 0; i < n; i++) {
            glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
            npUiFrame(data);
        }
    }
    void key(int32_t k, int32_t modifiers = 0) {
        capture([&] {
            npAppKeyEvent(data, modifiers, k, kNPkeyDown);
            npAppKeyEvent(data, modifiers, k, kNPkeyUp);
        });
    }
    int32_t probe = -1;
};

// ## ui-1: keys reach the scene as ever until a text field has the focus; then
// typing goes to the field and none of it to the scene; Escape leaves the field
// and the next key reaches the scene again
TEST_F(UiGLTest, KeysToSceneOrField) {
    frames(2);
    const int32_t before = data->node_count;
    key('n');
    EXPECT_GT(data->node_count, before) << "N made a pin";
    EXPECT_STREQ(s_probe.field, "");

    s_probe.focus_next = true;
    frames(2);
    ASSERT_TRUE(data->ui->wants_text);
    const int32_t focused = data->node_count;
    // Each key pressed and released between two frames, as a fast typist does.
    for (int c : {int('n'), int('N'), 0xE9}) {  // GLUT hands é over in Latin-1
        key(c);
        frames(2);
    }
    EXPECT_EQ(data->node_count, focused) << "nothing reached the scene";
    EXPECT_STREQ(s_probe.field, "nN\xc3\xa9") << "Latin-1 from GLUT, UTF-8 in the field";
    ASSERT_TRUE(data->ui->wants_text);
    // A field types nothing with a function key: it stays the program's,
    // unless a panel's field named it as its own.
    EXPECT_FALSE(npUiTakesKey(data, GLUT_KEY_F10, kNPspecialDown)) << "F10 still hides the panels";
    EXPECT_FALSE(npUiTakesKey(data, GLUT_KEY_F12, kNPspecialDown));
    EXPECT_TRUE(npUiTakesKey(data, GLUT_KEY_LEFT, kNPspecialDown)) << "arrows move in the field";
    npUiFieldKey(data, GLUT_KEY_F3);
    EXPECT_TRUE(npUiTakesKey(data, GLUT_KEY_F3, kNPspecialDown));
    EXPECT_FALSE(npUiTakesKey(data, GLUT_KEY_F4, kNPspecialDown));

    key('\r');
    frames(2);
    EXPECT_TRUE(s_probe.entered) << "a Return tapped between frames is seen";

    key(27);
    frames(2);
    EXPECT_FALSE(data->ui->wants_text);
    key('n');
    EXPECT_GT(data->node_count, focused) << "after Escape keys reach the scene";
}

// ## ui-2: a release follows its press: a key pressed in the scene and let go
// while a field has the focus releases in the scene; one pressed in the field
// releases there
TEST_F(UiGLTest, ReleaseFollowsPress) {
    frames(2);
    capture([&] { EXPECT_FALSE(npUiKeyEvent(data, 0, 'x', kNPkeyDown)); });
    s_probe.focus_next = true;
    frames(2);
    ASSERT_TRUE(data->ui->wants_text);
    EXPECT_FALSE(npUiTakesKey(data, 'x', kNPkeyUp)) << "pressed in the scene";
    capture([&] { EXPECT_TRUE(npUiKeyEvent(data, 0, 'y', kNPkeyDown)); });
    key(27);
    frames(2);
    ASSERT_FALSE(data->ui->wants_text);
    EXPECT_TRUE(npUiTakesKey(data, 'y', kNPkeyUp)) << "pressed in the field";
    EXPECT_FALSE(npUiTakesKey(data, 'y', kNPkeyDown));
}

// ## ui-3: a click over a panel goes to the panel, even pressed and released
// between two frames; a click elsewhere goes to the scene; with the layer
// hidden every click goes to the scene
TEST_F(UiGLTest, ClicksToPanelOrScene) {
    frames(2);
    // The button sits below the field, inside the probe window.
    ImVec2 button;
    {
        ImGui::SetCurrentContext(data->ui->imgui);
        const float line = ImGui::GetFrameHeightWithSpacing();
        button = ImVec2(ImGui::GetStyle().WindowPadding.x + 8.0f,
                        ImGui::GetFrameHeight() + ImGui::GetStyle().WindowPadding.y + line + 4.0f);
    }
    static const struct { float x, y; bool layer; } kClicks[] = {
        {0, 0, true}, {230, 200, false}, {0, 0, true}, {10, 250, false}};
    int scene = 0, panel = 0;
    for (const auto& c : kClicks) {
        const int x = c.layer ? int(button.x) : int(c.x), y = c.layer ? int(button.y) : int(c.y);
        npUiPointerEvent(data, x, y);
        frames(1);
        const bool down = npUiMouseButtonEvent(data, GLUT_LEFT_BUTTON, GLUT_DOWN, x, y, sceneButton);
        const bool up = npUiMouseButtonEvent(data, GLUT_LEFT_BUTTON, GLUT_UP, x, y, sceneButton);
        EXPECT_EQ(down, c.layer) << x << "," << y;
        EXPECT_EQ(up, c.layer) << x << "," << y;
        frames(3);
        (c.layer ? panel : scene) += 1;
    }
    EXPECT_EQ(s_scene_buttons, 2 * scene) << "press and release of each scene click";
    EXPECT_EQ(s_probe.clicks, panel) << "every panel click seen by its button";

    npUiSetHidden(data, true);
    EXPECT_FALSE(npUiMouseButtonEvent(data, GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10, sceneButton));
    EXPECT_FALSE(npUiMouseButtonEvent(data, GLUT_LEFT_BUTTON, GLUT_UP, 10, 10, sceneButton));
    EXPECT_EQ(s_scene_buttons, 2 * scene + 2);
}

void drawNothing(NPdata*, bool*) {}
int s_overlay_frames = 0;
void drawOverlay(NPdata*, bool*) { s_overlay_frames++; }
void drawClosing(NPdata*, bool* open) { *open = false; }

// ## ui-4: the registry: open panels come from the settings' list, F10 hides
// and shows them all but never an overlay, a panel that closes itself is off
// the list, and a name that is no word is refused
TEST_F(UiGLTest, PanelRegistry) {
    snprintf(data->core.settings.panels_open, sizeof data->core.settings.panels_open, "legend, find");
    const int32_t find = npUiPanelAdd(data, "find", drawNothing);
    const int32_t outline = npUiPanelAdd(data, "outline", drawNothing);
    const int32_t legend = npUiPanelAdd(data, "legend", drawClosing);
    const int32_t overlay = npUiPanelAdd(data, "status", drawOverlay, kNPuiPanelOverlay);
    EXPECT_TRUE(npUiPanelIsOpen(data, find));
    EXPECT_FALSE(npUiPanelIsOpen(data, outline));
    EXPECT_TRUE(npUiPanelIsOpen(data, legend));
    EXPECT_TRUE(npUiPanelIsOpen(data, overlay));
    EXPECT_EQ(npUiPanelAdd(data, "Find me", drawNothing), -1);
    EXPECT_EQ(npUiPanelAdd(data, "find", drawNothing), find) << "the same name, the same panel";

    s_overlay_frames = 0;
    frames(1);
    EXPECT_FALSE(npUiPanelIsOpen(data, legend)) << "closed by its own window";
    EXPECT_EQ(std::string(data->core.settings.panels_open), "probe, find");
    const int probe_frames = s_probe.frames;
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F10, kNPspecialDown); });
    EXPECT_FALSE(data->ui->shown);
    EXPECT_EQ(data->core.settings.panels, 0);
    frames(1);
    EXPECT_EQ(s_probe.frames, probe_frames) << "F10 hid the panels";
    EXPECT_EQ(s_overlay_frames, 2) << "but not the overlay";
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F10, kNPspecialDown); });
    frames(1);
    EXPECT_EQ(s_probe.frames, probe_frames + 1);
}

}  // namespace
