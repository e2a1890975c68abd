// SPDX-License-Identifier: MIT
// The on-screen layer on a hidden window: where its text lands, that clicks go
// through it to the scene, that help lists every key at every size, that the box
// under the pointer names the right node without touching the scene, and that
// F2 leaves the bare scene.
#include "support/gl_window.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/keys.h"
#include "display/pick_frame.h"
#include "commands/command.h"
#include "core/node_store.h"
#include "display/hud.h"
#include "ui/ui.h"
#include "display/window.h"
#include "input/app_keys.h"
#include "input/help_tables.h"
#include "input/keyboard.h"
#include "commands/mouse_motion.h"
#include "input/mouse_glut.h"
#include "platform/platform.h"
#include "render/pick.h"

namespace {

struct Point { int x, y; };  // window pixel, y from the bottom (GL row)

class HudGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        npMouseHistoryReset(data);
        capture([&] { npReshape(kNPtestGLSize, kNPtestGLSize); });
        ASSERT_TRUE(npHudInit(data));
        npConsoleRingReset();
        npHudPrepareGL(data);  // the font textures, as the first frame makes them
    }
    void still() {
        if (data->selected_camera) data->selected_camera->proximity.x = 0.0f;
        data->orbit_gliding = 0;
        data->mouse_mode = 0;
    }
    // The scene alone, or with the layer over it (the frame is not advanced by
    // the layer, so both draw the same scene).
    std::vector<NPubyteRGBA> frame(bool layer) {
        still();
        capture([&] { npDrawView(data); });
        if (layer) npHudDraw(data, npPlatformNowUs());
        return npTestReadFrame();
    }
    static const NPubyteRGBA& at(const std::vector<NPubyteRGBA>& f, int x, int y) {
        return f[static_cast<size_t>(y) * kNPtestGLSize + x];
    }
    static bool same(const NPubyteRGBA& a, const NPubyteRGBA& b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    }
    static size_t differing(const std::vector<NPubyteRGBA>& a, const std::vector<NPubyteRGBA>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) n += !same(a[i], b[i]);
        return n;
    }
    NPnode* newRoot() {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(nullptr, data, kNPnodePin); });
        return n;
    }
    // A pin root with its ball in the middle of the view, and that pixel.
    Point pinInView(NPnode* root) {
        capture([&] { npSetView(data); });
        const NPnode* cam = data->selected_camera;
        NPfloatXYZ d = {cam->rotate_vec.x, cam->rotate_vec.y, cam->rotate_vec.z};
        const float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        root->translate = {cam->translate.x + 40.0f * d.x / len, cam->translate.y + 40.0f * d.y / len,
                           cam->translate.z + 40.0f * d.z / len - 5.0f * root->scale.z};
        still();
        capture([&] { npSetView(data); });
        GLdouble mv[16], pr[16], x, y, z;
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        gluProject(root->translate.x, root->translate.y, root->translate.z + 5.0f * root->scale.z, mv,
                   pr, vp, &x, &y, &z);
        return Point{static_cast<int>(x), static_cast<int>(y)};
    }
    // The text of the help's runs in order, every page, one blank between runs.
    std::string helpText(int width, int height, int* pages, bool* inside) {
        glViewport(0, 0, width, height);
        NPhud* hud = data->display.hud;
        hud->help = 0;
        npHudToggleHelp(data);
        std::string all;
        *inside = true;
        for (int page = 0; page < 16 && hud->help; page++) {
            npHudDraw(data, npPlatformNowUs());
            *pages = hud->help_pages;
            const auto& block = hud->help_block;
            for (int32_t i = 0; i < block.run_count; i++) {
                const NPhudRun& run = block.runs[i];
                const char* text = block.text + run.start;
                const ImFont* font = npHudFont(data, run.font);
                const float w = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text).x;
                if (run.x < 0 || run.y < 0 || run.x + w > width || run.y + font->FontSize > height)
                    *inside = false;
                all += text;
                all += ' ';
            }
            npHudToggleHelp(data);
        }
        glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
        return all;
    }
};

