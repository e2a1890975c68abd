// SPDX-License-Identifier: MIT
// Pictures and movies read back from the frame just drawn: the PNG holds exactly
// the pixels of the back buffer, the stereo pair's halves are the two eyes, the
// anaglyph picture is the anaglyph as shown, and a movie's frames are the frames.
#include <GL/freeglut.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/callbacks.h"
#include "display/eye_scene.h"
#include "commands/command.h"
#include "display/capture.h"
#include "display/hud.h"
#include "display/stereo.h"
#include "display/window.h"
#include "app/keys.h"
#include "input/keyboard.h"
#include "io/png.h"
#include "render/glyph.h"
#include "render/scene.h"
#include "sdk/ox_stereo_gl.h"
#include "support/gl_window.h"

namespace {

constexpr int kSize = kNPtestGLSize;

// The back buffer as RGB, top row first: what the PNG should hold.
std::vector<uint8_t> backBufferTopFirst(int width = kSize) {
    std::vector<uint8_t> rgb(size_t(width) * kSize * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, kSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::vector<uint8_t> top;
    for (int y = kSize - 1; y >= 0; y--)
        top.insert(top.end(), rgb.begin() + long(size_t(y) * width * 3),
                   rgb.begin() + long(size_t(y + 1) * width * 3));
    return top;
}

// One half (0 left, 1 right) of a top-first side-by-side picture.
std::vector<uint8_t> half(const std::vector<uint8_t>& pair, int which) {
    std::vector<uint8_t> out;
    const size_t row = size_t(kSize) * 3;
    for (int y = 0; y < kSize; y++) {
        auto start = pair.begin() + long(size_t(y) * row * 2 + size_t(which) * row);
        out.insert(out.end(), start, start + long(row));
    }
    return out;
}

size_t differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
    return n;
}

std::vector<uint8_t> readPng(const std::string& path, int* width, int* height) {
    std::vector<uint8_t> rgb;
    EXPECT_TRUE(npPngRead(path.c_str(), &rgb, width, height)) << path;
    return rgb;
}

// The name a "Picture saved: NAME (WxH)" line gives, or "" when there is none.
std::string savedName(const std::string& console, const char* suffix, const char* size) {
    std::smatch m;
    const std::regex line(std::string("Picture saved: (vexa-[0-9]{8}-[0-9]{6}(-[0-9]+)?") +
                          suffix + ") \\(" + size + "\\)\n");
    return std::regex_search(console, m, line) ? m[1].str() : "";
}

// A pin in front of the camera, in a scratch working folder with the capture
// installed as at start-up.
class CaptureGLTest : public GLTest {
protected:
    std::string dir;
    char previous[4096] = {};
    std::string old_config;
    bool had_config = false;

    void SetUp() override {
        GLTest::SetUp();
        char pattern[] = "/tmp/vexa-capture-gl-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Pictures go to the working directory here, whatever picture folder
        // the desktop of the machine running the tests names.
        if (const char* config = getenv("XDG_CONFIG_HOME")) old_config = config, had_config = true;
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
        unsetenv("XDG_VIDEOS_DIR");
        npCaptureInstall(data);
        capture([&] { npCommand(kNPcmdNew, data); });
        data->background_color = {0.2f, 0.3f, 0.4f, 0.0f};
        data->stereo = 0;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(35.0, 1.0, 0.1, 2000.0);
        glMatrixMode(GL_MODELVIEW);
        // One update sets the camera's direction; then everything is frozen, so
        // that frames drawn one after the other are equal.
        npSetView(data);
        for (int32_t id = 1; id < kNPnodeMax; id++)
            if (NPnode* node = data->node_by_id[id]) node->freeze = 1;
    }

    void TearDown() override {
        npCaptureFree(data);
        if (had_config) setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        if (previous[0]) {
            EXPECT_EQ(chdir(previous), 0);
        }
        std::filesystem::remove_all(dir);
        GLTest::TearDown();
    }

