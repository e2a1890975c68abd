// SPDX-License-Identifier: MIT
// Key events from a real X server through GLUT's own callbacks: what the X event
// said (Caps Lock, Num Lock, Shift+Tab, Ctrl) against the flags and the key
// index the binding table is asked for. The events are sent to the hidden test
// window from a second connection, as the server would deliver typed keys.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "app/keys.h"
#include "commands/command.h"
#include "input/keyboard.h"
#include "platform/keys.h"
#include "support/gl_window.h"

namespace {

struct XKey {
    KeySym keysym;
    bool press;
    unsigned state;
};

class KeysX : public GLTest {
protected:
    Display* sender = nullptr;
    void SetUp() override {
        GLTest::SetUp();
        // GLUT refuses to run events for a window without one; it stays (harmless).
        glutDisplayFunc([] {});
        glutKeyboardFunc(npAppKeyDown);
        glutKeyboardUpFunc(npAppKeyUp);
        glutSpecialFunc(npAppSpecialDown);
        glutSpecialUpFunc(npAppSpecialUp);
        npPlatformKeysWatch();
        sender = XOpenDisplay(nullptr);
    }
    void TearDown() override {
        if (sender) XCloseDisplay(sender);
        glutKeyboardFunc(nullptr);
        glutKeyboardUpFunc(nullptr);
        glutSpecialFunc(nullptr);
        glutSpecialUpFunc(nullptr);
        GLTest::TearDown();
    }
    // Sends the events to the test window and lets GLUT run its callbacks.
    void send(const std::vector<XKey>& keys) {
        Window window = glXGetCurrentDrawable();
        for (const XKey& k : keys) {
            XKeyEvent e = {};
            e.type = k.press ? KeyPress : KeyRelease;
            e.display = sender;
            e.window = window;
            e.root = DefaultRootWindow(sender);
            e.time = CurrentTime;
            e.same_screen = True;
            e.keycode = XKeysymToKeycode(sender, k.keysym);
            e.state = k.state;
            XSendEvent(sender, window, False, 0, (XEvent*)&e);
        }
        XSync(sender, False);
        XSync(glXGetCurrentDisplay(), False);
        for (int i = 0; i < 5; i++) capture([] { glutMainLoopEvent(); });
    }
};

// ## keys_x-1: the real modifiers of the event, not GLUT's mask, set the flags;
// Shift+Tab reaches the press bank as Tab with Shift
TEST_F(KeysX, RealModifiers) {
    if (!sender) GTEST_SKIP() << "no X display";
    static const struct {
        const char* what;
        std::vector<XKey> keys;
        int32_t index;     // the key index whose press binding must run (-1: none)
        int32_t shift, alt;
    } kCases[] = {
        {"Caps Lock on, 2", {{XK_2, true, LockMask}}, 19, 0, 0},
        {"Caps Lock key, then 3", {{XK_Caps_Lock, true, 0}, {XK_3, true, LockMask}}, 20, 0, 0},
        {"Num Lock on, 1", {{XK_1, true, Mod2Mask}}, 18, 0, 0},
        {"Shift+Tab", {{XK_Tab, true, ShiftMask}}, 48, 1, 0},
        {"Shift+Tab, Caps Lock on", {{XK_Tab, true, ShiftMask | LockMask}}, 48, 1, 0},
        {"Shift+Ctrl+Tab", {{XK_Tab, true, ShiftMask | ControlMask}}, 48, 0, 0},
        {"Shift+1 and Caps Lock", {{XK_1, true, ShiftMask | LockMask}}, 18, 1, 0},
        {"Alt+1", {{XK_1, true, Mod1Mask}}, 18, 0, 1},
        {"Shift+1, 1 released, then Shift", {{XK_Shift_L, true, 0}, {XK_1, true, ShiftMask},
                                             {XK_1, false, ShiftMask}, {XK_Shift_L, false, ShiftMask}},
         18, 0, 0},
    };
    for (const auto& c : kCases) {
        for (auto& bank : data->key_commands)
            for (int32_t& code : bank) code = 0;
        if (c.index >= 0) data->key_commands[1][c.index] = kNPcmdBackground;
        data->background_white = 0;
        data->shift_down = data->alt_down = -1;
        send(c.keys);
        EXPECT_EQ(data->background_white, c.index >= 0 ? 1 : 0) << c.what;
        EXPECT_EQ(data->shift_down, c.shift) << c.what;
        EXPECT_EQ(data->alt_down, c.alt) << c.what;
    }
}

}  // namespace
