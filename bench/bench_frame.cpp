// Frame benchmark: the CPU cost of one frame (the frame driver's update and one
// draw submission, as the plain display path does it) for scenes of 1,000, 10,000
// and 100,000 pins, beside the floor of issuing the same display-list calls with
// the same matrices and colours and no scene logic. Also checks that the update
// allocates nothing. Needs an X display (Xvfb with Mesa llvmpipe will do).
//   vexa_bench_frame [--rounds N]
// The floor is recorded from a real frame: glCallList is wrapped here, and while
// recording each call keeps its list, modelview matrix and current colour.
#include <GL/freeglut.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/frame.h"
#include "bench_scene.h"
#include "bench_support.h"
#include "display/window.h"
#include "render/glyph.h"
#include "render/scene.h"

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

static constexpr int kWidth = 640, kHeight = 480;
static constexpr int32_t kChildren = 99;
static constexpr uint32_t kSeed = 7919u;
static int s_rounds = 5;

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

static void benchScene(int32_t pins) {
    NPdata* data = benchNewContext();
    int32_t made = benchBuildPinScene(data, pins / (kChildren + 1), kChildren, kSeed);
    data->stereo = 0;
    // The grid root draws lines, not lists: hidden and untextured it costs both
    // sides the same few matrix calls.
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    setProjection();

    npSetView(data);  // the first frame, as the program's first display
    glFinish();
    s_calls.clear();
    s_recording = true;
    npSetView(data);
    s_recording = false;
    glFinish();

    double finish_total = 0.0;
    int finishes = 0;
    auto ours = [&]() {
        double t0 = benchNow();
        npSetView(data);
        double t = benchNow() - t0;
        double f0 = benchNow();
        glFinish();
        finish_total += benchNow() - f0;
        finishes++;
        return t;
    };
    auto floor = [&]() {
        double t0 = benchNow();
        drawFloor(data);
        double t = benchNow() - t0;
        glFinish();
        return t;
    };
    auto update = [&]() {
        double t0 = benchNow();
        npFrameUpdate(data);
        return benchNow() - t0;
    };
    std::vector<double> lo;
    std::vector<double> m = benchMedians({ours, floor, update}, s_rounds, &lo);

    benchAllocCountBegin();
    npFrameUpdate(data);
    int64_t update_allocs = benchAllocCountEnd();
    benchAllocCountBegin();
    npSetView(data);
    int64_t frame_allocs = benchAllocCountEnd();
    glFinish();
    benchAllocCountBegin();
    drawFloor(data);
    int64_t floor_allocs = benchAllocCountEnd();
    glFinish();

    printf("\n== frame: %d pins (%d roots x %d), %zu list calls, %d rounds, median\n", made,
           pins / (kChildren + 1), kChildren + 1, s_calls.size(), s_rounds);
    auto perNode = [&](double s) { return benchFormat("%8.1f ns per pin", s * 1e9 / made); };
    benchLine("ours (npSetView: update + draw)", m[0], lo[0], perNode(m[0]));
    benchLine("floor (same list calls, no logic)", m[1], lo[1], perNode(m[1]));
    benchLine("update alone (npFrameUpdate)", m[2], lo[2], perNode(m[2]));
    benchLine("rasterising afterwards (glFinish)", finishes ? finish_total / finishes : 0.0,
              "not in the figures above");
    printf("  allocations on this thread: update %lld, whole frame %lld, floor %lld (GL's own)\n",
           (long long)update_allocs, (long long)frame_allocs, (long long)floor_allocs);
    std::string name = benchFormat("frame %d pins", made);
    benchRatio(name.c_str(), "ours", m[0], "floor", m[1], pins >= 100000 ? 1.2 : 0.0);
    benchSummary(benchFormat("update allocations, %d pins", made),
                 benchFormat("%lld", (long long)update_allocs), "-", "-", "0",
                 update_allocs == 0 ? "met" : "MISSED");
    benchFreeContext(data);
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) s_rounds = atoi(argv[++i]);
    if (s_rounds < 1) s_rounds = 1;
    s_real_call_list = (CallListFn)dlsym(RTLD_NEXT, "glCallList");
    if (!s_real_call_list) {
        fprintf(stderr, "cannot find the GL library's glCallList\n");
        return 1;
    }
    openWindow();
    for (int32_t pins : {1000, 10000, 100000}) benchScene(pins);
    return 0;
}
