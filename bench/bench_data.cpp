// SPDX-License-Identifier: MIT
// Benchmarks of the data path, each beside its yardsticks in the same run: the
// node-file load and save of a 200,000-node scene, the channel-file parse, the
// memory a loaded node takes, and the program's start-up time.
//   vexa_bench_data [--rounds N] [--settle SECONDS] --dir TMPDIR
//                   load|save|channel|undo|data|memory|profile-load
//   vexa_bench_data [--rounds N] startup PATH_TO_VEXA
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_scene.h"
#include "bench_support.h"
#include "commands/command.h"
#include "commands/undo.h"
#include "core/console.h"
#include "io/channel.h"
#include "io/csv.h"
#include "commands/file.h"
#include "io/file.h"
#include "naive.h"

//------------------------------------------------------------------------------
// Constants and module state
//------------------------------------------------------------------------------

static constexpr int32_t kRoots = 2000;
static constexpr int32_t kChildren = 99;
static constexpr int32_t kSceneNodes = kRoots * (kChildren + 1);
static constexpr int32_t kChannelSamples = 65535;
static constexpr uint32_t kSeed = 20240611u;

static int s_rounds = 5;
static std::string s_dir;
static int s_settle_seconds = 3;

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

static double megabytes(size_t bytes) { return (double)bytes / 1e6; }

// Gives the memory freed by a round back to the system, so that every round
// allocates fresh memory, as a program that has just started does.
static void releaseMemory() { malloc_trim(0); }

// The generated scene file, made once per process.
static const std::string& scenePath(size_t* bytes) {
    static std::string path;
    static size_t size = 0;
    if (path.empty()) {
        NPdata* data = benchNewContext();
        int32_t made = benchBuildPinScene(data, kRoots, kChildren, kSeed);
        std::string text = benchSceneText(data);
        benchFreeContext(data);
        if (made != kSceneNodes || text.empty()) {
            fprintf(stderr, "cannot generate the scene (%d nodes, %zu bytes)\n", made, text.size());
            exit(1);
        }
        path = s_dir + "/scene.csv";
        if (!benchWriteFile(path, text)) exit(1);
        size = text.size();
        printf("scene: %d pin roots x %d children = %d nodes (+7 fixed), %.1f MB, %s\n", kRoots,
               kChildren, kSceneNodes, megabytes(size), path.c_str());
    }
    if (bytes) *bytes = size;
    return path;
}

// A fresh context with the scene loaded into it (console muted).
static NPdata* loadedContext(const std::string& path) {
    NPdata* data = benchNewContext();
    npConsoleMute(true);
    npFileLoad(path.c_str(), data);
    npConsoleMute(false);
    return data;
}

// The two states of memory a load can meet. On a virtual machine whose host takes
// freed memory back (a balloon with free-page reporting, about two seconds after
// the free), fresh memory costs many times what memory freed a moment ago costs.
// A program just started meets the first; each load variant is measured in both.
static void settleMemory() {
    if (s_settle_seconds > 0) sleep((unsigned)s_settle_seconds);
}

static void recycleMemory() {
    size_t size = size_t(1) << 30;
    char* p = (char*)mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
    if (p == MAP_FAILED) return;
    madvise(p, size, MADV_HUGEPAGE);
    for (size_t at = 0; at < size; at += 4096) p[at] = 1;
    munmap(p, size);
}

//------------------------------------------------------------------------------
// Benchmarks
//------------------------------------------------------------------------------

