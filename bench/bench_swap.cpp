// SPDX-License-Identifier: MIT
// Swap-interval benchmark: the built program watched from outside, as a user sees it.
// It starts a virtual screen of its own (Xvfb, 1280x1024, Mesa's software renderer),
// runs vexa on generated node files with a preloaded library that stamps every
// buffer swap, and prints per scene the median and spread of the intervals between
// swaps once start-up and the load have settled, beside the targets. An interval
// holds everything of a frame: the update, the submission, the rasterising, the
// 16 ms pacing and the swap. Also: presses over the 100,000-pin scene, each timed
// from the swap before it was taken to its console line, beside a key that only
// prints a line, and the intervals holding either.
//   vexa_bench_swap --vexa PATH --shim PATH --dir TMPDIR [--seconds S] [--settle S]
//                   [--presses N] [--shots]
// The shim is built by bench/run.sh from the shared swap logger. The scenes are
// those of the frame benchmark (same generator, seed and camera), written as node
// files: the camera is a node of the file, so the file carries the view. The
// textured glyphs use texture names the program itself reports loading. --shots
// keeps a screenshot of each scene and its node file in TMPDIR, to look at.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_scene.h"
#include "bench_support.h"

extern char** environ;

//------------------------------------------------------------------------------
// Constants and options
//------------------------------------------------------------------------------

static constexpr int kWidth = 1280, kHeight = 1024;
static constexpr int32_t kChildren = 99;
static constexpr uint32_t kSeed = 7919u;  // the frame benchmark's seed
// The program draws at most one frame per 16 ms: an interval this short is the pace
// itself, and a frame that takes less cannot show from outside.
static constexpr double kPace = 0.017;
// The pace counts whole milliseconds: an interval under 15 ms is a frame too soon.
static constexpr double kEarly = 0.015;

static std::string s_vexa, s_folder, s_shim, s_dir;
static double s_seconds = 6.0;  // measured time per scene
static double s_settle = 2.0;   // skipped after the load before measuring
static int s_presses = 5;
static bool s_shots = false;
static std::string s_display;

//------------------------------------------------------------------------------
// Processes
//------------------------------------------------------------------------------

namespace {
// The environment of a child: ours, with `set` entries replacing or adding.
std::vector<std::string> childEnv(const std::vector<std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& s : set)
            if (s.compare(0, key.size() + 1, key + "=") == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Starts `argv` in `folder` (or here) with the environment `env`; its standard
// output and error go to `out_fd` (or /dev/null when -1). `keep_fd` stays open in it.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, const char* folder,
            int out_fd, int keep_fd = -1) {
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null_fd = open("/dev/null", O_RDWR);
    int to = out_fd >= 0 ? out_fd : null_fd;
    dup2(null_fd, STDIN_FILENO);
    dup2(to, STDOUT_FILENO);
    dup2(to, STDERR_FILENO);
    for (int fd = 3; fd < 1024; fd++)
        if (fd != keep_fd) close(fd);
    if (folder && chdir(folder) != 0) _exit(127);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// The X server and the program while they run, for an interrupted benchmark to end
// them (ours only, by their ids).
volatile pid_t s_running[2] = {-1, -1};

void onInterrupt(int sig) {
    for (pid_t pid : s_running)
        if (pid > 0) kill(pid, SIGKILL);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Ends a child we started: politely, then for good after two seconds.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs a helper (xdotool, import) to its end; true when it exited 0.
bool runTool(const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, childEnv({"DISPLAY=" + s_display}), nullptr, -1);
    if (pid < 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a helper and keeps what it prints; true when it exited 0.
bool toolOutput(const std::vector<std::string>& argv, std::string* out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = spawn(argv, childEnv({"DISPLAY=" + s_display}), nullptr, fds[1]);
    close(fds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) out->append(chunk, (size_t)n);
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

pid_t s_xvfb = -1;

// Our own X server at the measured size; its display number comes back on a pipe,
// so benchmarks and tests running beside us never race for one.
bool startServer() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    s_xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    benchFormat("%dx%dx24", kWidth, kHeight), "-nolisten", "tcp"},
                   childEnv({}), nullptr, -1, fds[1]);
    s_running[0] = s_xvfb;
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop(s_xvfb);
        s_xvfb = -1;
        return false;
    }
    s_display = ":" + number;
    return true;
}
}  // namespace

