// SPDX-License-Identifier: MIT
// Frame benchmark: the cost of one frame (the frame driver's update and one draw
// submission, as the plain display path does it, then glFinish for the
// rasterising) for scenes of 1,000, 10,000, 100,000 and 262,000 pins seen whole
// from above (the 100,000 also with half the cores kept busy by spinning
// processes the benchmark starts, as on a shared machine), beside the same frame drawn in full (no culling, every glyph at full
// detail: the drawing as it was) and the floor of issuing the full frame's
// display-list calls with no scene logic. Also: 10,000 pins of mixed geometries
// and textures, the same with half of them behind the camera, and the cost of a
// press (the pick frame) beside a frame. Checks that the update allocates nothing.
// Needs an X display (Xvfb with Mesa llvmpipe will do).
//   vexa_bench_frame [--rounds N] [--only K] [--shots PREFIX] [--profile N]
//   vexa_bench_frame --memory SECONDS [--pins 100000|262000] [--trace]
//   vexa_bench_frame --rest SECONDS
// --memory: resident memory over a long run instead: 100,000 and then 262,000
// pins drawn for SECONDS each while the camera moves, the output modes taking
// turns (the CPU rasteriser, GL alone, two eyes side by side, a press now and
// then); resident memory once every view and mode has been drawn (16 s)
// against that at the end of the last whole cycle. --pins: one of the two
// scenes alone; --trace: a line a second of where the memory is.
// --rest: the CPU our threads use at rest: the empty scene drawn at the
// program's pace (a frame every 16 ms, swapped) for SECONDS, each thread's time
// on a core as the kernel counts it, ours (the main thread, the worker pool)
// apart from GL's own.
// The floor is recorded from a real frame: glCallList is wrapped here, and while
// recording each call keeps its list, modelview matrix and current colour.
#include <GL/freeglut.h>
#include <dirent.h>
#include <malloc.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "display/frame.h"
#include "commands/select.h"
#include "display/pick_frame.h"
#include "bench_scene.h"
#include "bench_support.h"
#include "display/window.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "render/glyph.h"
#include "render/glyph_batch.h"
#include "render/scene.h"
#include "render/soft_raster.h"
#include "core/console.h"

//------------------------------------------------------------------------------
// Recording of display-list calls
//------------------------------------------------------------------------------

namespace {
struct ListCall {
    GLfloat matrix[16];
    GLfloat color[4];
    GLuint list;
};

using CallListFn = void (*)(GLuint);
CallListFn s_real_call_list = nullptr;
bool s_recording = false;
std::vector<ListCall> s_calls;
}  // namespace

// Every glCallList of the program (and of the floor) comes through here.
extern "C" void glCallList(GLuint list) {
    if (s_recording) {
        ListCall c;
        glGetFloatv(GL_MODELVIEW_MATRIX, c.matrix);
        glGetFloatv(GL_CURRENT_COLOR, c.color);
        c.list = list;
        s_calls.push_back(c);
    }
    s_real_call_list(list);
}

//------------------------------------------------------------------------------
// Constants and helpers
//------------------------------------------------------------------------------

static constexpr int kWidth = 1280, kHeight = 1024;
static constexpr int32_t kChildren = 99;
static constexpr uint32_t kSeed = 7919u;
static int s_rounds = 5;
static int s_only = -1;  // --only K: just the K-th scene (0-5), for looking at one closely
static int s_profile = 0;  // --profile N: our frame N times, nothing measured
static const char* s_shots = nullptr;  // --shots PREFIX: PREFIX-PINS-KIND-{ours,full}.ppm
static double s_memory = 0.0;  // --memory SECONDS
static bool s_memory_trace = false;  // --trace: a line a second of what the memory is
static int32_t s_memory_pins = 0;    // --pins N: the long run of one scene alone
static double s_rest = 0.0;    // --rest SECONDS

