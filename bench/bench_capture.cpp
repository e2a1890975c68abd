// SPDX-License-Identifier: MIT
// Recording benchmark: the time of one displayed frame at 1280x1024 (the frame
// driver, the scene pass, the end-of-frame capture and the rasterising; the
// pause of the frame pacing left out) while a movie is being recorded, beside
// the same frame without recording. The movie
// goes through ffmpeg when it is on PATH, else to a folder of PNG frames; the
// frames the writer could not take are counted as dropped, as in the viewer.
// Under a software GL the frames are read on the capture's reader thread: its
// read runs beside the drawing thread, and the next frame's wait for it (at
// the frame driver's start) is inside that frame's time. The drawing thread's
// own CPU time is the figure a busy machine distorts least.
// Needs an X display (Xvfb with Mesa llvmpipe will do).
//   vexa_bench_capture [--rounds N]
#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "bench_support.h"
#include "core/console.h"
#include "display/capture.h"
#include "display/window.h"
#include "io/movie.h"
#include "platform/platform.h"
#include "render/glyph.h"

static constexpr int kWidth = 1280, kHeight = 1024;
static constexpr int kFramesPerRound = 30;
static constexpr int32_t kRoots = 10, kChildren = 99;
static int s_rounds = 5;

static void openWindow() {
    int argc = 1;
    static char name[] = "vexa_bench_capture";
    static char* argv[] = {name, nullptr};
    npPlatformXThreads();  // as the program does first
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("vexa capture benchmark");
    glutHideWindow();
    glViewport(0, 0, kWidth, kHeight);
    glDrawBuffer(GL_BACK);
    npInitGlyphLists();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, double(kWidth) / kHeight, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

// Seconds of this thread's time on a core: what the frame costs the drawing
// thread itself, whatever else the machine runs.
static double threadSeconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of work per frame over one round (draw, end-of-frame capture,
// rasterise), the frames paced to 60 a second as the viewer shows them, so that
// the movie takes every one of them. OUT: the drawing thread's own time on a
// core per frame, the time from the capture's call to the frame's end, and the
// frame's wait for the last frame's read (part of its work).
static double frames(NPdata* data, double* cpu = nullptr, double* tail = nullptr, double* all = nullptr,
                     double* wait = nullptr) {
    double work = 0.0, on_core = 0.0, end = 0.0, settle = 0.0;
    const double all0 = threadSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double start = benchNow();
    for (int i = 0; i < kFramesPerRound; i++) {
        double t0 = benchNow(), c0 = threadSeconds();
        npCaptureSettle(data);  // what the frame driver does first, timed on its own
        settle += benchNow() - t0;
        npSetView(data);
        const double t1 = benchNow();
        npCaptureFrameEnd(data, kNPcaptureMono);
        glFinish();
        work += benchNow() - t0;
        end += benchNow() - t1;
        on_core += threadSeconds() - c0;
        const double next = start + (i + 1) / 60.0;
        while (benchNow() < next) npPlatformSleepMs(1);
    }
    if (cpu) *cpu = on_core / kFramesPerRound;
    if (all) *all = (threadSeconds(CLOCK_PROCESS_CPUTIME_ID) - all0) / kFramesPerRound;
    if (tail) *tail = end / kFramesPerRound;
    if (wait) *wait = settle / kFramesPerRound;
    return work / kFramesPerRound;
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) s_rounds = atoi(argv[++i]);
    if (s_rounds < 1) s_rounds = 1;

    char folder[] = "/tmp/vexa-bench-capture-XXXXXX";
    if (!mkdtemp(folder)) {
        perror("mkdtemp");
        return 1;
    }
    char previous[4096];
    if (!getcwd(previous, sizeof previous) || chdir(folder) != 0) return 1;

    openWindow();
    NPdata* data = benchNewContext();
    const int32_t made = benchBuildPinScene(data, kRoots, kChildren, 7919u);
    data->stereo = 0;
    npCaptureInstall(data);
    frames(data);  // the first frame, as the program's first display

    std::vector<double> plain, recording, plain_cpu, recording_cpu, plain_tail, recording_tail, plain_all,
        recording_all, recording_wait;
    std::string console;
    bool on_reader = false;
    for (int r = 0; r < s_rounds; r++) {
        double cpu = 0.0, tail = 0.0, all = 0.0, wait = 0.0;
        plain.push_back(frames(data, &cpu, &tail, &all));
        plain_all.push_back(all);
        plain_cpu.push_back(cpu);
        plain_tail.push_back(tail);
        npConsoleCaptureBegin();
        npCaptureMovieToggle(data);
        npSetView(data);
        npCaptureFrameEnd(data, kNPcaptureMono);  // starts the writer, outside the time
        recording.push_back(frames(data, &cpu, &tail, &all, &wait));
        recording_wait.push_back(wait);
        recording_all.push_back(all);
        recording_cpu.push_back(cpu);
        recording_tail.push_back(tail);
        on_reader = npCaptureReaderRunning(data);
        npCaptureMovieToggle(data);
        npCaptureFree(data);  // waits for the writer, outside the time
        npCaptureInstall(data);
        console += npConsoleCaptureEnd();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double m_plain = median(plain), m_rec = median(recording);

    long long written = 0, dropped = 0;
    for (size_t at = console.find(" frames, "); at != std::string::npos;
         at = console.find(" frames, ", at + 1)) {
        size_t start = console.rfind(", ", at);
        written += atoll(console.c_str() + start + 2);
        dropped += atoll(console.c_str() + at + 9);
    }
    for (size_t at = console.find(" pictures of "); at != std::string::npos;
         at = console.find(" pictures of ", at + 1)) {
        size_t start = console.rfind("(", at);
        written += atoll(console.c_str() + start + 1);
        size_t d = console.find(", ", at);
        dropped += atoll(console.c_str() + d + 2);
    }

    const bool ffmpeg = npPlatformFindProgram(kNPmovieProgram);
    printf("\n== recording: %dx%d, %d pins, %d rounds of %d frames, median per frame\n", kWidth,
           kHeight, made, s_rounds, kFramesPerRound);
    printf("  writer: %s\n", ffmpeg ? "ffmpeg (H.264)" : "PNG frames (no ffmpeg on PATH)");
    printf("  read-back: %s\n", on_reader ? "on the capture's reader thread (software GL)"
                                          : "on the drawing thread (pixel buffer objects or straight)");
    printf("  load average %s", [] {
        static char text[64] = "?\n";
        if (FILE* f = fopen("/proc/loadavg", "r")) {
            if (!fgets(text, sizeof text, f)) snprintf(text, sizeof text, "?\n");
            fclose(f);
        }
        return text;
    }());
    benchLine("frame, recording", m_rec, least(recording), "work per frame, paced to 60 a second");
    benchLine("frame, not recording", m_plain, least(plain), "work per frame, paced to 60 a second");
    benchLine("drawing thread on a core, recording", median(recording_cpu), least(recording_cpu),
              "its own CPU time per frame (GL's work done on it included)");
    benchLine("drawing thread on a core, not recording", median(plain_cpu), least(plain_cpu), "");
    benchLine("the process on all cores, recording", median(recording_all), least(recording_all),
              "CPU time of every thread per frame (the writer's included, ffmpeg's not)");
    benchLine("the process on all cores, not recording", median(plain_all), least(plain_all), "");
    benchLine("capture call to frame done, recording", median(recording_tail), least(recording_tail),
              "read-back or copy, and glFinish");
    benchLine("capture call to frame done, not recording", median(plain_tail), least(plain_tail), "");
    benchLine("wait for the last frame's read, recording", median(recording_wait), least(recording_wait),
              "at the frame's start, inside its work");
    printf("  frames handed to the writer: %lld written, %lld dropped\n", written, dropped);
    benchRatio("frame time recording at 1280x1024", "recording", m_rec, "not recording", m_plain,
               1.3);
    benchRatio("drawing thread's CPU time a frame recording at 1280x1024", "recording",
               median(recording_cpu), "not recording", median(plain_cpu), 0.0);

    benchFreeContext(data);
    if (chdir(previous) != 0) return 1;
    std::filesystem::remove_all(folder);
    return 0;
}