//------------------------------------------------------------------------------
// One run of the program
//------------------------------------------------------------------------------

namespace {
struct Line {
    double at;  // when it reached us, on the clock the shim stamps with
    std::string text;
};

// The program running on our screen: its console lines, stamped as they arrive
// (it writes them line by line), and its swap log.
class Program {
public:
    bool start(const std::vector<std::string>& files, const std::string& log) {
        log_ = log;
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::vector<std::string> argv = {s_vexa};
        argv.insert(argv.end(), files.begin(), files.end());
        pid_ = spawn(argv,
                     childEnv({"DISPLAY=" + s_display, "LD_PRELOAD=" + s_shim, "SWAPLOG=" + log,
                               "XDG_CONFIG_HOME=" + s_dir + "/config"}),
                     s_folder.c_str(), fds[1]);
        close(fds[1]);
        fd_ = fds[0];
        if (pid_ < 0) return false;
        s_running[1] = pid_;
        reader_ = std::thread([this] { read(); });
        return true;
    }

    ~Program() {
        stop(pid_);
        s_running[1] = -1;
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(fd_);
    }

    // Waits for a console line starting with `prefix` after line `from`; its index
    // or -1 after `seconds` (or when the program ended).
    int waitLine(const char* prefix, double seconds, size_t from = 0) {
        double end = benchNow() + seconds;
        while (benchNow() < end) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (size_t i = from; i < lines_.size(); i++)
                    if (lines_[i].text.compare(0, strlen(prefix), prefix) == 0) return (int)i;
                if (ended_) return -1;
            }
            usleep(5000);
        }
        return -1;
    }

    size_t lineCount() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    Line line(size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_[i];
    }

    // The swap stamps so far.
    std::vector<double> swaps() const {
        std::vector<double> t;
        FILE* f = fopen(log_.c_str(), "r");
        if (!f) return t;
        long sec = 0, nsec = 0;
        double flat = 0;
        while (fscanf(f, "%ld.%ld %lf", &sec, &nsec, &flat) == 3) t.push_back((double)sec + (double)nsec * 1e-9);
        fclose(f);
        return t;
    }

    // Waits until a swap later than `t` is logged; false after `seconds`.
    bool waitSwapAfter(double t, double seconds) const {
        double end = benchNow() + seconds;
        do {
            std::vector<double> s = swaps();
            if (!s.empty() && s.back() > t) return true;
            usleep(5000);
        } while (benchNow() < end);
        return false;
    }

    // Threads of the program whose name starts with `prefix` (llvmpipe names its
    // rasteriser threads "llvmpipe-N").
    int threadsNamed(const char* prefix) const {
        int n = 0;
        std::string tasks = benchFormat("/proc/%d/task", (int)pid_);
        if (DIR* dir = opendir(tasks.c_str())) {
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.') continue;
                FILE* f = fopen((tasks + "/" + e->d_name + "/comm").c_str(), "r");
                char name[64] = "";
                if (f && fgets(name, sizeof name, f) && strncmp(name, prefix, strlen(prefix)) == 0) n++;
                if (f) fclose(f);
            }
            closedir(dir);
        }
        return n;
    }

    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    void read() {
        std::string pending;
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            double at = benchNow();
            pending.append(chunk, (size_t)n);
            size_t start = 0, nl;
            std::lock_guard<std::mutex> lock(mutex_);
            while ((nl = pending.find('\n', start)) != std::string::npos) {
                lines_.push_back({at, pending.substr(start, nl - start)});
                start = nl + 1;
            }
            pending.erase(0, start);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string log_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Line> lines_;
    bool ended_ = false;
};