static void openWindow() {
    int argc = 1;
    static char name[] = "vexa_bench_frame";
    static char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("vexa frame benchmark");
    glutHideWindow();
    glViewport(0, 0, kWidth, kHeight);
    glDrawBuffer(GL_BACK);
    npInitGlyphLists();
    printf("shapes (triangles/lines) by geometry, full | level 1 | level 2:");
    for (int32_t g = 0; g < kNPgeoCount; g++) {
        int32_t t0, l0, t1, l1, t2, l2;
        npGlyphMeshSize(g, 0, &t0, &l0);
        npGlyphMeshSize(g, 1, &t1, &l1);
        npGlyphMeshSize(g, 2, &t2, &l2);
        printf(" %d:%d/%d|%d/%d|%d/%d", g, t0, l0, t1, l1, t2, l2);
    }
    printf("\n");
    printf("teapot by segments across a patch (triangles/lines, how far it strays in units):");
    for (int32_t sides = 1; sides <= std::max(npGlyphTeapotSides(false), npGlyphTeapotSides(true)); sides++) {
        int32_t t, l;
        npGlyphTeapotSize(sides, &t, &l);
        printf(" %d:%d/%d %.3f", sides, t, l, npGlyphTeapotError(sides));
    }
    printf("\n");
}

// The projection the plain path's reshape sets for the camera root.
static void setProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, (double)kWidth / kHeight, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

// The floor: the recorded calls with their matrices and colours, after the same
// per-frame GL state the scene pass sets.
static void drawFloor(NPdata* data) {
    npGLFrameState(data);
    npGLShading(data);
    for (const ListCall& c : s_calls) {
        glLoadMatrixf(c.matrix);
        glColor4fv(c.color);
        glCallList(c.list);
    }
}

//------------------------------------------------------------------------------
// Benchmark
//------------------------------------------------------------------------------

