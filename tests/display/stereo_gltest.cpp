// SPDX-License-Identifier: MIT
// The stereo path in a GL window: anaglyph eyes through the colour mask, start-up
// with its console lines and logo, eye bracketing in the log, the stereo request
// and the SDK window following GLUT's.
#include <GL/freeglut.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "display/eye_scene.h"
#include "commands/command.h"
#include "core/node_store.h"
#include "display/pick_frame.h"
#include "input/mouse_glut.h"
#include "display/stereo.h"
#include "render/scene.h"
#include "sdk/ox_stereo_gl.h"
#include "support/gl_window.h"

namespace {

std::string readFile(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Writes a small 24-bit BMP (5 x 2, rows padded to 16 bytes).
void writeLogo(const std::string& path) {
    std::vector<uint8_t> b(54 + 16 * 2, 0x80);
    std::fill(b.begin(), b.begin() + 54, 0);
    auto u32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i)); };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, uint32_t(b.size()));
    u32(10, 54);
    u32(14, 40);
    u32(18, 5);
    u32(22, 2);
    b[26] = 1;
    b[28] = 24;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                std::streamsize(b.size()));
}

// The whole stereo start-up on a window of its own, in a scratch working folder
// (the log and the logo are found relative to it); everything undone at the end.
class StereoGLTest : public GLTest {
protected:
    std::string dir;
    int window = 0;
    NPstereoHolder* holder = nullptr;
    NPstereoState* state = nullptr;
    std::string startup_console;
    char previous[4096] = {};

    void SetUp() override {
        GLTest::SetUp();
        char pattern[] = "/tmp/vexa-stereo-gl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directory(dir + "/run");
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir((dir + "/run").c_str()), 0);
        window = npTestGLFreshWindow();
        glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    }

    // Runs the start-up steps as the program does, before the main loop.
    void startUp() {
        npStereoLogCreate();
        npStereoLogWrite(2, "HeadTracking startup.\n");
        holder = npStereoHolderCreate();
        npStereoSetup();
        npAppRegisterView(npStereoHandlers());
        startup_console = capture([&] {
            ASSERT_TRUE(npStereoInitialize());
            ASSERT_TRUE(npStereoCreate());
        });
        npStereoReshape(kNPtestGLSize, kNPtestGLSize);
        NPlogo* logo = npLogoInit();
        npStereoInitialView();
        holder->logo = logo;
        state = holder->stereo_state;
        glMatrixMode(GL_MODELVIEW);
    }

    void TearDown() override {
        if (holder) {
            NPlogo* logo = holder->logo;
            npStereoTeardown();
            free(logo);
        }
        npStereoLogClose();
        glutIdleFunc(nullptr);
        npTestGLDestroyWindow(window);
        if (previous[0]) {
            EXPECT_EQ(chdir(previous), 0);
        }
        std::filesystem::remove_all(dir);
        GLTest::TearDown();
    }

    std::string log() { return readFile(dir + "/run/" + kNPstereoLogName); }

    // One eye of the display callback, without the swap: drawing stays readable.
    void drawEye(int eye) {
        npStereoBeginEye(state, eye);
        state->window->getEyeBuffer()->selectEyeBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
        npDrawEyeScene(holder);
        npStereoEndEye(state);
    }

    void clearBlack() {
        state->window->getEyeBuffer()->endFrame();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace

// ## stereo-6: start-up prints the stereo figures, loads the logo, starts in mono here
TEST_F(StereoGLTest, StartUp) {
    writeLogo(dir + "/" + kNPlogoFile);  // only in the parent folder
    startUp();
    EXPECT_EQ(startup_console, "StereoLevel: 0.063000\nparallax: 0.600000\n") << "stereo-6.1";
    EXPECT_NE(log().find("[2 INFO] HeadTracking startup.\n"), std::string::npos) << "stereo-6.2";

    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, holder->logo->texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 5) << "stereo-6.3 the logo from the parent folder";
    EXPECT_EQ(height, 2) << "stereo-6.3";
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_FALSE) << "stereo-6.4 texturing left off";

    // The Xvfb visual has no left and right buffers.
    EXPECT_EQ(state->window->getEyeBuffer()->getOutputMode(), orrex::stereo::OutputMode::Mono)
        << "stereo-6.5";

    // The initial view looks at the origin from the viewer's side of the display.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_NEAR(m[14], state->window->getDisplay()->position[2], 1e-5) << "stereo-6.6";
    EXPECT_NEAR(m[12], 0.0f, 1e-6) << "stereo-6.6";
}