struct Spread {
    size_t count = 0;
    double median = 0, p10 = 0, p90 = 0, lo = 0, hi = 0;
    double paced = 0;  // share at the pace or under it
    double early = 0;  // share clearly under it: more than one frame per 16 ms
};

Spread spread(std::vector<double> v) {
    Spread s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[(size_t)(q * (double)(v.size() - 1) + 0.5)]; };
    size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    s.lo = v.front();
    s.hi = v.back();
    s.paced = (double)std::count_if(v.begin(), v.end(), [](double x) { return x <= kPace; }) / (double)n;
    s.early = (double)std::count_if(v.begin(), v.end(), [](double x) { return x < kEarly; }) / (double)n;
    return s;
}

// The intervals between swaps that both lie in [from, to].
std::vector<double> intervals(const std::vector<double>& swaps, double from, double to) {
    std::vector<double> out;
    for (size_t i = 1; i < swaps.size(); i++)
        if (swaps[i - 1] >= from && swaps[i] <= to) out.push_back(swaps[i] - swaps[i - 1]);
    return out;
}

std::string ms(double seconds) { return benchFormat("%.1f ms", seconds * 1e3); }
}  // namespace

//------------------------------------------------------------------------------
// Scenes
//------------------------------------------------------------------------------

namespace {
enum SceneKind { kPlain, kMixed, kMixedHalfBehind };

// Writes the frame benchmark's scene of `pins` pins as a node file; "" when it cannot.
std::string writeScene(int32_t pins, SceneKind kind, const std::vector<int32_t>& textures) {
    NPdata* data = benchNewContext();
    int32_t made = benchBuildPinScene(data, pins / (kChildren + 1), kChildren, kSeed);
    // As in the frame benchmark: the grid root draws lines, not lists; hidden and
    // untextured it costs a few matrix calls.
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    if (kind != kPlain) benchMixScene(data, textures.data(), (int32_t)textures.size());
    benchViewWhole(data);
    if (kind == kMixedHalfBehind) benchHalfBehind(data);
    std::string text = benchSceneText(data);
    benchFreeContext(data);
    static const char* kFile[] = {"plain", "mixed", "half-behind"};
    std::string path = benchFormat("%s/swap-%d-%s.csv", s_dir.c_str(), made, kFile[kind]);
    if (text.empty() || !benchWriteFile(path, text)) return "";
    return path;
}

struct RunResult {
    bool ok = false;
    Spread frames;
    std::vector<int32_t> textures;  // texture names the program reported
};

// Starts the program on `file` (none: the empty start-up scene), waits for the
// window and the load, hides the on-screen layer, skips the settling time and
// measures. With `presses`, then clicks at the middle of the window that often.
RunResult runScene(const char* title, const std::string& file, double target, int presses,
                   int32_t pins) {
    RunResult result;
    printf("\n== swap intervals: %s, %dx%d\n", title, kWidth, kHeight);
    static int runs = 0;
    std::string log = benchFormat("%s/swaps-%d.log", s_dir.c_str(), ++runs);
    Program vexa;
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    double t0 = benchNow();
    if (!vexa.start(files, log) || vexa.waitLine("System Ready", 60) < 0) {
        printf("  the program did not reach \"System Ready\"\n");
        return result;
    }
    if (!runTool({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vexa$"})) {
        printf("  the window did not appear\n");
        return result;
    }
    for (const Line& l : vexa.lines()) {
        int id = 0;
        if (sscanf(l.text.c_str(), "Loaded textureID: %d", &id) == 1) result.textures.push_back(id);
    }
    // Files load at the first frame; their last console line is the node count.
    double loaded = benchNow();
    if (!file.empty()) {
        int at = vexa.waitLine("Node Count: ", 120);
        if (at < 0) {
            printf("  the load did not finish\n");
            return result;
        }
        loaded = vexa.line((size_t)at).at;
    }
    // Keys go to the window under the pointer, which fills the screen. The
    // on-screen layer is hidden: the figures are the scene's, like the frame
    // benchmark's (./dev bench measures the layer on its own).
    size_t mark = vexa.lineCount();
    runTool({"xdotool", "mousemove", std::to_string(kWidth / 2), std::to_string(kHeight / 2)});
    runTool({"xdotool", "key", "F2"});
    if (vexa.waitLine("On-screen layer off", 30, mark) < 0) printf("  (the on-screen layer did not answer F2)\n");

    const double from = benchNow() + s_settle;
    const double minimum = 8;  // intervals, however slow the frames
    double to = from + s_seconds;
    if (to > benchNow()) usleep((useconds_t)((to - benchNow()) * 1e6));
    std::vector<double> v;
    while ((v = intervals(vexa.swaps(), from, benchNow())).size() < minimum && benchNow() < to + 60)
        usleep(50000);
    to = benchNow();
    v = intervals(vexa.swaps(), from, to);
    Spread s = spread(v);
    if (s.count == 0) {
        printf("  no swap was logged (is the shim loaded?)\n");
        return result;
    }
    if (pins == 0) printf("  llvmpipe rasterises on %d threads\n", vexa.threadsNamed("llvmpipe-"));
    printf("  ready and loaded after %.2f s; %zu intervals over %.1f s, from %.1f s after the load\n",
           loaded - t0, s.count, to - from, from - loaded);
    printf("  median %8.1f ms   p10-p90 %.1f-%.1f ms   min %.1f   max %.1f\n", s.median * 1e3,
           s.p10 * 1e3, s.p90 * 1e3, s.lo * 1e3, s.hi * 1e3);
    printf("  at the 16 ms pace (<= 17 ms) %.0f%%, under 15 ms (a frame too soon) %.0f%%\n",
           s.paced * 100.0, s.early * 100.0);
    // A figure of a screen showing nothing would be no figure of the scene: the
    // screenshot must have more than the clear colour and a few more.
    bool blank = false;
    const std::string shot = benchFormat("%s/swap-shot-%d.png", s_dir.c_str(), runs);
    if (runTool({"import", "-window", "root", shot})) {
        std::string colours;
        if (toolOutput({"convert", shot, "-format", "%k", "info:"}, &colours)) {
            blank = pins > 0 && atoi(colours.c_str()) < 16;
            printf("  screen: %d colours%s%s\n", atoi(colours.c_str()), blank ? ", NO SCENE IN VIEW" : "",
                   s_shots ? (", " + shot).c_str() : "");
        }
        if (!s_shots) unlink(shot.c_str());
    }
    result.ok = true;
    result.frames = s;
    if (pins == 0)
        benchSummary(benchFormat("frame pacing, %s: intervals under 15 ms", title),
                     benchFormat("%.0f%% (median %.1f ms)", s.early * 100.0, s.median * 1e3), "-", "-",
                     "0% (one frame per 16 ms)", s.early == 0 ? "met" : "MISSED");
    if (pins > 0) {
        // A target under the pace is met at the pace: nothing faster shows.
        const bool met = !blank && (s.median <= target || s.median <= kPace);
        const std::string figure =
            blank ? "no scene in view"
                  : benchFormat("%.1f ms (p10-p90 %.1f-%.1f)", s.median * 1e3, s.p10 * 1e3, s.p90 * 1e3);
        if (target > 0)
            printf("  target: at most %.1f ms between swaps: %s\n", target * 1e3,
                   met ? (s.median <= target ? "met" : "met at the 16 ms pace") : "MISSED");
        benchSummary(benchFormat("swap interval, %s", title), figure, "-", "-",
                     target > 0 ? benchFormat("<= %.1f ms", target * 1e3) : "-",
                     target > 0 ? (met ? "met" : "MISSED") : (blank ? "MISSED" : "-"));
    }
    if (presses <= 0) return result;

    // A press is taken when the program next looks at its events: right after the
    // swap that ends the frame it came during (or at once while it waits for the
    // pace). Its pick runs there and its console line comes when the pick is done;
    // the next swap ends the frame drawn after it. So the time from the later of
    // that swap and the click to the line holds the pick, the rest of the swap
    // (llvmpipe finishes rasterising inside it) and the event's way. The same is
    // timed for a key that only prints a line (X, the active axes: nothing drawn
    // changes), taken in turn with the presses: the difference of the medians is
    // the pick, and the press's interval is set beside the key's.
    struct Answer {
        double latency = -1, interval = 0;
        std::string text;
    };
    auto answer = [&](const std::vector<std::string>& tool) {
        Answer a;
        usleep(300000);  // a frame or more of the view between events
        size_t from = vexa.lineCount();
        const double sent = benchNow();
        runTool(tool);
        const int at = vexa.waitLine("", 30, from);
        if (at < 0) return a;
        const Line line = vexa.line((size_t)at);
        if (!vexa.waitSwapAfter(line.at, 30)) return a;
        const std::vector<double> sw = vexa.swaps();
        size_t i = 1;
        while (i < sw.size() && sw[i] <= line.at) i++;
        if (i >= sw.size()) return a;
        a.latency = line.at - std::max(sw[i - 1], sent);
        a.interval = sw[i] - sw[i - 1];
        a.text = line.text;
        return a;
    };
    std::vector<double> press_latency, key_latency, press_interval, key_interval;
    for (int k = 0; k < presses; k++) {
        const Answer key = answer({"xdotool", "key", "x"});
        const Answer press = answer({"xdotool", "click", "1"});
        if (key.latency < 0 || press.latency < 0) {
            printf("  press %d: no answer on the console\n", k + 1);
            continue;
        }
        key_latency.push_back(key.latency);
        key_interval.push_back(key.interval);
        press_latency.push_back(press.latency);
        press_interval.push_back(press.interval);
        printf("  press %d: \"%s\" %.1f ms after the swap, in an interval of %.1f ms;"
               " key X: %.1f ms, interval %.1f ms\n",
               k + 1, press.text.c_str(), press.latency * 1e3, press.interval * 1e3, key.latency * 1e3,
               key.interval * 1e3);
    }
    if (press_latency.empty()) return result;
    const double pl = spread(press_latency).median, kl = spread(key_latency).median;
    const double pi = spread(press_interval).median, ki = spread(key_interval).median;
    const double pick = std::max(0.0, pl - kl);
    printf("  press over %d pins: answered %.1f ms after the swap, a key %.1f ms: the pick %.1f ms,"
           " %.3f of a frame (%.1f ms)\n",
           pins, pl * 1e3, kl * 1e3, pick * 1e3, pick / s.median, s.median * 1e3);
    printf("  intervals holding a press %.1f ms, holding a key %.1f ms (%+.3f)\n", pi * 1e3, ki * 1e3,
           pi / ki - 1.0);
    benchSummary(benchFormat("press over %d pins, pick seen from outside", pins), ms(pick),
                 benchFormat("frame %s", ms(s.median).c_str()), benchFormat("%.3f", pick / s.median),
                 "<= 0.10", pick / s.median <= 0.10 ? "met" : "MISSED");
    return result;
}
}  // namespace

//------------------------------------------------------------------------------
// Main
//------------------------------------------------------------------------------

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--vexa" && more) s_vexa = argv[++i];
        else if (a == "--shim" && more) s_shim = argv[++i];
        else if (a == "--dir" && more) s_dir = argv[++i];
        else if (a == "--seconds" && more) s_seconds = atof(argv[++i]);
        else if (a == "--settle" && more) s_settle = atof(argv[++i]);
        else if (a == "--presses" && more) s_presses = atoi(argv[++i]);
        else if (a == "--shots") s_shots = true;
        else s_vexa.clear(), i = argc;
    }
    if (s_vexa.empty() || s_shim.empty() || s_dir.empty()) {
        fprintf(stderr,
                "usage: %s --vexa PATH --shim PATH --dir TMPDIR [--seconds S] [--settle S]\n"
                "          [--presses N] [--shots]\n",
                argv[0]);
        return 2;
    }
    if (s_seconds < 0.5) s_seconds = 0.5;
    if (s_settle < 0) s_settle = 0;
    char* real = realpath(s_vexa.c_str(), nullptr);
    char* shim = realpath(s_shim.c_str(), nullptr);
    char* dir = realpath(s_dir.c_str(), nullptr);
    if (!real || !shim || !dir) {
        fprintf(stderr, "%s: no such file or folder\n", !real ? s_vexa.c_str() : !shim ? s_shim.c_str() : s_dir.c_str());
        return 1;
    }
    s_vexa = real;
    s_shim = shim;
    s_dir = dir;
    free(real), free(shim), free(dir);
    // The program finds its files in its own folder, which is its working folder
    // here: a copy of it (not links: the program reads its folder from its real
    // path), so that what it writes there (the stereo path's log) stays ours.
    s_folder = s_dir + "/program";
    if (!runTool({"cp", "-r", s_vexa.substr(0, s_vexa.rfind('/')) + "/.", s_folder})) {
        fprintf(stderr, "cannot copy the program's folder to %s\n", s_folder.c_str());
        return 1;
    }
    s_vexa = s_folder + "/vexa";