// Mixed geometries, and every third glyph textured with one of three maps.
static void mixScene(NPdata* data) {
    GLuint names[3];
    glGenTextures(3, names);
    for (int t = 0; t < 3; t++) {
        static GLubyte px[64 * 64 * 4];
        for (int i = 0; i < 64 * 64; i++) {
            bool on = ((i % 64) / 8 + (i / 64) / 8 + t) % 2;
            px[i * 4] = on ? 220 : 30; px[i * 4 + 1] = (GLubyte)(80 * t); px[i * 4 + 2] = on ? 40 : 200;
            px[i * 4 + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, names[t]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const int32_t textures[3] = {(int32_t)names[0], (int32_t)names[1], (int32_t)names[2]};
    benchMixScene(data, textures, 3);
}

enum SceneKind { kPlain, kMixed, kMixedHalfBehind };

// Processes that keep `count` cores busy, as other users' work on a shared
// machine does: each spins until it is killed. Ended by stopSpinners.
static std::vector<pid_t> startSpinners(int count) {
    std::vector<pid_t> pids;
    for (int i = 0; i < count; i++) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile uint64_t n = 0;
            for (;;) n = n + 1;
        }
        if (pid > 0) pids.push_back(pid);
    }
    usleep(200000);  // all of them running before the frames are timed
    return pids;
}

static void stopSpinners(const std::vector<pid_t>& pids) {
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// CPU seconds of the calling thread so far.
static double threadCpuNow() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of this process (every thread) so far.
static double processCpu() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

static void benchScene(int32_t pins, SceneKind kind) {
    NPdata* data = benchNewContext();
    int32_t made = benchBuildPinScene(data, pins / (kChildren + 1), kChildren, kSeed);
    data->stereo = 0;
    // The grid root draws lines, not lists: hidden and untextured it costs both
    // sides the same few matrix calls.
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    setProjection();
    if (kind != kPlain) mixScene(data);
    benchViewWhole(data);
    if (kind == kMixedHalfBehind) benchHalfBehind(data);

    npSetView(data);  // the first frame, as the program's first display
    glFinish();
    s_calls.clear();
    data->render.draw_full = 1;
    s_recording = true;
    npSetView(data);
    s_recording = false;
    data->render.draw_full = 0;
    glFinish();

    // Each variant: submission, then glFinish, timed together (the interval a user
    // sees less the pacing and the swap).
    auto frame = [&](int32_t full) {
        data->render.draw_full = full;
        double t0 = benchNow();
        npSetView(data);
        glFinish();
        data->render.draw_full = 0;
        return benchNow() - t0;
    };
    auto ours = [&]() { return frame(0); };
    auto full = [&]() { return frame(1); };
    auto gl_only = [&]() {  // the same levels, every glyph drawn by GL (glyph_raster = gl)
        npSoftSetMode(2);
        const double t = frame(0);
        npSoftSetMode(0);
        return t;
    };
    auto submit = [&]() {  // our frame's calls alone: the rasterising threads still at work
        double t0 = benchNow();
        npSetView(data);
        double t = benchNow() - t0;
        glFinish();
        return t;
    };
    auto floor = [&]() {
        double t0 = benchNow();
        drawFloor(data);
        glFinish();
        return benchNow() - t0;
    };
    auto update = [&]() {
        double t0 = benchNow();
        npFrameUpdate(data);
        return benchNow() - t0;
    };
    // A click on an unmarked glyph, as most are: it also clears every mark of the
    // scene. The glyph the last press marked is unmarked again, untimed.
    auto press = [&]() {
        npConsoleMute(true);
        if (data->pick_id > 0 && data->node_by_id[data->pick_id]) data->node_by_id[data->pick_id]->selected = 0;
        double t0 = benchNow();
        data->pick_pass = 1;
        npPickSelect(data, npPickFrame(data, kWidth / 2, kHeight / 2));
        data->pick_pass = 0;
        glFinish();
        double t = benchNow() - t0;
        npConsoleMute(false);
        return t;
    };
    if (s_profile > 0) {  // --profile N: only our frame, N times, for a profiler to look at
        for (int i = 0; i < s_profile; i++) ours();
        benchFreeContext(data);
        return;
    }
    std::vector<double> lo;
    std::vector<double> m = benchMedians({ours, full, floor, update, press, submit, gl_only}, s_rounds, &lo);

    *npDrawStats(data) = NPdrawStats{};
    npSetView(data);
    glFinish();
    const NPdrawStats st = *npDrawStats(data);
    const NPsoftStats soft = npSoftLastStats();  // of this frame, before the loaded ones

    if (s_shots) {  // both frames as pictures, to see what the levels of detail cost the eye
        for (int full = 0; full < 2; full++) {
            data->render.draw_full = full;
            npSetView(data);
            glFinish();
            data->render.draw_full = 0;
            std::vector<unsigned char> px(kWidth * kHeight * 3);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
            std::string name = benchFormat("%s-%d-%d-%s.ppm", s_shots, pins, (int)kind, full ? "full" : "ours");
            FILE* f = fopen(name.c_str(), "wb");
            if (!f) continue;
            fprintf(f, "P6 %d %d 255\n", kWidth, kHeight);
            for (int y = kHeight - 1; y >= 0; y--) fwrite(&px[y * kWidth * 3], 1, kWidth * 3, f);
            fclose(f);
        }
    }
    // Our frame's CPU time on all threads, and the same frame with half the
    // cores kept busy by other processes (the 100,000-pin scene).
    double cpu_ms = 0.0, main_cpu_ms = 0.0;
    {
        const double c0 = processCpu(), m0 = threadCpuNow();
        for (int i = 0; i < s_rounds; i++) ours();
        cpu_ms = (processCpu() - c0) * 1e3 / s_rounds;
        main_cpu_ms = (threadCpuNow() - m0) * 1e3 / s_rounds;
    }
    std::vector<double> loaded, loaded_lo;
    int spinners = 0;
    if (kind == kPlain && pins == 100000) {
        spinners = npThreadCores() / 2;
        const std::vector<pid_t> pids = startSpinners(spinners);
        loaded = benchMedians({ours}, s_rounds, &loaded_lo);
        stopSpinners(pids);
    }

    benchAllocCountBegin();
    npFrameUpdate(data);
    int64_t update_allocs = benchAllocCountEnd();

    static const char* kKind[] = {"plain", "mixed geometries and textures",
                                  "mixed, half behind the camera"};
    printf("\n== frame: %d pins (%d roots x %d), %s, %dx%d, %d rounds, median\n", made,
           pins / (kChildren + 1), kChildren + 1, kKind[kind], kWidth, kHeight, s_rounds);
    printf("  drawn: %lld roots (%lld culled); glyphs full %lld (%lld of them by the CPU rasteriser),"
           " coarser %lld + %lld, points %lld; full frame %zu list calls\n",
           (long long)st.roots_drawn, (long long)st.roots_culled, (long long)st.glyphs[0],
           (long long)st.glyphs_soft, (long long)st.glyphs[1], (long long)st.glyphs[2], (long long)st.glyphs[3],
           s_calls.size());
    printf("  stages of that frame: pin trees walked %.2f ms (all cores), drawn in order %.2f ms (main thread,"
           " %.2f ms of it on a core), placed and composed %.2f ms\n", st.walk_ms, st.roots_ms, st.roots_cpu_ms,
           st.compose_ms);
    if (soft.primitives > 0)
        printf("  CPU rasteriser: %lld vertices, %lld primitives, %lld fragments; read back %.1f ms,"
               " drawn %.1f ms (placed and sorted %.1f), written back %.1f ms\n",
               (long long)soft.vertices, (long long)soft.primitives, (long long)soft.fragments, soft.read_ms,
               soft.raster_ms, soft.setup_ms, soft.write_ms);
    auto perNode = [&](double s) { return benchFormat("%8.1f ns per pin", s * 1e9 / made); };
    benchLine("ours (update + draw + glFinish)", m[0], lo[0], perNode(m[0]));
    printf("    CPU time a frame: %.1f ms on all threads, ours and GL's (%.1f cores busy on average), %.1f ms of"
           " them on the main thread\n", cpu_ms, cpu_ms / (m[0] * 1e3), main_cpu_ms);
    if (!loaded.empty())
        benchLine(benchFormat("  the same with %d of %d cores kept busy", spinners, npThreadCores()).c_str(), loaded[0],
                  loaded_lo[0], benchFormat("%5.2fx the quiet frame", loaded[0] / m[0]));
    benchLine("  of which submission (before glFinish)", m[5], lo[5], perNode(m[5]));
    benchLine("  the same drawn by GL alone", m[6], lo[6], perNode(m[6]));
    benchLine("drawn in full (no culling, no LOD)", m[1], lo[1], perNode(m[1]));
    benchLine("floor (full frame's list calls)", m[2], lo[2], perNode(m[2]));
    benchLine("update alone (npFrameUpdate)", m[3], lo[3], perNode(m[3]));
    benchLine("press (pick frame + glFinish)", m[4], lo[4], benchFormat("%5.1f%% of our frame", 100.0 * m[4] / m[0]));
    std::string name = benchFormat("frame %d pins, %s", made, kKind[kind]);
    benchRatio(name.c_str(), "ours", m[0], "drawn in full", m[1], 0.0);
    const double limit = kind == kPlain ? (pins >= 262000 ? 0.050 : pins >= 100000 ? 0.020 : 0.0)
                         : kind == kMixed ? 0.016 : 0.0165;
    if (limit > 0.0)
        benchSummary(benchFormat("frame time, %d pins, %s", made, kKind[kind]), benchFormat("%.1f ms", m[0] * 1e3),
                     "-", "-", benchFormat("<= %.1f ms", limit * 1e3), m[0] <= limit ? "met" : "MISSED");
    if (!loaded.empty())
        benchSummary(benchFormat("frame, %d pins, half the cores busy (%d spinning processes)", made, spinners),
                     benchFormat("%.1f ms", loaded[0] * 1e3), benchFormat("quiet %.1f ms", m[0] * 1e3),
                     benchFormat("%.2f", loaded[0] / m[0]), "<= 2.00", loaded[0] / m[0] <= 2.0 ? "met" : "MISSED");
    if (pins >= 100000)
        benchSummary(benchFormat("press over %d pins", made), benchFormat("%.1f ms", m[4] * 1e3),
                     benchFormat("frame %.1f ms", m[0] * 1e3), benchFormat("%.3f", m[4] / m[0]), "<= 0.10",
                     m[4] / m[0] <= 0.10 ? "met" : "MISSED");
    benchSummary(benchFormat("update allocations, %d pins", made),
                 benchFormat("%lld", (long long)update_allocs), "-", "-", "0",
                 update_allocs == 0 ? "met" : "MISSED");
    benchFreeContext(data);
}

// One line of --trace: where the resident memory is at this moment. The heap
// as glibc counts it (all its arenas): bytes in use and free in the arenas'
// own pages, the blocks that are mappings of their own, and how many arenas the
// threads have made.
static void traceMemory(double t, int mode, NPdata* data) {
    const struct mallinfo2 mi = mallinfo2();
    int arenas = 0;
    char* xml = nullptr;
    size_t xml_bytes = 0;
    if (FILE* f = open_memstream(&xml, &xml_bytes)) {
        malloc_info(0, f);
        fclose(f);
        for (const char* at = xml; at && (at = strstr(at, "<heap nr=")) != nullptr; at++) arenas++;
        free(xml);
    }
    printf("  trace %6.1f s mode %d: resident %.1f MB; heap in use %.1f MB, free in arenas %.1f MB (arena pages"
           " %.1f MB), own mappings %.1f MB in %zu, %d arenas; the batch holds %.1f MB\n",
           t, mode, benchCurrentRss() / 1e6, mi.uordblks / 1e6, mi.fordblks / 1e6, mi.arena / 1e6,
           mi.hblkhd / 1e6, mi.hblks, arenas, npBatchHeldBytes(data) / 1e6);
}

// The long run of --memory for one scene.
static void memoryRun(int32_t pins, double seconds) {
    NPdata* data = benchNewContext();
    const int32_t made = benchBuildPinScene(data, pins / (kChildren + 1), kChildren, kSeed);
    data->stereo = 0;
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    setProjection();
    benchViewWhole(data);
    NPnode* camera = data->selected_camera;
    const NPfloatXYZ home = camera->translate;
    static const char* kModes[] = {"CPU rasteriser", "GL alone", "two eyes", "CPU rasteriser, presses"};
    constexpr double kModeSeconds = 2.0;  // each mode in turn this long
    constexpr double kCycle = 16.0;       // the camera's way round, two rounds of the modes
    // The figure the end is held against: after one whole cycle, every view
    // and mode seen once.
    constexpr double kSettle = kCycle;
    int64_t settled = 0, frames = 0, max_held = 0;
    int64_t mode_rss[4] = {0, 0, 0, 0};
    std::vector<int64_t> cycle_rss;  // at the end of each cycle
    double next_trace = 0.0;
    const double t0 = benchNow();
    for (double t = 0.0; t < seconds; t = benchNow() - t0) {
        // The camera sways across the scene and nearer and farther, all of it
        // over again every kCycle: the trees change their levels of detail and
        // the tiles their loads all the time, and every view comes back.
        const double a = t * (6.283185307 / kCycle);
        camera->translate = {home.x + static_cast<float>(std::sin(a)) * home.z * 0.1f,
                             home.y + static_cast<float>(std::cos(2.0 * a)) * home.z * 0.08f,
                             home.z * (0.85f + 0.15f * static_cast<float>(std::cos(a)))};
        camera->rotate = {10.0f + 4.0f * static_cast<float>(std::sin(3.0 * a)), 0.0f,
                          6.0f * static_cast<float>(std::sin(a))};
        const int mode = static_cast<int>(t / kModeSeconds) % 4;
        npSoftSetMode(mode == 1 ? 2 : 0);
        if (mode == 2) {  // two eyes side by side, each its own pass of the same state
            npFrameUpdate(data);
            for (int eye = 0; eye < 2; eye++) {
                glViewport(eye * kWidth / 2, 0, kWidth / 2, kHeight);
                glMatrixMode(GL_PROJECTION);
                glLoadIdentity();
                gluPerspective(35.0, (double)(kWidth / 2) / kHeight, 0.1, 2000.0);
                // Each eye a little to its side, as the stereo frusta are.
                glTranslated(eye == 0 ? 0.02 : -0.02, 0.0, 0.0);
                glMatrixMode(GL_MODELVIEW);
                npDrawView(data);
            }
            glViewport(0, 0, kWidth, kHeight);
            setProjection();
        } else if (mode == 3 && frames % 10 == 0) {
            npConsoleMute(true);
            data->pick_pass = 1;
            npPickSelect(data, npPickFrame(data, kWidth / 2, kHeight / 2));
            data->pick_pass = 0;
            npConsoleMute(false);
        } else {
            npSetView(data);
        }
        glFinish();
        frames++;
        max_held = std::max<int64_t>(max_held, static_cast<int64_t>(npBatchHeldBytes(data)));
        mode_rss[mode] = std::max(mode_rss[mode], benchCurrentRss());
        if (s_memory_trace && benchNow() - t0 >= next_trace) {
            traceMemory(benchNow() - t0, mode, data);
            next_trace += 1.0;
        }
        if (settled == 0 && benchNow() - t0 >= kSettle) settled = benchCurrentRss();
        if (benchNow() - t0 >= kCycle * static_cast<double>(cycle_rss.size() + 1)) cycle_rss.push_back(benchCurrentRss());
    }
    npSoftSetMode(0);
    const double elapsed = benchNow() - t0;
    const int64_t now = benchCurrentRss();
    if (settled == 0) settled = now;
    // Held against the first cycle's end at the last cycle's: the same view and
    // output mode, so what remains is what the run kept. The moment the run
    // stops falls anywhere in a cycle, where one mode's passing peak may stand.
    const int64_t end = cycle_rss.size() >= 2 ? cycle_rss.back() : now;
    const double end_s = cycle_rss.size() >= 2 ? kCycle * static_cast<double>(cycle_rss.size()) : elapsed;
    const double growth = 100.0 * static_cast<double>(end - settled) / static_cast<double>(settled);
    const double per_minute = (end - settled) / 1e6 / ((end_s - kSettle) / 60.0);
    printf("\n== memory over a long run: %d pins, %.0f s, %lld frames (%.1f ms each), the camera moving\n", made,
           elapsed, (long long)frames, elapsed * 1e3 / static_cast<double>(frames));
    printf("  resident: %.1f MB at %.0f s, %.1f MB at %.0f s (the same point of the cycle): %+.1f%% (%+.1f MB a"
           " minute); %.1f MB when the run stopped; the batch held at most %.1f MB\n", settled / 1e6, kSettle,
           end / 1e6, end_s, growth, end_s > kSettle ? per_minute : 0.0, now / 1e6, max_held / 1e6);
    printf("  resident at the end of each %.0f s cycle:", kCycle);
    for (int64_t r : cycle_rss) printf(" %.1f", r / 1e6);
    printf(" MB\n");
    printf("  most resident in each mode:");
    for (int m = 0; m < 4; m++) printf(" %s %.1f MB%s", kModes[m], mode_rss[m] / 1e6, m < 3 ? "," : "\n");
    benchSummary(benchFormat("resident growth from %.0f s to %.0f s of drawing, %d pins", kSettle, end_s, made),
                 benchFormat("%+.1f%%", growth), benchFormat("%.0f MB at %.0f s", settled / 1e6, kSettle), "-",
                 "<= 5%", growth <= 5.0 ? "met" : "MISSED");
    benchFreeContext(data);
}

// Nanoseconds on a core of this process's threads: the main thread, the
// worker pool's, and the rest (GL's own threads).
struct ThreadCpu {
    int64_t main_ns = 0, pool_ns = 0, other_ns = 0;
    int pool = 0, other = 0;
};
static ThreadCpu threadCpu() {
    ThreadCpu c;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return c;
    const std::string self = std::to_string(getpid());
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string at = std::string("/proc/self/task/") + e->d_name;
        char name[32] = {};
        long long ns = 0;
        FILE* f = fopen((at + "/comm").c_str(), "r");
        if (!f) continue;
        const bool named = fgets(name, sizeof name, f) != nullptr;
        fclose(f);
        if (!named || !(f = fopen((at + "/schedstat").c_str(), "r"))) continue;
        const bool read = fscanf(f, "%lld", &ns) == 1;
        fclose(f);
        if (!read) continue;
        if (self == e->d_name) c.main_ns += ns;
        else if (strncmp(name, "vexa-pool", 9) == 0) c.pool_ns += ns, c.pool++;
        else c.other_ns += ns, c.other++;
    }
    closedir(dir);
    return c;
}

static void restRun(double seconds) {
    NPdata* data = benchNewContext();  // the initial scene: cameras and the grid
    setProjection();
    for (int i = 0; i < 30; i++) {  // the pool and GL's threads started, the lists built
        npSetView(data);
        glutSwapBuffers();
    }
    glFinish();
    const ThreadCpu a = threadCpu();
    const double t0 = benchNow();
    int64_t frames = 0;
    double next = t0;
    while (benchNow() - t0 < seconds) {
        next += 0.016;  // the plain path's pace
        const double wait = next - benchNow();
        if (wait > 0.0) usleep(static_cast<useconds_t>(wait * 1e6));
        npSetView(data);
        glutSwapBuffers();
        frames++;
    }
    glFinish();
    const double elapsed = benchNow() - t0;
    const ThreadCpu b = threadCpu();
    auto core = [&](int64_t ns) { return 100.0 * static_cast<double>(ns) / 1e9 / elapsed; };
    const double main_pc = core(b.main_ns - a.main_ns), pool_pc = core(b.pool_ns - a.pool_ns);
    printf("\n== at rest: the empty scene, a frame every 16 ms, %.0f s, %lld frames\n", elapsed, (long long)frames);
    printf("  on a core: main thread %.1f%%, worker pool %.2f%% (%d threads), GL's threads %.1f%% (%d threads)\n",
           main_pc, pool_pc, b.pool, core(b.other_ns - a.other_ns), b.other);
    printf("  (the main thread's time includes GL's work done on it: the frame's calls, the clear, the swap)\n");
    const double ours = main_pc + pool_pc;
    benchSummary("CPU at rest (empty scene), our threads besides GL's",
                 benchFormat("%.1f%% of a core (main %.1f%%, pool %.2f%%)", ours, main_pc, pool_pc),
                 benchFormat("GL's threads %.1f%%", core(b.other_ns - a.other_ns)), "-", "<= 5%",
                 ours <= 5.0 ? "met" : "MISSED");
    benchFreeContext(data);
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    npMemoryHeapSetUp();   // as the program does
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) s_rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) s_only = atoi(argv[++i]);
        else if (strcmp(argv[i], "--profile") == 0 && i + 1 < argc) s_profile = atoi(argv[++i]);
        else if (strcmp(argv[i], "--shots") == 0 && i + 1 < argc) s_shots = argv[++i];
        else if (strcmp(argv[i], "--memory") == 0 && i + 1 < argc) s_memory = atof(argv[++i]);
        else if (strcmp(argv[i], "--trace") == 0) s_memory_trace = true;
        else if (strcmp(argv[i], "--pins") == 0 && i + 1 < argc) s_memory_pins = atoi(argv[++i]);
        else if (strcmp(argv[i], "--rest") == 0 && i + 1 < argc) s_rest = atof(argv[++i]);
    if (s_rounds < 1) s_rounds = 1;
    s_real_call_list = (CallListFn)dlsym(RTLD_NEXT, "glCallList");
    if (!s_real_call_list) {
        fprintf(stderr, "cannot find the GL library's glCallList\n");
        return 1;
    }
    openWindow();
    if (s_rest > 0.0) {
        restRun(s_rest);
        return 0;
    }
    if (s_memory > 0.0) {
        for (int32_t pins : {100000, 262000})
            if (s_memory_pins == 0 || s_memory_pins == pins) memoryRun(pins, s_memory);
        return 0;
    }
    for (int32_t pins : {1000, 10000, 100000})
        if (s_only < 0 || s_only == (pins == 1000 ? 0 : pins == 10000 ? 1 : 2)) benchScene(pins, kPlain);
    if (s_only < 0 || s_only == 3) benchScene(10000, kMixed);
    if (s_only < 0 || s_only == 4) benchScene(10000, kMixedHalfBehind);
    // As many pins as the id table holds, near enough (a node file of them
    // would pass the file limit: the program loads them as two).
    if (s_only < 0 || s_only == 5) benchScene(262000, kPlain);
    return 0;
}