// ## hudgl-1: the status box sits along the bottom, messages above it, warnings
// in yellow; the rest of the scene is untouched
TEST_F(HudGLTest, TextWhereExpected) {
    capture([&] { npPrintf("err 4288 - cannot open file \n"); });
    const std::vector<NPubyteRGBA> bare = frame(false);
    const std::vector<NPubyteRGBA> shown = frame(true);
    const NPhud* hud = data->display.hud;
    ASSERT_EQ(hud->status.box_count, 1);
    const NPhudBox& status = hud->status.boxes[0];
    EXPECT_EQ(status.y, 0);
    EXPECT_EQ(status.w, kNPtestGLSize);
    ASSERT_EQ(hud->messages.box_count, 1);
    const NPhudBox& message = hud->messages.boxes[0];
    EXPECT_GT(message.y, status.y + status.h - 1) << "the message is above the status box";

    int bright_status = 0, yellow = 0, changed_elsewhere = 0;
    for (int y = 0; y < kNPtestGLSize; y++)
        for (int x = 0; x < kNPtestGLSize; x++) {
            const NPubyteRGBA& c = at(shown, x, y);
            const bool in_status = y < status.h;
            const bool in_message = x >= message.x && x < message.x + message.w && y >= message.y &&
                                    y < message.y + message.h;
            if (in_status && c.r > 200 && c.g > 200 && c.b > 200) bright_status++;
            if (in_message && c.r > 200 && c.g > 150 && c.b < 90) yellow++;
            if (!in_status && !in_message && !same(c, at(bare, x, y))) changed_elsewhere++;
        }
    EXPECT_GT(bright_status, 60) << "white status text";
    EXPECT_GT(yellow, 20) << "the error line in the warning colour";
    EXPECT_EQ(changed_elsewhere, 0);
}

// ## hudgl-2: the layer is not in the pick frame: a click where help covers a
// pin picks the pin
TEST_F(HudGLTest, ClickThroughLayerPicksNode) {
    NPnode* pin = newRoot();
    ASSERT_NE(pin, nullptr);
    const Point p = pinInView(pin);
    npHudToggleHelp(data);
    const std::vector<NPubyteRGBA> bare = frame(false);
    const std::vector<NPubyteRGBA> shown = frame(true);
    const NPhudBox& panel = data->display.hud->help_block.boxes[0];
    ASSERT_TRUE(p.x > panel.x && p.x < panel.x + panel.w && p.y > panel.y && p.y < panel.y + panel.h)
        << "the pin lies behind the help panel";
    EXPECT_FALSE(same(at(shown, p.x, p.y), at(bare, p.x, p.y))) << "the panel darkens it";

    capture([&] { npCommand(kNPcmdSelectNone, data); });
    still();
    const int gx = p.x, gy = data->window_height - 1 - p.y;
    int32_t picked = -1;
    capture([&] {
        npMouseButtonEvent(data, kNPmouseLeft, kNPmouseDown, gx, gy, npPickFrame);
        picked = data->pick_id;
        npMouseButtonEvent(data, kNPmouseLeft, kNPmouseUp, gx, gy, npPickFrame);
    });
    EXPECT_EQ(picked, pin->id);
    EXPECT_EQ(data->selected_node, pin);
}

// ## hudgl-3: help lists every bound key with what it does, the extra keys and
// the mouse table, inside the window: one page from 1024 x 768 up, two at most
// at 640 x 480
TEST_F(HudGLTest, HelpListsEveryKey) {
    NPkeyTableRow rows[kNPkeyMax];
    const int32_t count = npKeyTableRows(data, rows);
    ASSERT_GT(count, 50);
    int32_t extra_count = 0;
    const NPappKeyRow* extra = npAppKeyRows(&extra_count);
    int32_t mouse_count = 0;
    const NPmouseTableRow* mouse = npMouseTableRows(&mouse_count);

    static const struct { int w, h, max_pages; } kSizes[] = {{640, 480, 2}, {1024, 768, 1}, {3840, 2160, 1}};
    for (const auto& size : kSizes) {
        int pages = 0;
        bool inside = false;
        const std::string text = helpText(size.w, size.h, &pages, &inside);
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
        EXPECT_TRUE(inside) << where;
        EXPECT_GE(pages, 1) << where;
        EXPECT_LE(pages, size.max_pages) << where;
        for (int32_t i = 0; i < count; i++) {
            ASSERT_NE(rows[i].what, nullptr) << rows[i].label;
            EXPECT_NE(text.find(std::string(rows[i].label) + " " + rows[i].what + " "), std::string::npos)
                << where << ": " << rows[i].label;
        }
        for (int32_t i = 0; i < extra_count; i++)
            EXPECT_NE(text.find(std::string(extra[i].label) + " " + extra[i].what + " "), std::string::npos)
                << where << ": " << extra[i].label;
        for (int32_t i = 0; i < mouse_count; i++) {
            EXPECT_NE(text.find(std::string(mouse[i].action) + " on a node: " + mouse[i].over_node + " "),
                      std::string::npos) << where << ": " << mouse[i].action;
            EXPECT_NE(text.find(std::string("on empty space: ") + mouse[i].over_empty + " "),
                      std::string::npos) << where << ": " << mouse[i].action;
        }
    }
}

