// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets.
#include "fuzz_support.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "display/frame.h"
#include "core/console.h"
#include "core/node_check.h"
#include "core/node_store.h"
#include "commands/mouse_motion.h"
#include "io/file.h"
#include "platform/platform.h"

static std::string s_temp_dir;

static bool cancelChooser(int /*mode*/, char* /*path*/, size_t /*capacity*/) { return false; }

static void removeTempDir() {
    if (s_temp_dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(s_temp_dir, ec);
}

// libFuzzer ends a run with _Exit, past every atexit handler, so each process
// removes the folders of fuzzers that are no longer running ("vexa-fuzz-<pid>-").
static void removeStaleTempDirs(const char* base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("vexa-fuzz-", 0) != 0) continue;
        long pid = strtol(name.c_str() + 10, nullptr, 10);
        if (pid <= 0 || (kill((pid_t)pid, 0) != 0 && errno == ESRCH))
            std::filesystem::remove_all(entry.path(), ec);
    }
}

void npFuzzInit() {
    static bool done = false;
    if (done) return;
    done = true;
    // GTK and Xlib find no display, and the choosers are scripted anyway.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    npPlatformSetChooseAnswer(cancelChooser);
    // A memory-backed folder when there is one: saves sync the file they write.
    const char* base = getenv("TMPDIR");
    if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    removeStaleTempDirs(base);
    std::string pattern = std::string(base) + "/vexa-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) npFuzzFail("cannot make a temporary folder in %s", base);
    s_temp_dir = pattern + "/";
    atexit(removeTempDir);
}

// The working directory the fuzzer was started in; libFuzzer reads inputs and
// writes corpus and crash files relative to it.
static std::string s_start_dir;

void npFuzzEnterTempDir() {
    if (s_start_dir.empty()) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) npFuzzFail("cannot read the working directory");
        s_start_dir = cwd;
    }
    if (chdir(s_temp_dir.c_str()) != 0) npFuzzFail("cannot enter %s", s_temp_dir.c_str());
}

void npFuzzLeaveTempDir() {
    if (!s_start_dir.empty() && chdir(s_start_dir.c_str()) != 0)
        npFuzzFail("cannot go back to %s", s_start_dir.c_str());
}

void npFuzzAbsoluteArtifacts(int* argc, char*** argv) {
    for (int i = 1; i < *argc; i++)
        if (strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 ||
            strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
            return;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    static std::string flag = std::string("-artifact_prefix=") + cwd + "/";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, flag.data());
    args.push_back(nullptr);
    *argv = args.data();
    *argc = (int)args.size() - 1;
}

const std::string& npFuzzTempDir() { return s_temp_dir; }

// The context record is 32 MiB (the channel table), and allocating and freeing it
// for every input costs more than the input itself. So the first context is made
// by npDataNew, and later ones rebuild that same block: every node and table is
// freed as npDataFree frees them, the record is zeroed as calloc leaves it, and
// the steps of npDataNew run again. Only one context is alive at a time.
static NPdata* s_block = nullptr;
static bool s_block_in_use = false;

NPdata* npFuzzNewData() {
    if (s_block_in_use) npFuzzFail("two fuzz contexts at once");
    npConsoleMute(true);
    NPdata* data = s_block;
    if (!data) {
        npAppInstallHooks();
        data = s_block = npDataNew();
    } else {
        // What npDataNew does, on the block it allocated the first time. The
        // channel table is left alone unless an input wrote into it.
        const int32_t channels_dirty = data->io.channel_data_dirty;
        memset(data, 0, offsetof(NPdata, channel_data));
        char* after = (char*)data + offsetof(NPdata, channel_max);
        memset(after, 0, sizeof(NPdata) - offsetof(NPdata, channel_max));
        data->io.channel_data_dirty = channels_dirty;
        data->hooks = *npDataHooks();
        npFrameResetFirst(data);
        npMouseHistoryReset(data);
        if (!npInitScene(data)) data = nullptr;
        else {
            npDataDefaults(data);  // clears channel_data too
            data->motion_step = 0.2f;
            data->motion_step_fast = 2.0f;
        }
    }
    npConsoleMute(false);
    if (!data) npFuzzFail("no context");
    s_block_in_use = true;
    return data;
}

void npFuzzFreeData(NPdata* data) {
    npDataFreeNodes(data);
    s_block_in_use = false;
}

void npFuzzFail(const char* fmt, ...) {
    npConsoleCaptureEnd();
    npFuzzLeaveTempDir();
    va_list args;
    va_start(args, fmt);
    fprintf(stderr, "\n==vexa fuzz== ");
    vfprintf(stderr, fmt, args);
    fprintf(stderr, "\n");
    va_end(args);
    abort();
}

void npFuzzCheck(const NPdata* data, const char* where) {
    std::string why;
    if (!npNodeCheckInvariants(data, &why)) npFuzzFail("store broken after %s: %s", where, why.c_str());
}

uint64_t npFuzzShape(const NPdata* data) {
    uint64_t h = (uint64_t)data->node_count * 1000003u + (uint64_t)data->root_count * 7919u;
    const NPnode* nodes[] = {data->selected_node, data->selected_pin, data->selected_grid,
                             data->selected_camera};
    for (const NPnode* n : nodes) h = h * 31 + (uint64_t)(uintptr_t)n;
    return h * 31 + (uint64_t)data->root_index * 17 + (uint64_t)data->pin_root_index;
}