static void benchLoad() {
    size_t bytes = 0;
    const std::string& path = scenePath(&bytes);

    int32_t loaded = 0, naive_lines = 0, floor_lines = 0;
    auto ours = [&]() {
        NPdata* data = benchNewContext();
        npConsoleMute(true);
        double t0 = benchNow();
        npFileLoad(path.c_str(), data);
        double t = benchNow() - t0;
        npConsoleMute(false);
        loaded = data->node_count;
        benchFreeContext(data);
        releaseMemory();
        return t;
    };
    auto naive = [&]() {
        std::vector<void*> records;
        records.reserve(kSceneNodes + 16);
        double t0 = benchNow();
        naive_lines = npNaiveLoad(path.c_str(), &records);
        double t = benchNow() - t0;
        for (void* r : records) free(r);
        releaseMemory();
        return t;
    };
    auto floor = [&]() {
        void* block = nullptr;
        double t0 = benchNow();
        floor_lines = npFloorLoad(path.c_str(), &block);
        double t = benchNow() - t0;
        free(block);
        return t;
    };
    // The program maps the file instead of reading it: the same floor without the
    // copy of the text, to show how much of ours is above the least a load must do.
    auto mapped_floor = [&]() {
        void* block = nullptr;
        double t0 = benchNow();
        npFloorLoadMapped(path.c_str(), &block);
        double t = benchNow() - t0;
        free(block);
        return t;
    };
    // Not a yardstick but a part of ours: the fresh memory of the node records
    // alone, taken on one thread as the node pool takes it (2 MiB blocks advised
    // as huge pages). The load has its scanning threads fault it in while it
    // makes the nodes, so this much is off its own thread.
    auto memory = [&]() {
        size_t block = size_t(2) << 20;
        size_t size = ((size_t)kSceneNodes * sizeof(NPnode) + block - 1) / block * block;
        double t0 = benchNow();
        char* p = (char*)mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
        if (p == MAP_FAILED) return 0.0;
        madvise(p, size, MADV_HUGEPAGE);
        for (size_t at = 0; at < size; at += 4096) p[at] = 1;
        double t = benchNow() - t0;
        munmap(p, size);
        return t;
    };
    struct State {
        const char* title;
        const char* tag;
        std::function<void()> before;
    };
    const State states[] = {
        {"memory settled before each run (as for a program just started)", "settled",
         settleMemory},
        {"memory freed a moment before each run", "recycled", recycleMemory},
    };
    for (const State& state : states) {
        printf("\n== node-file load, %s: %d rounds, median\n", state.title, s_rounds);
        std::vector<double> lo;
        std::vector<double> m =
            benchMedians({ours, naive, floor, memory, mapped_floor}, s_rounds, &lo, state.before);
        benchLine("ours (npFileLoad, fresh context)", m[0], lo[0],
                  benchFormat("%7.1f MB/s  %d nodes in the context", megabytes(bytes) / m[0],
                              loaded));
        benchLine("naive (sscanf + calloc per line)", m[1], lo[1],
                  benchFormat("%7.1f MB/s  %d lines", megabytes(bytes) / m[1], naive_lines));
        benchLine("floor (read, count, zero block)", m[2], lo[2],
                  benchFormat("%7.1f MB/s  %d lines", megabytes(bytes) / m[2], floor_lines));
        benchLine("floor, file mapped (map, count, zero)", m[4], lo[4],
                  benchFormat("%7.1f MB/s", megabytes(bytes) / m[4]));
        benchLine("part of ours: node memory, one thread", m[3], lo[3],
                  benchFormat("%7.1f MB of records faulted in (on the scanning threads)",
                              megabytes((size_t)kSceneNodes * sizeof(NPnode))));
        benchRatio(benchFormat("load vs naive, %s", state.tag).c_str(), "ours", m[0], "naive",
                   m[1], 0.15);
        benchRatio(benchFormat("load vs floor, %s", state.tag).c_str(), "ours", m[0], "floor",
                   m[2], 1.2);
        benchRatio(benchFormat("load vs mapped floor, %s", state.tag).c_str(), "ours", m[0],
                   "mapped floor", m[4], 0.0);
    }

    // Allocations of one load, per node created.
    NPdata* data = benchNewContext();
    npConsoleMute(true);
    int32_t before = data->node_count;
    benchAllocCountBegin();
    npFileLoad(path.c_str(), data);
    int64_t allocs = benchAllocCountEnd();
    npConsoleMute(false);
    int32_t made = data->node_count - before;
    printf("  allocations in one load: %lld for %d new nodes (%.3f per node)\n",
           (long long)allocs, made, made ? (double)allocs / made : 0.0);
    benchFreeContext(data);
}