// ## hudgl-4: after a rest the box names the node under the pointer; the look
// moves nothing, selects nothing, keeps a one-pass mode and gives back the GL
// state; a look over empty space finds nothing
TEST_F(HudGLTest, HoverShowsNodeUnderPointer) {
    NPnode* pin = newRoot();
    ASSERT_NE(pin, nullptr);
    const Point p = pinInView(pin);
    pin->translate_rate = {1.0f, 0.0f, 0.0f};  // a frame driver run would move it
    data->frame_limit = 100;
    data->normalize_mode = 1;
    NPnode* const selected = data->selected_node;
    const NPfloatXYZ where = pin->translate, camera = data->selected_camera->translate;
    const int32_t frame_counter = data->frame_counter;
    GLfloat modelview[16], projection[16], after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);

    const int64_t t0 = 5000000;
    npHudPointer(data, p.x, kNPtestGLSize - 1 - p.y, t0);
    EXPECT_FALSE(npHudHoverUpdate(data, t0 + kNPhudHoverRestUs / 2));
    ASSERT_TRUE(npHudHoverUpdate(data, t0 + kNPhudHoverRestUs));
    EXPECT_EQ(data->display.hud->hover_id, pin->id);
    EXPECT_EQ(std::string(data->display.hud->hover_source).rfind("pin " + std::to_string(pin->id) + " ", 0), 0u)
        << data->display.hud->hover_source;
    EXPECT_FALSE(npHudHoverUpdate(data, t0 + kNPhudHoverRestUs + 1)) << "a few looks a second at most";

    EXPECT_EQ(data->selected_node, selected);
    EXPECT_EQ(pin->selected, 0);
    EXPECT_EQ(data->pick_id, 0);
    EXPECT_EQ(data->pick_pass, 0);
    EXPECT_EQ(data->normalize_mode, 1);
    EXPECT_EQ(data->frame_counter, frame_counter);
    EXPECT_EQ(memcmp(&pin->translate, &where, sizeof where), 0);
    EXPECT_EQ(memcmp(&data->selected_camera->translate, &camera, sizeof camera), 0);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(memcmp(after, modelview, sizeof after), 0);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(memcmp(after, projection, sizeof after), 0);

    // The box is drawn beside the pointer.
    data->normalize_mode = 2;
    const std::vector<NPubyteRGBA> bare = frame(false);
    const std::vector<NPubyteRGBA> shown = frame(true);
    ASSERT_EQ(data->display.hud->hover.box_count, 1);
    const NPhudBox& box = data->display.hud->hover.boxes[0];
    int changed = 0;
    for (int y = box.y; y < box.y + box.h; y++)
        for (int x = box.x; x < box.x + box.w; x++)
            if (x >= 0 && y >= 0 && x < kNPtestGLSize && y < kNPtestGLSize)
                changed += !same(at(shown, x, y), at(bare, x, y));
    EXPECT_GT(changed, box.w * box.h / 2);

    // Over the black sky: nothing.
    npHudPointer(data, 2, 2, t0 + 2000000);
    ASSERT_TRUE(npHudHoverUpdate(data, t0 + 2000000 + kNPhudHoverRestUs));
    EXPECT_EQ(data->display.hud->hover_id, 0);
}