// F8 and F6 say when a step takes the largest disparity past the comfort limit,
// and F7 and F5 when it comes back within it; every step gives it in degrees.
TEST_F(StereoGLTest, ComfortLimitCrossings) {
    startUp();
    NPdata* data = npGetData();
    ASSERT_EQ(data->core.settings.mapping, kNPstereoComfort);
    capture([&] { npStereoApplySettings(data); });
    const std::string past = "past the 1-degree comfort limit\n";
    const std::string within = "back within the 1-degree comfort limit\n";
    static const struct { void (*step)(NPdata*, int); int direction; const char* line; int past, within; } kSteps[] = {
        {npStereoSeparationStep, 1, "Eye separation: 1.25 x", 1, 0},
        {npStereoSeparationStep, 1, "Eye separation: 1.56 x", 0, 0},   // further past: said once
        {npStereoSeparationStep, -1, "Eye separation: 1.25 x", 0, 0},
        {npStereoSeparationStep, -1, "Eye separation: 1.00 x", 0, 1},
        {npStereoSeparationStep, -1, "Eye separation: 0.80 x", 0, 0},
        {npStereoSeparationStep, 1, "Eye separation: 1.00 x", 0, 0},
        {npStereoZeroParallaxStep, 1, "Zero parallax: 1.25 x", 0, 0},  // target still in range
        {npStereoZeroParallaxStep, 1, "Zero parallax: 1.56 x", 0, 0},
        {npStereoZeroParallaxStep, 1, "Zero parallax: 1.95 x", 0, 0},
        {npStereoZeroParallaxStep, 1, "Zero parallax: 2.44 x", 1, 0},  // the target nearer than half
        {npStereoZeroParallaxStep, -1, "Zero parallax: 1.95 x", 0, 1},
    };
    for (const auto& c : kSteps) {
        const std::string out = capture([&] { c.step(data, c.direction); });
        EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
        EXPECT_NE(out.find(" degrees"), std::string::npos) << out;
        EXPECT_EQ(count(out, past), size_t(c.past)) << c.line << ": " << out;
        EXPECT_EQ(count(out, within), size_t(c.within)) << c.line << ": " << out;
    }
}

// ## stereo-7: in anaglyph output the left eye writes only red, the right only green and blue
TEST_F(StereoGLTest, AnaglyphEyes) {
    startUp();
    capture([&] { npStereoRequest(holder); });
    ASSERT_EQ(state->window->getEyeBuffer()->getOutputMode(), orrex::stereo::OutputMode::Anaglyph);
    data->background_color = {1.0f, 1.0f, 1.0f, 0.0f};
    npStereoIdle();

    static const struct { const char* tn; int eye; bool red, cyan; } kCases[] = {
        {"stereo-7.1", 0, true, false},
        {"stereo-7.2", 1, false, true},
    };
    std::vector<NPubyteRGBA> single[2];
    for (const auto& c : kCases) {
        clearBlack();
        drawEye(c.eye);
        single[c.eye] = npTestReadFrame();
        int red = 0, cyan = 0;
        for (const NPubyteRGBA& px : single[c.eye]) {
            red += px.r > 0;
            cyan += px.g > 0 || px.b > 0;
        }
        EXPECT_EQ(red > 0, c.red) << c.tn << " pixels with red: " << red;
        EXPECT_EQ(cyan > 0, c.cyan) << c.tn << " pixels with green or blue: " << cyan;
    }

    // Both eyes: red from the left image, green and blue from the right, even
    // though each eye clears the frame; the frame's end restores the mask.
    clearBlack();
    drawEye(0);
    drawEye(1);
    state->window->getEyeBuffer()->endFrame();
    const std::vector<NPubyteRGBA> both = npTestReadFrame();
    size_t wrong = 0;
    for (size_t i = 0; i < both.size(); ++i)
        wrong += both[i].r != single[0][i].r || both[i].g != single[1][i].g ||
                 both[i].b != single[1][i].b;
    EXPECT_EQ(wrong, 0u) << "stereo-7.3";
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]) << "stereo-7.4";
}

// ## stereo-8: eye bracketing is silent in normal drawing and logged when broken
TEST_F(StereoGLTest, EyeBracketing) {
    startUp();
    GLint depth = 0;
    npStereoIdle();
    npStereoDisplay();
    EXPECT_EQ(count(log(), "Mismatched stereo eye setup"), 0u) << "stereo-8.1";
    EXPECT_EQ(state->eye_configured, 0) << "stereo-8.1";

    // An eye left open before the frame: reported once, stacks stay balanced.
    npStereoBeginEye(state, 0);
    npStereoDisplay();
    EXPECT_EQ(count(log(), "[0 ERROR] Mismatched stereo eye setup: existing eye already configured\n"),
              1u) << "stereo-8.2";
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "stereo-8.2";
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "stereo-8.2";

    npStereoEndEye(state);
    EXPECT_EQ(count(log(), "[0 ERROR] Mismatched stereo eye setup: trying to clear nonexistent "
                           "eye configuration\n"), 1u) << "stereo-8.3";
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "stereo-8.3 nothing popped";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "stereo-8.4";
}