static void benchSave() {
    const std::string& path = scenePath(nullptr);
    printf("\n== node-file save: %d rounds, median (output buffers touched beforehand)\n",
           s_rounds);
    NPdata* data = loadedContext(path);
    char* ours_text = (char*)malloc(kNPtextBufferSize);
    char* naive_text = (char*)malloc(kNPtextBufferSize);
    if (!ours_text || !naive_text) exit(1);
    memset(ours_text, 0, kNPtextBufferSize);
    memset(naive_text, 0, kNPtextBufferSize);

    int ours_length = 0;
    size_t naive_length = 0;
    auto ours = [&]() {
        double t0 = benchNow();
        ours_length = npCSVWriteScene(data, ours_text);
        return benchNow() - t0;
    };
    auto naive = [&]() {
        double t0 = benchNow();
        naive_length = npNaiveWriteScene(data, naive_text, kNPtextBufferSize);
        return benchNow() - t0;
    };
    auto floor = [&]() {
        double t0 = benchNow();
        memcpy(naive_text, ours_text, (size_t)ours_length);
        benchKeep(naive_text[0]);
        return benchNow() - t0;
    };
    std::vector<double> lo;
    std::vector<double> m = benchMedians({ours, naive, floor}, s_rounds, &lo);
    // The floor copied the program's text over the naive one: write it once more.
    naive_length = npNaiveWriteScene(data, naive_text, kNPtextBufferSize);
    bool same = ours_length > 0 && (size_t)ours_length == naive_length &&
                memcmp(ours_text, naive_text, naive_length) == 0;
    double mb = megabytes((size_t)(ours_length > 0 ? ours_length : 0));
    benchLine("ours (npCSVWriteScene)", m[0], lo[0],
              benchFormat("%7.1f MB/s  %d bytes", mb / m[0], ours_length));
    benchLine("naive (snprintf per field)", m[1], lo[1],
              benchFormat("%7.1f MB/s  %zu bytes", mb / m[1], naive_length));
    benchLine("floor (memcpy of the text)", m[2], lo[2], benchFormat("%7.1f MB/s", mb / m[2]));
    printf("  output byte-identical to the naive writer: %s\n", same ? "yes" : "NO");
    benchRatio("save vs naive", "ours", m[0], "naive", m[1], 0.20);
    benchRatio("save vs floor", "ours", m[0], "floor", m[2], 0.0);
    benchSummary("save output", same ? "byte-identical" : "DIFFERS", "naive writer", "-",
                 "identical", same ? "met" : "MISSED");
    data->write_cursor = data->io.write_end = nullptr;
    free(ours_text);
    free(naive_text);
    benchFreeContext(data);
}

static void benchChannel() {
    printf("\n== channel parse: %d samples x %d channels, %d rounds, median\n", kChannelSamples,
           kNPchannelFileColumns, s_rounds);
    std::string text = benchChannelText(kChannelSamples, kSeed);
    printf("channel text: %.1f MB\n", megabytes(text.size()));
    NPdata* data = benchNewContext();
    size_t table_size = (size_t)kNPchannelMax * kNPchannelSampleMax;
    float* table = (float*)calloc(table_size, sizeof(float));
    if (!table) exit(1);
    memset(table, 0, table_size * sizeof(float));

    int32_t naive_samples = 0;
    auto ours = [&]() {
        npConsoleMute(true);
        double t0 = benchNow();
        npChannelParse(text.data(), text.size(), data);
        double t = benchNow() - t0;
        npConsoleMute(false);
        return t;
    };
    auto naive = [&]() {
        double t0 = benchNow();
        naive_samples = npNaiveChannelParse(text.c_str(), text.size(), table);
        return benchNow() - t0;
    };
    std::vector<double> lo;
    std::vector<double> m = benchMedians({ours, naive}, s_rounds * 2, &lo);
    size_t used = (size_t)kNPchannelFileColumns * kNPchannelSampleMax;
    bool same = memcmp(data->channel_data, table, used * sizeof(float)) == 0;
    double mb = megabytes(text.size());
    benchLine("ours (npChannelParse)", m[0], lo[0],
              benchFormat("%7.1f MB/s  frame_limit %d", mb / m[0], data->frame_limit));
    benchLine("naive (strtof per field)", m[1], lo[1],
              benchFormat("%7.1f MB/s  %d samples", mb / m[1], naive_samples));
    printf("  values identical to strtof's: %s\n", same ? "yes" : "NO");
    benchRatio("channel parse vs strtof", "ours", m[0], "strtof", m[1], 0.5);
    free(table);
    benchFreeContext(data);
}