    // A frame of the plain path up to the swap; returns what the capture printed.
    std::string plainFrame() {
        npSetView(data);
        return capture([&] { npCaptureFrameEnd(data, kNPcaptureMono); });
    }
};

// ## capture-1: F12 saves the next frame; the PNG decodes to exactly the pixels
// read back from it, and a frame without F12 writes nothing
TEST_F(CaptureGLTest, PictureIsTheFrame) {
    EXPECT_EQ(plainFrame(), "") << "capture-1.1";
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F12, kNPspecialDown); });
    const std::string console = plainFrame();
    const std::vector<uint8_t> shown = backBufferTopFirst();
    const std::string name = savedName(console, ".png", "256x256");
    ASSERT_NE(name, "") << "capture-1.2 " << console;
    int width = 0, height = 0;
    const std::vector<uint8_t> saved = readPng(name, &width, &height);
    EXPECT_EQ(width, kSize);
    EXPECT_EQ(height, kSize);
    EXPECT_EQ(differing(saved, shown), 0u) << "capture-1.3";
    size_t background = 0;
    for (size_t i = 0; i + 2 < shown.size(); i += 3)
        background += shown[i] == 51 && shown[i + 1] == 77 && shown[i + 2] == 102;
    EXPECT_LT(background, shown.size() / 3) << "capture-1.4 the pin is in the picture";

    EXPECT_EQ(plainFrame(), "") << "capture-1.5 one picture per F12";
}

// ## capture-2: Shift+F12 records every frame until pressed again; without
// ffmpeg the frames are PNG pictures in a folder, each the frame as drawn
TEST_F(CaptureGLTest, MovieFramesWithoutFfmpeg) {
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
    capture([&] { npAppKeyEvent(data, GLUT_ACTIVE_SHIFT, GLUT_KEY_F12, kNPspecialDown); });
    EXPECT_TRUE(npCaptureRecording(data));
    std::string console;
    std::vector<uint8_t> first;
    for (int i = 0; i < 3; i++) {
        data->selected_camera->translate.x += 1.0f;  // every frame differs
        console += plainFrame();
        if (i == 0) first = backBufferTopFirst();
    }
    setenv("PATH", path.c_str(), 1);
    capture([&] { npAppKeyEvent(data, GLUT_ACTIVE_SHIFT, GLUT_KEY_F12, kNPspecialDown); });
    EXPECT_FALSE(npCaptureRecording(data));
    console += capture([&] { npCaptureFree(data); });

    // A picture of another size (here: a stereo pair) ends the recording.
    npCaptureInstall(data);
    setenv("PATH", dir.c_str(), 1);
    npCaptureMovieToggle(data);
    std::string resized = plainFrame();
    setenv("PATH", path.c_str(), 1);
    npSetView(data);
    resized += capture([&] { npCaptureFrameEnd(data, kNPcaptureQuadBuffer); });
    EXPECT_NE(resized.find("Recording stopped: the picture changed size\n"), std::string::npos)
        << "capture-2.4 " << resized;
    EXPECT_FALSE(npCaptureRecording(data));
    resized += capture([&] { npCaptureFree(data); });
    EXPECT_NE(resized.find("(1 picture of 256x256, 0 dropped)\n"), std::string::npos) << resized;

    std::smatch m;
    ASSERT_TRUE(std::regex_search(console, m,
        std::regex("ffmpeg is not on PATH: the frames go to (vexa-[0-9]{8}-[0-9]{6}-frames/) as "
                   "PNG pictures\nRecording \\1 \\(256x256, 60 frames per second; Shift\\+F12 "
                   "stops\\)\n"))) << "capture-2.1 " << console;
    const std::string folder = m[1].str();
    EXPECT_NE(console.find("Frames saved: " + folder + " (3 pictures of 256x256, 0 dropped)\n"),
              std::string::npos) << "capture-2.2 " << console;
    int width = 0, height = 0;
    EXPECT_EQ(differing(readPng(folder + "frame-000001.png", &width, &height), first), 0u)
        << "capture-2.3";
    EXPECT_TRUE(std::filesystem::exists(folder + "frame-000003.png"));
    EXPECT_FALSE(std::filesystem::exists(folder + "frame-000004.png"));
}