// ## stereo-9: two stereo requests between frames make one request call
TEST_F(StereoGLTest, RequestsBetweenFrames) {
    startUp();
    npStereoIdle();
    std::string out = capture([&] {
        npCommand(kNPcmdStereoRequest, data);
        npCommand(kNPcmdStereoRequest, data);
        npStereoDisplay();
    });
    EXPECT_EQ(out, "Stereo output: anaglyph (red left, cyan right)\n") << "stereo-9.1";
    out = capture([&] { npStereoIdle(); npStereoDisplay(); });
    EXPECT_EQ(out, "") << "stereo-9.2 served once";
}

// ## stereo-10: the idle callback keeps the SDK window where GLUT's window is
TEST_F(StereoGLTest, WindowFollowsGlut) {
    startUp();
    const int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
    static const struct { const char* tn; int dx, dy; } kCases[] = {
        {"stereo-10.1", 25, 0},   // moved only horizontally
        {"stereo-10.2", 0, -9},
        {"stereo-10.3", 4, 4},
    };
    for (const auto& c : kCases) {
        state->window->move(x + c.dx, y + c.dy);
        npStereoIdle();
        EXPECT_EQ(state->window->getScreenX(), x) << c.tn;
        EXPECT_EQ(state->window->getScreenY(), y) << c.tn;
    }
}

namespace {

size_t differing(const std::vector<NPubyteRGBA>& a, const std::vector<NPubyteRGBA>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b;
    return n;
}

}  // namespace

// ## stereo-11: one animation step per shown frame, in every output; the eye
// passes take none of their own
TEST_F(StereoGLTest, OneStepPerFrame) {
    startUp();
    data->frame_limit = 1000;
    for (const char* tn : {"stereo-11.1 mono", "stereo-11.2 anaglyph", "stereo-11.3 mono again"}) {
        const int32_t before = data->frame_counter;
        npStereoIdle();
        npStereoDisplay();
        EXPECT_EQ(data->frame_counter, before + 1) << tn;
        capture([&] { npStereoRequest(holder); });
    }
    const int32_t before = data->frame_counter;
    npStereoIdle();
    drawEye(0);
    drawEye(1);
    EXPECT_EQ(data->frame_counter, before) << "stereo-11.4 both eyes draw the same frame";
}

// ## stereo-12: a press draws its pick frame without leaving a trace: the frame
// after it equals the one before
TEST_F(StereoGLTest, NoBlankFrameAfterPress) {
    startUp();
    data->window_height = kNPtestGLSize;
    NPnode* pin = nullptr;
    capture([&] {
        pin = npNodeNew(nullptr, data, kNPnodePin);
        npStereoRequest(holder);   // anaglyph: both eyes, colour masks
    });
    // Look straight down at the new pin, so that it fills the middle.
    ASSERT_NE(pin, nullptr);
    NPnode* camera = data->root_nodes[1];
    data->selected_camera = camera;
    camera->translate = {pin->translate.x, pin->translate.y, pin->translate.z + 30.0f};
    camera->rotate_vec.x = 0.0f;
    camera->rotate_vec.y = 0.0f;
    camera->rotate_vec.z = -1.0f;
    data->background_color = {1.0f, 1.0f, 1.0f, 0.0f};
    // The press comes between the idle callback (which loads the camera view)
    // and the eyes' drawing, as GLUT may order them.
    auto frame = [&](bool press, int x, int y) {
        npStereoIdle();
        if (press) {
            capture([&] {
                npMouseButtonEvent(data, kNPmouseLeft, kNPmouseDown, x, y, npPickFrame);
                npMouseButtonEvent(data, kNPmouseLeft, kNPmouseUp, x, y, npPickFrame);
            });
        }
        clearBlack();
        drawEye(0);
        drawEye(1);
        state->window->getEyeBuffer()->endFrame();
        return npTestReadFrame();
    };

    static const struct { const char* tn; int x, y; } kCases[] = {
        {"stereo-12.1 in the middle", kNPtestGLSize / 2, kNPtestGLSize / 2},
        {"stereo-12.2 in a corner", 3, 3},
    };
    for (const auto& c : kCases) {
        const std::vector<NPubyteRGBA> before = frame(false, 0, 0);
        const std::vector<NPubyteRGBA> after = frame(true, c.x, c.y);

        EXPECT_EQ(differing(before, after), 0u) << c.tn;
        size_t lit = 0;
        for (const NPubyteRGBA& px : after) lit += px.r > 0 || px.g > 0 || px.b > 0;
        EXPECT_GT(lit, 100u) << c.tn << " the frame after the press is drawn";
    }
}