// Only the program's load, `s_rounds` times: a target for perf and callgrind.
static void profileLoad() {
    const std::string& path = scenePath(nullptr);
    for (int r = 0; r < s_rounds; r++) {
        NPdata* data = benchNewContext();
        settleMemory();
        npConsoleMute(true);
        double t0 = benchNow();
        npFileLoad(path.c_str(), data);
        double t = benchNow() - t0;
        npConsoleMute(false);
        benchLine("ours (npFileLoad, fresh context)", t, "");
        benchFreeContext(data);
        releaseMemory();
    }
}

// Run in a process of its own, so that the peak is this load's.
static void benchMemory() {
    // The scene is generated in a child process: its building must not count
    // in this process's peak.
    pid_t child = fork();
    if (child == 0) {
        scenePath(nullptr);
        fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        exit(1);
    const std::string path = s_dir + "/scene.csv";
    printf("\n== memory of a loaded scene\n");
    NPdata* data = benchNewContext();
    int32_t before = data->node_count;
    int64_t peak0 = benchPeakRss(), rss0 = benchCurrentRss();
    npConsoleMute(true);
    npFileLoad(path.c_str(), data);
    npConsoleMute(false);
    int64_t peak1 = benchPeakRss(), rss1 = benchCurrentRss();
    int32_t made = data->node_count - before;
    if (made <= 0) exit(1);
    printf("  empty program: peak %.1f MB, resident %.1f MB\n", megabytes((size_t)peak0),
           megabytes((size_t)rss0));
    printf("  after the load: peak %.1f MB, resident %.1f MB, %d new nodes\n",
           megabytes((size_t)peak1), megabytes((size_t)rss1), made);
    double per_peak = (double)(peak1 - peak0) / made;
    double per_rss = (double)(rss1 - rss0) / made;
    printf("  bytes per node: %.0f at the peak (the file's text included), %.0f resident after it\n",
           per_peak, per_rss);
    printf("  (node record %zu bytes, pin record %zu bytes; %.1f MB on huge pages)\n",
           sizeof(NPnode), sizeof(NPpin), megabytes((size_t)benchHugePageRss()));
    benchSummary("memory per node", benchFormat("%.0f B resident", per_rss),
                 benchFormat("%.0f B at the peak", per_peak), "-", "<= 700 B resident",
                 per_rss <= 700.0 ? "met" : "MISSED");
    benchFreeContext(data);
}

// Starts the program in its own folder and times the first "System Ready" line.
static double startOnce(const char* vexa, const std::string& folder) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1.0;
    double t0 = benchNow();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execl(vexa, vexa, (char*)nullptr);
        _exit(127);
    }
    close(pipe_fds[1]);
    if (pid < 0) {
        close(pipe_fds[0]);
        return -1.0;
    }
    std::string out;
    char chunk[4096];
    double t = -1.0;
    for (;;) {
        ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        out.append(chunk, (size_t)n);
        if (out.find("System Ready") != std::string::npos) {
            t = benchNow() - t0;
            break;
        }
    }
    kill(pid, SIGTERM);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return t;
}

