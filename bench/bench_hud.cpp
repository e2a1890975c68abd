// On-screen layer benchmark: what the layer adds to a frame in each of its
// states (status and six messages; plus the box about a node; help open), on a
// scene of 1,000 pins at 1280 x 1024, beside the frame without it; and the cost
// of one look under the pointer (at most a few a second). The layer is timed by
// itself after the finished scene: its calls, and with glFinish the rasterising
// it causes, which a software renderer does on the CPU too. Also counts the
// allocations of the layer's frames once its text is laid out (GL's own count:
// the layer makes none). Needs an X display (Xvfb will do).
//   vexa_bench_hud [--rounds N]
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_scene.h"
#include "bench_support.h"
#include "core/console.h"
#include "display/hud.h"
#include "display/window.h"
#include "platform/platform.h"
#include "render/glyph.h"

static constexpr int kWidth = 1280, kHeight = 1024;
static constexpr int kFramesPerSample = 60;
static int s_rounds = 5;

static void openWindow() {
    int argc = 1;
    static char name[] = "vexa_bench_hud";
    static char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("vexa on-screen layer benchmark");
    glutHideWindow();
    glViewport(0, 0, kWidth, kHeight);
    glDrawBuffer(GL_BACK);
    npInitGlyphLists();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, (double)kWidth / kHeight, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

enum State { kBare, kStatus, kHover, kHelp, kStateCount };

static void setState(NPdata* data, State state) {
    NPhud* hud = data->hud;
    hud->visible = state != kBare;
    hud->help = state == kHelp;
    hud->help_dirty = 1;
    if (state == kHover) {
        hud->hover_id = data->selected_node ? data->selected_node->id : 1;
        npHudHoverText(data, data->selected_node, hud->hover_source, sizeof hud->hover_source);
        hud->hover_x = kWidth / 2;
        hud->hover_y = kHeight / 2;
        hud->hover_dirty = 1;
    } else {
        hud->hover_id = 0;
    }
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) s_rounds = atoi(argv[++i]);
    if (s_rounds < 1) s_rounds = 1;
    openWindow();

    NPdata* data = benchNewContext();
    const int32_t pins = benchBuildPinScene(data, 10, 99, 7919u);
    data->stereo = 0;
    if (!npHudInit(data)) return 1;
    // Six lines to show, one a warning; `now` stays just after them so none fades.
    npConsoleCaptureBegin();
    npPrintf("New pin id: 76   branchLevel: 0\n");
    npPrintf("color index: 3   r: 255   g: 0   b: 0\n");
    npPrintf("err 4288 - cannot open file \n");
    npPrintf("geometry: 7\n");
    npPrintf("hide\n");
    npPrintf("Stereo output: anaglyph (red left, cyan right)\n");
    npConsoleCaptureEnd();
    const int64_t now = npPlatformNowUs();
    data->hud->fps = 60.0f;
    data->hud->draw_ms = 2.0f;

    // Frames with and without the layer taking turns, each finished (glFinish:
    // a software renderer rasterises on the CPU too); the layer's cost is the
    // difference of their means, so drift of the machine falls on both alike.
    // Its calls alone are timed as well.
    double submit[kStateCount] = {}, frame[kStateCount] = {}, bare_frame = 0.0;
    std::vector<std::function<double()>> variants;
    for (int s = kStatus; s < kStateCount; s++) {
        variants.push_back([&, s]() {
            setState(data, static_cast<State>(s));
            npHudPrepareGL(data);  // the font textures, as the first frame makes them
            npDrawView(data);
            npHudDraw(data, now);  // lays out what the state change asks for
            glFinish();
            double calls = 0.0, with = 0.0, without = 0.0;
            for (int f = 0; f < kFramesPerSample; f++) {
                double t0 = benchNow();
                npDrawView(data);
                glFinish();
                without += benchNow() - t0;
                t0 = benchNow();
                npDrawView(data);
                const double c0 = benchNow();
                npHudDraw(data, now);
                calls += benchNow() - c0;
                glFinish();
                with += benchNow() - t0;
            }
            submit[s] = calls / kFramesPerSample;
            frame[s] = with / kFramesPerSample;
            bare_frame = without / kFramesPerSample;
            return (with - without) / kFramesPerSample;
        });
    }
    std::vector<double> lo;
    const std::vector<double> m = benchMedians(variants, s_rounds, &lo);

    // One look under the pointer, as a resting pointer causes it.
    setState(data, kStatus);
    const double l0 = benchNow();
    for (int i = 0; i < kFramesPerSample; i++) {
        data->hud->hover_look_us = 0;
        data->hud->pointer_in = 1;
        data->hud->pointer_x = kWidth / 2;
        data->hud->pointer_y = kHeight / 2;
        data->hud->pointer_moved_us = 0;
        npHudHoverUpdate(data, now + kNPhudHoverRestUs);
    }
    glFinish();
    const double look = (benchNow() - l0) / kFramesPerSample;

    setState(data, kHelp);
    npHudDraw(data, now);
    benchAllocCountBegin();
    for (int f = 0; f < kFramesPerSample; f++) npHudDraw(data, now);
    const int64_t allocs = benchAllocCountEnd();
    glFinish();

    printf("\n== on-screen layer: %d pins at %d x %d, %d frames per sample, %d rounds, median\n",
           pins, kWidth, kHeight, kFramesPerSample, s_rounds);
    static const char* const kNames[kStateCount] = {
        "layer off (F2)", "status and six messages", "status, messages, box about a node",
        "status and help"};
    printf("  frame without the layer: %.3f ms (last round's mean)\n", bare_frame * 1e3);
    for (int s = kStatus; s < kStateCount; s++)
        benchLine(kNames[s], m[s - kStatus], lo[s - kStatus],
                  benchFormat("calls %.3f ms; frame with it %.3f ms", submit[s] * 1e3, frame[s] * 1e3));
    benchLine("one look under the pointer (<= 3.3 a second)", look, "");
    printf("  allocations in %d frames of the layer with help open: %lld (GL's own; ours: none)\n",
           kFramesPerSample, (long long)allocs);
    for (int s = kStatus; s < kStateCount; s++)
        benchSummary(benchFormat("on-screen layer, %s", kNames[s]),
                     benchFormat("%.3f ms", m[s - kStatus] * 1e3), benchFormat("%.3f ms frame", bare_frame * 1e3),
                     benchFormat("%.3f", m[s - kStatus] / bare_frame), "<= 1 ms",
                     m[s - kStatus] <= 1e-3 ? "met" : "MISSED");
    benchFreeContext(data);
    return 0;
}