    // Mesa's software renderer, whatever the machine has; its thread count is
    // llvmpipe's own choice unless LP_NUM_THREADS says otherwise.
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    signal(SIGHUP, onInterrupt);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    const char* threads = getenv("LP_NUM_THREADS");
    if (!startServer()) {
        printf("\n== swap intervals: Xvfb did not start; skipped\n");
        runTool({"rm", "-rf", s_folder});
        return 0;
    }
    printf("\n== swap intervals from outside: vexa on its own Xvfb %dx%d, Mesa llvmpipe with %s,"
           " %.0f s measured per scene after %.0f s settling\n",
           kWidth, kHeight,
           threads ? benchFormat("LP_NUM_THREADS=%s", threads).c_str()
                   : benchFormat("its default threads (%ld cores)", sysconf(_SC_NPROCESSORS_ONLN)).c_str(),
           s_seconds, s_settle);

    RunResult empty = runScene("empty start-up scene", "", 0.0, 0, 0);
    if (!empty.ok) {
        benchSummary("swap intervals", "the program did not run", "-", "-", "-", "MISSED");
        stop(s_xvfb);
        runTool({"rm", "-rf", s_folder});
        return 0;
    }
    // The first three maps the program loaded, as the frame benchmark's three maps.
    std::vector<int32_t> textures(empty.textures.begin(),
                                  empty.textures.begin() + std::min<size_t>(3, empty.textures.size()));
    if (textures.empty()) printf("  (the program loaded no texture map: the mixed scenes go untextured)\n");

    struct Case {
        int32_t pins;
        SceneKind kind;
        const char* title;
        double target;
        int presses;
    };
    const Case cases[] = {
        {10000, kPlain, "10000 pins, plain", 0.0, 0},
        {100000, kPlain, "100000 pins, plain", 0.100, s_presses},
        {10000, kMixed, "10000 pins, mixed geometries and textures", 0.033, 0},
        {10000, kMixedHalfBehind, "10000 pins, mixed, half behind the camera", 0.0165, 0},
    };
    for (const Case& c : cases) {
        std::string path = writeScene(c.pins, c.kind, textures);
        if (path.empty()) continue;
        runScene(c.title, path, c.target, c.presses, c.pins);
        if (!s_shots) unlink(path.c_str());
    }
    stop(s_xvfb);
    runTool({"rm", "-rf", s_folder});
    return 0;
}
