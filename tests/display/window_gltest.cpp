// SPDX-License-Identifier: MIT
#include <algorithm>
#include <GL/freeglut.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "commands/command.h"
#include "display/window.h"
#include "render/glyph.h"
#include "render/view.h"

namespace fs = std::filesystem;

using WindowGLTest = GLTest;

static NPcamera* cameraRecord(NPdata* data) {
    return static_cast<NPcamera*>(data->root_nodes[1]->data);
}

// ## window-2: a reshape stores the size, keeps the aspect at width / height, and
//    leaves it alone for a height of 0
TEST_F(WindowGLTest, ReshapeKeepsTheAspect) {
    std::string out = capture([&] { npReshape(400, 200); });
    EXPECT_EQ(out, "GL Resize: 400x200\n") << "window-2.1";
    EXPECT_FLOAT_EQ(cameraRecord(data)->aspect_ratio, 2.0f) << "window-2.1";
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    const float f = 1.0f / std::tan(17.5f / kNPradToDeg);  // fov 35
    EXPECT_NEAR(p[5], f, 1e-4f) << "window-2.2";
    EXPECT_NEAR(p[0], f / 2.0f, 1e-4f) << "window-2.2";

    out = capture([&] { npReshape(300, 0); });
    EXPECT_EQ(out, "GL Resize: 300x0\n") << "window-2.3";
    EXPECT_FLOAT_EQ(cameraRecord(data)->aspect_ratio, 2.0f) << "window-2.3";
    EXPECT_EQ(data->window_width, 300) << "window-2.3";
    EXPECT_EQ(data->window_height, 0) << "window-2.3";
    npReshape(kNPtestGLSize, kNPtestGLSize);
}

// ## window-3: stereo set but no left/right buffers in the context: one pass into
//    GL_BACK, no GL error; the view looks from the camera along its direction
TEST_F(WindowGLTest, StereoWithoutBufferPairDrawsOnce) {
    capture([&] { npReshape(kNPtestGLSize, kNPtestGLSize); });
    data->stereo = 1;
    data->display.gl_stereo_buffers = 0;
    data->background_color = {1.0f, 1.0f, 1.0f, 1.0f};
    NPnode* cam = data->selected_camera;
    cam->translate = {0.0f, 0.0f, 100.0f};
    cam->rotate = {0.0f, 0.0f, 0.0f};  // tilt 0: straight down
    cam->rotate_rate = {0.0f, 0.0f, 0.0f};
    cam->translate_rate = {0.0f, 0.0f, 0.0f};
    cam->proximity.x = 0.0f;

    while (glGetError() != GL_NO_ERROR) {}
    capture([&] { npSetView(data); });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "window-3.1";
    GLint buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &buffer);
    EXPECT_EQ(buffer, GL_BACK) << "window-3.1";
    EXPECT_EQ(npTestReadPixel(3, 3).r, 255) << "window-3.2 the pass was drawn";

    int x = 0, y = 0;
    ASSERT_TRUE(npTestProject({0.0f, 0.0f, 0.0f}, &x, &y)) << "window-3.3";
    EXPECT_NEAR(x, kNPtestGLSize / 2, 1) << "window-3.3 the point below is centred";
    EXPECT_NEAR(y, kNPtestGLSize / 2, 1) << "window-3.3";

    // The stereo path's view: the same look-at with the eye at 1/100.
    capture([&] { npSetViewScaled(data); });
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The world point (0, 0, 1) is the eye: it maps to the eye-space origin.
    EXPECT_NEAR(m[8] + m[12], 0.0f, 1e-4f) << "window-3.4";
    EXPECT_NEAR(m[9] + m[13], 0.0f, 1e-4f) << "window-3.4";
    EXPECT_NEAR(m[10] + m[14], 0.0f, 1e-4f) << "window-3.4";
    EXPECT_NEAR(m[14], -1.0f, 1e-4f) << "window-3.4 looking down at the origin 1 below";
}

// ## window-4: the stereo pair is asked for only when the display offers it, so a
//    window can always be created; the context then reports what it has
TEST_F(WindowGLTest, DisplayModeAsksForStereoOnlyWhenPossible) {
    EXPECT_FALSE(npWindowDisplayMode(0)) << "window-4.1";
    const bool pair = npWindowDisplayMode(1);
    const int window = glutCreateWindow("vexa mode test");  // ends the process if impossible
    ASSERT_GT(window, 0) << "window-4.2";
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    EXPECT_EQ(stereo == GL_TRUE, pair) << "window-4.2";
    npTestGLDestroyWindow(window);
}