// A movie read back through pixel buffer objects, each frame taken at the end
// of the next one, or on the reader thread while the next frame waits to be
// drawn, holds every frame as drawn, the last one too when the recording
// stops; the same as read straight back; and the same read in B, G, R order
// (put in order on the writer's thread).
TEST_F(CaptureGLTest, MovieFramesThroughBuffersAreTheFramesDrawn) {
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    struct Case { int read_back; unsigned format; };
    const Case kCases[] = {{kNPcaptureReadBuffers, GL_RGBA}, {kNPcaptureReadDirect, GL_RGBA},
                           {kNPcaptureReadThread, GL_RGBA}, {kNPcaptureReadBuffers, GL_BGRA},
                           {kNPcaptureReadThread, GL_BGRA}};
    for (const Case& c : kCases) {
        const int read_back = c.read_back;
        SCOPED_TRACE(std::to_string(read_back) + (c.format == GL_BGRA ? " B, G, R" : " R, G, B"));
        npCaptureSetReadBack(data, read_back);
        npCaptureSetReadFormat(data, c.format);
        setenv("PATH", dir.c_str(), 1);
        std::string console = capture([&] { npCaptureMovieToggle(data); });
        std::vector<std::vector<uint8_t>> drawn;
        for (int i = 0; i < 4; i++) {
            data->selected_camera->translate.x += 1.0f;  // every frame differs
            console += plainFrame();
            drawn.push_back(backBufferTopFirst());
            if (read_back == kNPcaptureReadThread) {
                EXPECT_TRUE(npCaptureReaderRunning(data));
            }
        }
        setenv("PATH", path.c_str(), 1);
        console += capture([&] { npCaptureMovieToggle(data); });
        console += capture([&] { npCaptureFree(data); });
        npCaptureInstall(data);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(console, m, std::regex("Frames saved: (vexa-[0-9-]+-frames/) \\(4 pictures of "
                                                             "256x256, 0 dropped\\)\n")))
            << console;
        for (int i = 0; i < 4; i++) {
            int width = 0, height = 0;
            char name[32];
            snprintf(name, sizeof name, "frame-%06d.png", i + 1);
            EXPECT_EQ(differing(readPng(m[1].str() + name, &width, &height), drawn[size_t(i)]), 0u) << name;
        }
        EXPECT_NE(drawn[0], drawn[3]);
        std::filesystem::remove_all(m[1].str());
    }
}

// ## capture-5: the on-screen layer is in the picture when it is shown and absent
// when it is hidden (F2): the picture is what the window shows
TEST_F(CaptureGLTest, OnScreenLayerAsShown) {
    ASSERT_TRUE(npHudInit(data));
    npHudPrepareGL(data);
    capture([&] { npPrintf("a line for the on-screen layer\n"); });
    npSetView(data);
    const std::vector<uint8_t> scene = backBufferTopFirst();
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "capture-5.2 shown" : "capture-5.1 hidden");
        data->display.hud->visible = shown ? 1 : 0;
        npSetView(data);
        npHudFrameEnd(data);
        npCaptureShot(data);
        const std::string console = capture([&] { npCaptureFrameEnd(data, kNPcaptureMono); });
        const std::vector<uint8_t> frame = backBufferTopFirst();
        const std::string name = savedName(console, ".png", "256x256");
        ASSERT_NE(name, "") << console;
        int width = 0, height = 0;
        const std::vector<uint8_t> saved = readPng(name, &width, &height);
        EXPECT_EQ(differing(saved, frame), 0u);
        if (shown) EXPECT_GT(differing(saved, scene), 0u) << "the layer is in the picture";
        else EXPECT_EQ(differing(saved, scene), 0u) << "the scene alone";
        std::filesystem::remove(name);  // the next picture may fall in the same second
    }
}

