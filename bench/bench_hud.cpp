// SPDX-License-Identifier: MIT
// Interface layer benchmark: what the layer adds to a frame in each of its
// states (status and six messages; plus the box about a node; help open;
// status, messages and every registered panel open), on a scene of 1,000 pins at 1920 x 1080,
// beside the frame without it, and what it costs hidden (F2); and the cost of
// one look under the pointer (at most a few a second). The layer is timed by
// itself after the finished scene: its calls, and with glFinish the rasterising
// it causes, which a software renderer does on the CPU too, as wall time and
// as the process's CPU time (every thread of the renderer counted). Also
// counts the allocations of the layer's frames once its text is laid out.
// Needs an X display (Xvfb will do).
//   vexa_bench_hud [--rounds N]
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "bench_scene.h"
#include "bench_support.h"
#include "core/console.h"
#include "display/hud.h"
#include "display/window.h"
#include "platform/platform.h"
#include "render/glyph.h"
#include "ui/panels.h"
#include "ui/ui.h"

#include <time.h>

static constexpr int kWidth = 1920, kHeight = 1080;
static constexpr int kFramesPerSample = 60;
static int s_rounds = 5;

// The CPU time of the whole process, the renderer's threads included.
static double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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

enum State { kBare, kStatus, kHover, kHelp, kPanels, kStateCount };

static void setState(NPdata* data, State state) {
    NPhud* hud = data->display.hud;
    hud->visible = state != kBare;
    hud->help = state == kHelp;
    hud->help_dirty = 1;
    // Every panel the program registered, open and shown, or none.
    NPui* ui = data->ui;
    ui->shown = state == kPanels;
    for (int32_t i = 0; i < ui->panel_count; i++)
        if (!(ui->panels[i].flags & kNPuiPanelOverlay)) ui->panels[i].open = state == kPanels;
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
    npPanelsInstall(data);   // the program's panels, as start-up registers them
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
    data->display.hud->fps = 60.0f;
    data->display.hud->draw_ms = 2.0f;

    // Frames with and without the layer taking turns, each finished (glFinish:
    // a software renderer rasterises on the CPU too); the layer's cost is the
    // difference of their means, so drift of the machine falls on both alike.
    // Its calls alone are timed as well.
    double submit[kStateCount] = {}, frame[kStateCount] = {}, cpu[kStateCount] = {}, bare_frame = 0.0;
    std::vector<std::function<double()>> variants;
    for (int s = kBare; s < kStateCount; s++) {
        variants.push_back([&, s]() {
            setState(data, static_cast<State>(s));
            npHudPrepareGL(data);  // the font textures, as the first frame makes them
            npDrawView(data);
            npHudDraw(data, now);  // lays out what the state change asks for
            glFinish();
            double calls = 0.0, with = 0.0, without = 0.0, cpu_with = 0.0, cpu_without = 0.0;
            for (int f = 0; f < kFramesPerSample; f++) {
                double t0 = benchNow(), u0 = cpuNow();
                npDrawView(data);
                glFinish();
                without += benchNow() - t0;
                cpu_without += cpuNow() - u0;
                t0 = benchNow();
                u0 = cpuNow();
                npDrawView(data);
                const double c0 = benchNow();
                npHudDraw(data, now);
                calls += benchNow() - c0;
                glFinish();
                with += benchNow() - t0;
                cpu_with += cpuNow() - u0;
            }
            submit[s] = calls / kFramesPerSample;
            frame[s] = with / kFramesPerSample;
            cpu[s] = (cpu_with - cpu_without) / kFramesPerSample;
            bare_frame = without / kFramesPerSample;
            return (with - without) / kFramesPerSample;
        });
    }
    std::vector<double> lo;
    const std::vector<double> m = benchMedians(variants, s_rounds, &lo);

    int32_t panels = 0;
    for (int32_t i = 0; i < data->ui->panel_count; i++) panels += !(data->ui->panels[i].flags & kNPuiPanelOverlay);

    // One look under the pointer, as a resting pointer causes it.
    setState(data, kStatus);
    const double l0 = benchNow();
    for (int i = 0; i < kFramesPerSample; i++) {
        data->display.hud->hover_look_us = 0;
        data->display.hud->pointer_in = 1;
        data->display.hud->pointer_x = kWidth / 2;
        data->display.hud->pointer_y = kHeight / 2;
        data->display.hud->pointer_moved_us = 0;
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

    printf("\n== interface layer: %d pins at %d x %d, %d frames per sample, %d rounds, median\n",
           pins, kWidth, kHeight, kFramesPerSample, s_rounds);
    static const char* const kNames[kStateCount] = {
        "layer hidden (F2)", "status and six messages", "status, messages, box about a node",
        "status and help", "status, messages and every panel"};
    printf("  frame without the layer: %.3f ms (last round's mean); panels registered: %d\n",
           bare_frame * 1e3, panels);
    for (int s = kBare; s < kStateCount; s++)
        benchLine(kNames[s], m[s], lo[s],
                  benchFormat("calls %.3f ms; CPU %.3f ms; frame with it %.3f ms", submit[s] * 1e3,
                              cpu[s] * 1e3, frame[s] * 1e3));
    benchLine("one look under the pointer (<= 3.3 a second)", look, "");
    printf("  allocations in %d frames of the layer with help open: %lld (GL's and ImGui's; ours: none)\n",
           kFramesPerSample, (long long)allocs);
    for (int s = kBare; s < kStateCount; s++) {
        const double limit = s == kPanels ? 1.5e-3 : s == kBare ? 0.02e-3 : 1e-3;
        // Wall time with glFinish: the process's CPU time also counts the
        // renderer's and the pool's threads waiting awake, which the layer
        // only lengthens.
        const double cost = s == kBare ? submit[s] : m[s];
        benchSummary(benchFormat("interface layer, %s", kNames[s]),
                     benchFormat("%.3f ms", cost * 1e3), benchFormat("%.3f ms frame", bare_frame * 1e3),
                     benchFormat("%.3f", cost / bare_frame), benchFormat("<= %g ms", limit * 1e3),
                     cost <= limit ? "met" : "MISSED");
    }
    benchFreeContext(data);
    return 0;
}