static void benchStartup(const char* given) {
    // The child changes its folder before it starts the program.
    char* absolute = realpath(given, nullptr);
    if (!absolute) {
        perror(given);
        exit(1);
    }
    std::string program = absolute;
    free(absolute);
    const char* vexa = program.c_str();
    std::string folder = vexa;
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    printf("\n== start-up to \"System Ready\": %d runs, median\n", s_rounds);
    bool failed = false;
    auto once = [&]() {
        double t = startOnce(vexa, folder);
        if (t < 0) failed = true;
        return t;
    };
    std::vector<double> lo;
    std::vector<double> m = benchMedians({once}, s_rounds, &lo);
    if (failed) {
        printf("  the program did not reach \"System Ready\" (no display?)\n");
        benchSummary("start-up to System Ready", "failed", "-", "-", "-", "-");
        return;
    }
    benchLine("vexa, process start to System Ready", m[0], lo[0], "");
    benchSummary("start-up to System Ready", benchFormat("%.1f ms", m[0] * 1e3), "-", "-", "-",
                 "-");
}

// The history's share of a load: the same load with and without the history
// recording it, then undoing and redoing it, and what the history holds per node.
static void benchUndo() {
    const std::string& path = scenePath(nullptr);
    printf("\n== undo of a load of %d nodes: %d rounds, medians (memory freed just before)\n",
           kSceneNodes, s_rounds);
    size_t held = 0;
    double undo_s = 0, redo_s = 0;
    auto recorded = [&]() {
        NPdata* data = benchNewContext();
        npUndoInstall(data);
        npConsoleMute(true);
        double t0 = benchNow();
        npUndoBegin(data, kNPcmdOpenFile);
        npFileLoad(path.c_str(), data);
        npUndoEnd(data);
        double t = benchNow() - t0;
        held = npUndoStats(data).bytes;
        double t1 = benchNow();
        npUndo(data);
        double t2 = benchNow();
        npRedo(data);
        double t3 = benchNow();
        npConsoleMute(false);
        undo_s = t2 - t1;
        redo_s = t3 - t2;
        benchFreeContext(data);
        releaseMemory();
        return t;
    };
    auto plain = [&]() {
        NPdata* data = benchNewContext();
        npConsoleMute(true);
        double t0 = benchNow();
        npFileLoad(path.c_str(), data);
        double t = benchNow() - t0;
        npConsoleMute(false);
        benchFreeContext(data);
        releaseMemory();
        return t;
    };
    std::vector<double> lo;
    std::vector<double> m = benchMedians({recorded, plain}, s_rounds, &lo, recycleMemory);
    benchLine("load kept in the history", m[0], lo[0], "");
    benchLine("load without a history", m[1], lo[1], "");
    benchLine("undo of that load (last round)", undo_s, "");
    benchLine("redo of it (last round)", redo_s, "");
    printf("  history: %.1f MB, %zu bytes per node added\n", megabytes(held), held / (size_t)kSceneNodes);
    // The history keeps about half of what the loaded nodes take again: it may
    // cost as much as the load itself, no more.
    benchRatio("load kept in the history", "with history", m[0], "without", m[1], 2.0);
}

//------------------------------------------------------------------------------
// Entry
//------------------------------------------------------------------------------

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int i = 1;
    for (; i < argc; i++) {
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) s_rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) s_dir = argv[++i];
        else if (strcmp(argv[i], "--settle") == 0 && i + 1 < argc)
            s_settle_seconds = atoi(argv[++i]);
        else break;
    }
    if (s_rounds < 1) s_rounds = 1;
    const char* what = i < argc ? argv[i] : "";
    if (strcmp(what, "startup") == 0 && i + 1 < argc) {
        benchStartup(argv[i + 1]);
        return 0;
    }
    if (s_dir.empty() || !*what) {
        fprintf(stderr,
                "usage: %s [--rounds N] [--settle SECONDS] --dir TMPDIR\n"
                "           load|save|channel|undo|data|memory|profile-load\n"
                "       %s [--rounds N] startup PATH_TO_VEXA\n",
                argv[0], argv[0]);
        return 2;
    }
    bool all = strcmp(what, "data") == 0;
    if (all || strcmp(what, "load") == 0) benchLoad();
    if (all || strcmp(what, "save") == 0) benchSave();
    if (all || strcmp(what, "channel") == 0) benchChannel();
    if (all || strcmp(what, "undo") == 0) benchUndo();
    if (strcmp(what, "memory") == 0) benchMemory();
    if (strcmp(what, "profile-load") == 0) profileLoad();
    return 0;
}