// The stereo path started as the program does it, in anaglyph output.
class StereoCaptureGLTest : public CaptureGLTest {
protected:
    int window = 0;
    NPstereoHolder* holder = nullptr;
    NPstereoState* state = nullptr;

    void SetUp() override {
        CaptureGLTest::SetUp();
        window = npTestGLFreshWindow();
        npInitGlyphLists();
        holder = npStereoHolderCreate();
        npStereoSetup();
        npAppRegisterView(npStereoHandlers());
        capture([&] {
            ASSERT_TRUE(npStereoInitialize());
            ASSERT_TRUE(npStereoCreate());
        });
        npStereoReshape(kSize, kSize);
        holder->logo = npLogoInit();
        state = holder->stereo_state;
        capture([&] { npStereoRequest(holder); });
        ASSERT_EQ(state->window->getEyeBuffer()->getOutputMode(),
                  orrex::stereo::OutputMode::Anaglyph);
        glMatrixMode(GL_MODELVIEW);
    }

    void TearDown() override {
        if (holder) {
            NPlogo* logo = holder->logo;
            npStereoTeardown();
            free(logo);
        }
        glutIdleFunc(nullptr);
        npTestGLDestroyWindow(window);
        CaptureGLTest::TearDown();
    }

    // Both eyes as the display callback draws them, without capture or swap.
    std::vector<uint8_t> anaglyphFrame() {
        npStereoIdle();
        for (int eye = 0; eye < 2; eye++) {
            npStereoBeginEye(state, eye);
            state->window->getEyeBuffer()->selectEyeBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
            npDrawEyeScene(holder);
            npStereoEndEye(state);
        }
        state->window->getEyeBuffer()->endFrame();
        return backBufferTopFirst();
    }

    // One eye in full colour.
    std::vector<uint8_t> eyeFrame(int eye) {
        npStereoIdle();
        npStereoBeginEye(state, eye);
        glDrawBuffer(GL_BACK);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        npDrawEyeScene(holder);
        npStereoEndEye(state);
        return backBufferTopFirst();
    }
};

// ## capture-3: in anaglyph output F12 saves the anaglyph as shown and the
// side-by-side pair, left eye on the left, each half the eye in full colour
TEST_F(StereoCaptureGLTest, AnaglyphAndPair) {
    const std::vector<uint8_t> shown = anaglyphFrame();
    const std::vector<uint8_t> left = eyeFrame(0), right = eyeFrame(1);
    EXPECT_GT(differing(left, right), 100u) << "the eyes see differently";

    npCaptureShot(data);
    npStereoIdle();
    const std::string console = capture([&] { npStereoDisplay(); });
    const std::string view = savedName(console, ".png", "256x256");
    const std::string pair = savedName(console, "-sbs.png", "512x256");
    ASSERT_NE(view, "") << "capture-3.1 " << console;
    ASSERT_NE(pair, "") << "capture-3.1 " << console;
    EXPECT_EQ(pair.substr(0, pair.size() - 8), view.substr(0, view.size() - 4)) << "one stem";
    int width = 0, height = 0;
    EXPECT_EQ(differing(readPng(view, &width, &height), shown), 0u) << "capture-3.2";
    const std::vector<uint8_t> sbs = readPng(pair, &width, &height);
    EXPECT_EQ(width, 2 * kSize);
    EXPECT_EQ(differing(half(sbs, 0), left), 0u) << "capture-3.3 left eye on the left";
    EXPECT_EQ(differing(half(sbs, 1), right), 0u) << "capture-3.4";

    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]) << "capture-3.5 the mask restored";
}

}  // namespace