// ## hudgl-5: F2 leaves exactly the bare scene, help and messages included
TEST_F(HudGLTest, LayerOffDrawsNothing) {
    capture([&] { npPrintf("a message\n"); });
    npHudToggleHelp(data);
    const std::vector<NPubyteRGBA> bare = frame(false);
    const std::vector<NPubyteRGBA> on = frame(true);
    size_t shown = 0;
    for (size_t i = 0; i < on.size(); i++) shown += !same(on[i], bare[i]);
    EXPECT_GT(shown, 1000u) << "the layer shows while on";
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F2, kNPspecialDown); });
    const std::vector<NPubyteRGBA> off = frame(true);
    size_t differ = 0;
    for (size_t i = 0; i < off.size(); i++) differ += !same(off[i], bare[i]);
    EXPECT_EQ(differ, 0u);
}

// ## hudgl-6: the layer goes into every channel whatever mask the eye left
// (anaglyph), so both eyes see it, and the mask is given back
TEST_F(HudGLTest, BothEyesUnderAnaglyphMask) {
    frame(false);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);  // the right eye's cyan
    npHudDraw(data, npPlatformNowUs());
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    EXPECT_EQ(mask[0], GL_FALSE) << "the mask is given back";
    const std::vector<NPubyteRGBA> f = npTestReadFrame();
    int white = 0;
    for (int y = 0; y < data->display.hud->status.boxes[0].h; y++)
        for (int x = 0; x < kNPtestGLSize; x++) {
            const NPubyteRGBA& c = at(f, x, y);
            white += c.r > 200 && c.g > 200 && c.b > 200;
        }
    EXPECT_GT(white, 60) << "white text: red written too";
}

// ## hudgl-7: every GL context draws the layer's text from a texture of its
// own: a second window draws the same pixels as the first, and the first,
// drawn again after the second is gone, has not lost its texture
TEST_F(HudGLTest, TextInEveryContext) {
    capture([&] { npPrintf("Quick brown fox: caf\xc3\xa9 \xd0\x96\xd1\x83\xd0\xba {[(|)]} ~!@#$%%^&*_+=-\n"); });
    const std::vector<NPubyteRGBA> first = frame(true);
    const uint32_t texture = npUiFontTexture(data);
    ASSERT_NE(texture, 0u);
    size_t text = 0;
    for (const NPubyteRGBA& c : first) text += c.r > 200 && c.g > 200 && c.b > 200;
    EXPECT_GT(text, 200u);

    const int window = npTestGLFreshWindow();
    glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    const std::vector<NPubyteRGBA> second = frame(true);
    npTestGLDestroyWindow(window);
    EXPECT_EQ(differing(first, second), 0u);

    glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    EXPECT_EQ(npUiFontTexture(data), texture) << "the first context keeps its texture";
    EXPECT_EQ(differing(first, frame(true)), 0u);
}

// ## hudgl-8: a small window pages its help: the second page shows other
// keys, drawn from its copy as drawn in full; F1 on the last page closes the
// help, leaving the frame it had before help was opened; the matrices and
// their stacks are as they were
TEST_F(HudGLTest, HelpPagesOnASmallWindow) {
    capture([&] { npReshape(640, 480); });
    const std::vector<NPubyteRGBA> closed = frame(true);
    GLint depths[2] = {0, 0};
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depths[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depths[1]);
    GLfloat projection[16], after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    npHudToggleHelp(data);
    const std::vector<NPubyteRGBA> page1 = frame(true);
    ASSERT_NE(npHudHelpCopy(data->display.hud), nullptr);
    EXPECT_TRUE(npHudHelpCopy(data->display.hud)->ready) << "the panel was copied";
    EXPECT_EQ(differing(page1, frame(true)), 0u) << "the copy shows what was drawn";
    GLint now[2] = {0, 0};
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &now[0]);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &now[1]);
    EXPECT_EQ(now[0], depths[0]);
    EXPECT_EQ(now[1], depths[1]);
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(memcmp(after, projection, sizeof after), 0);
    ASSERT_GT(data->display.hud->help_pages, 1) << "a small window pages its help";
    EXPECT_GT(differing(closed, page1), 1000u);
    npHudToggleHelp(data);
    EXPECT_EQ(data->display.hud->help_page, 1);
    const std::vector<NPubyteRGBA> page2 = frame(true);
    EXPECT_GT(differing(page1, page2), 100u) << "the second page shows";
    while (data->display.hud->help) npHudToggleHelp(data);
    EXPECT_EQ(differing(closed, frame(true)), 0u);
}

}  // namespace