// ## window-5: creation on a display without game mode: the game-mode attempts, the
//    full-screen window, the console lines; the toggle leaves and re-enters
TEST_F(WindowGLTest, CreateAndToggleWithoutGameMode) {
    for (const char* mode : {"1920x1080:32@121", "1920x1080:32@120", "1920x1080:32@119",
                             "1920x1080:32@60"}) {
        glutGameModeString(mode);
        if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE))
            GTEST_SKIP() << "this display offers game mode " << mode << "; not switching it";
    }
    const fs::path old_cwd = fs::current_path();
    char tmpl[] = "/tmp/vexa-window-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::current_path(tmpl);  // no vexamaps/ here: a known texture line

    const std::string none = "\nSearching For Textures\nCould Not Find Textures\n\n";
    std::string out = capture([&] { npWindowCreate(data); });
    EXPECT_EQ(out, "Attempting Game Mode, please ignore GLUT warnings\n" + none +
                       "FullScreen Window\n\nSystem Ready...\n\n") << "window-5.1";
    EXPECT_EQ(data->full_screen, 1) << "window-5.1";
    EXPECT_EQ(data->stereo, 1) << "window-5.1 stays set without game mode";
    EXPECT_GT(data->window_id, 0) << "window-5.1";
    GLboolean pair = GL_FALSE;
    glGetBooleanv(GL_STEREO, &pair);
    EXPECT_EQ(data->display.gl_stereo_buffers, pair ? 1 : 0) << "window-5.2";
    EXPECT_EQ(glutGetWindow(), data->window_id) << "window-5.2";

    // The window keeps its GL context: its lists and textures are kept, not made again.
    const std::string kept = "\nTextures kept: 0 in this GL context\n\n";
    out = capture([&] { npFullScreenToggle(); });
    EXPECT_EQ(out, kept + "Exit FullScreen\n") << "window-5.3";
    EXPECT_EQ(data->full_screen, 0) << "window-5.3";
    for (int i = 0; i < 50 && glutGet(GLUT_WINDOW_WIDTH) != 640; i++)
        capture([] { glutMainLoopEvent(); });
    EXPECT_EQ(glutGet(GLUT_WINDOW_WIDTH), 640) << "window-5.4";
    EXPECT_EQ(glutGet(GLUT_WINDOW_HEIGHT), 480) << "window-5.4";

    out = capture([&] { npFullScreenToggle(); });
    EXPECT_EQ(out, "Attempting Game Mode, please ignore GLUT warnings\n" + kept +
                       "FullScreen Window\n") << "window-5.5";
    EXPECT_EQ(data->full_screen, 1) << "window-5.5";

    fs::current_path(old_cwd);
    fs::remove_all(tmpl);
    npTestGLDestroyWindow(data->window_id);
}

// Resident memory of this process in bytes.
static long long residentBytes() {
    long long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
    fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// ## window-6: full-screen changes that keep the window keep its lists and textures:
//    200 changes make no new ones, and resident memory stays flat
TEST_F(WindowGLTest, TogglesKeepListsAndTextures) {
    glutGameModeString("1920x1080:32@60");
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE)) GTEST_SKIP() << "this display offers game mode";
    const fs::path old_cwd = fs::current_path();
    char tmpl[] = "/tmp/vexa-window-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::current_path(tmpl);
    fs::create_directory("vexamaps");
    const fs::path maps = fs::path(VEXA_TEST_DATA) / ".." / ".." / "assets" / "vexamaps";
    for (auto& e : fs::directory_iterator(maps)) fs::copy_file(e.path(), fs::path("vexamaps") / e.path().filename());

    capture([&] { npWindowCreate(data); });
    const int32_t count = data->texture_count, lists = npGlyphListBase();
    // The lists of every level of detail, and the first name after the last of them.
    int32_t bases[kNPglyphListLevels];
    npGlyphListBasesGet(bases);
    int32_t after = 0;
    for (int32_t base : bases) after = std::max(after, base + kNPgeoCount);
    ASSERT_EQ(count, 8) << "window-6.1";
    ASSERT_EQ(data->render.texture_map_count, 8) << "window-6.1";
    for (int i = 0; i < 2; i++) capture([&] { npFullScreenToggle(); });
    const long long first = residentBytes();
    for (int i = 0; i < 200; i++) capture([&] { npFullScreenToggle(); });
    const long long last = residentBytes();
    EXPECT_EQ(data->texture_count, count) << "window-6.2 no new texture names";
    EXPECT_FALSE(glIsTexture((GLuint)count + 1)) << "window-6.2";
    EXPECT_EQ(npGlyphListBase(), lists) << "window-6.2 the same lists";
    int32_t now[kNPglyphListLevels];
    npGlyphListBasesGet(now);
    for (int level = 0; level < kNPglyphListLevels; level++)
        EXPECT_EQ(now[level], bases[level]) << "window-6.2 the same lists of level " << level;
    EXPECT_FALSE(glIsList((GLuint)after)) << "window-6.2 no second block";
    EXPECT_LT(last - first, 5LL << 20) << "window-6.3 resident " << first << " then " << last;
    printf("resident memory: %lld KiB after 2 changes, %lld KiB after 202\n", first >> 10, last >> 10);

    // The texture command steps through the maps of the context only.
    data->selected_node = data->root_nodes[data->root_count - 1];
    data->selected_node->texture_id = count;
    capture([&] { npCommand(kNPcmdTexture, data); });
    EXPECT_EQ(data->selected_node->texture_id, 0) << "window-6.4";

    fs::current_path(old_cwd);
    fs::remove_all(tmpl);
    npTestGLDestroyWindow(data->window_id);
}