void npFuzzCheckIfChanged(const NPdata* data, uint64_t shape_before, const char* where) {
    if (npFuzzShape(data) == shape_before) return;
    static int32_t s_nodes = -1, s_roots = -1;
    if (data->node_count != s_nodes || data->root_count != s_roots) {
        s_nodes = data->node_count;
        s_roots = data->root_count;
        npFuzzCheck(data, where);
        return;
    }
    const NPnode* nodes[] = {data->selected_node, data->selected_pin, data->selected_grid,
                             data->selected_camera};
    for (const NPnode* n : nodes)
        if (n && (n->id <= 0 || n->id >= kNPnodeMax || data->node_by_id[n->id] != n))
            npFuzzFail("a selection is no live node after %s", where);
}

void npFuzzCaptureBegin() { npConsoleCaptureBegin(); }

std::string npFuzzCaptureEnd() { return npConsoleCaptureEnd(); }

static const char* const kSlotFiles[] = {"VEXA0001.CSV", "VEXA0002.CSV", "VEXA0003.CSV", "scene.csv"};

void npFuzzRemoveSlotFiles() {
    for (const char* name : kSlotFiles) unlink((s_temp_dir + name).c_str());
}

// Each open of the saved slot adds a copy of its pins, so a long input could
// double the scene again and again up to the id limit and run for many seconds;
// past kGrowthMax nodes the chooser cancels. Loads into big scenes are the node
// text target's and the limit tests' part.
constexpr int32_t kGrowthMax = 2000;

static bool slotChooser(int /*mode*/, char* path, size_t capacity) {
    const NPdata* data = npGetData();
    if (data && data->node_count > kGrowthMax) return false;
    std::string slot = s_temp_dir + kSlotFiles[0];
    if (access(slot.c_str(), R_OK) != 0 || slot.size() >= capacity) return false;
    memcpy(path, slot.c_str(), slot.size() + 1);
    return true;
}

void npFuzzScriptChoosers() { npPlatformSetChooseAnswer(slotChooser); }

NPfuzzSplit npFuzzSplit(const uint8_t* bytes, size_t size) {
    static const char kMarker[] = "\n==\n";
    const size_t marker = sizeof kMarker - 1;
    for (size_t i = 0; i + marker <= size; i++) {
        if (memcmp(bytes + i, kMarker, marker) != 0) continue;
        return {std::string((const char*)bytes, i + 1), {bytes + i + marker, size - i - marker}};
    }
    return {std::string(), {bytes, size}};
}

void npFuzzLoadText(NPdata* data, const std::string& text) {
    if (text.empty()) return;
    char* copy = (char*)malloc(text.size());
    if (!copy) npFuzzFail("no memory for a text copy");
    memcpy(copy, text.data(), text.size());
    npFuzzCaptureBegin();
    npCSVReadScene(data, copy, text.size());
    npFuzzCaptureEnd();
    free(copy);
    npFuzzCheck(data, "the node text before the events");
}

// -----------------------------------------------------------------------------
// Field-aware mutation

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

static const char* const kBoundaryValues[] = {
    "-2147483648", "-2147483648", "2147483647", "2147483647", "2147483648", "-2147483647",
    "-2147483646", "2147483646", "-1", "0", "1", "2", "3", "6",
    "262143", "262144", "262142", "266", "267", "16383", "16384", "420", "nan", "inf", "-inf",
    "1e39", "-1e39", "1e-46", "-0.0", "4294967296", "",
};

size_t npFuzzMutateFields(uint8_t* bytes, size_t size, size_t max_size, unsigned seed) {
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&x](uint64_t n) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return n ? x % n : 0;
    };
    // One in four mutations is libFuzzer's own: the bytes inside fields matter too.
    if (size == 0 || next(4) == 0) return LLVMFuzzerMutate(bytes, size, max_size);

    // The line to work on: one of the text's lines, picked at random.
    std::string text((const char*)bytes, size);
    std::vector<size_t> starts = {0};
    for (size_t i = 0; i + 1 < text.size(); i++)
        if (text[i] == '\n') starts.push_back(i + 1);
    size_t first = starts[next(starts.size())];
    size_t last = text.find('\n', first);
    if (last == std::string::npos) last = text.size();

    std::vector<std::string> fields;
    for (size_t p = first;;) {
        size_t comma = text.find(',', p);
        if (comma == std::string::npos || comma > last) {
            fields.push_back(text.substr(p, last - p));
            break;
        }
        fields.push_back(text.substr(p, comma - p));
        p = comma + 1;
    }
    const size_t n = fields.size();
    // Half the time a field of the tree columns (id, type, data, selected,
    // parent_id, branch_level, child_list_id, child_index, child_count), where
    // the id and count edges are: any of 94 columns alone reaches them too rarely.
    const size_t a = next(2) ? next(n < 9 ? n : 9) : next(n), b = next(n);
    switch (next(5)) {
    case 0: std::swap(fields[a], fields[b]); break;
    case 1: fields[b] = fields[a]; break;
    case 2: case 3:
        fields[a] = kBoundaryValues[next(sizeof kBoundaryValues / sizeof kBoundaryValues[0])];
        break;
    default:
        if (next(2) && n > 1) fields.erase(fields.begin() + (long)a);
        else fields.insert(fields.begin() + (long)a, fields[b]);
        break;
    }
    std::string line;
    for (size_t i = 0; i < fields.size(); i++) line += (i ? "," : "") + fields[i];
    std::string out = text.substr(0, first) + line + text.substr(last);
    if (out.size() > max_size) return LLVMFuzzerMutate(bytes, size, max_size);
    memcpy(bytes, out.data(), out.size());
    return out.size();
}
