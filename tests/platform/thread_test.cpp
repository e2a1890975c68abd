// SPDX-License-Identifier: MIT
// The pool that runs parts of a job in parallel: every part runs exactly once
// per job, jobs back to back never mix, and a call made from inside a part runs
// its own parts on the calling thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

struct Count {
    std::vector<std::atomic<int32_t>>* hits;
    int32_t job;
    std::atomic<int32_t>* wrong_job;
    int32_t* seen_job;
};

void countPart(void* arg, int32_t part) {
    Count* c = static_cast<Count*>(arg);
    (*c->hits)[static_cast<size_t>(part)].fetch_add(1);
    if (*c->seen_job != c->job) c->wrong_job->fetch_add(1);
}

// ## thread-1: two thousand jobs of varied sizes, back to back: each part of
//    each job once, and never a part run with another job's argument
TEST(ThreadParallel, EveryPartOncePerJob) {
    ASSERT_GE(npThreadParallelWidth(), 1);
    std::atomic<int32_t> wrong{0};
    int32_t current = 0;
    for (int32_t job = 0; job < 2000; job++) {
        const int32_t parts = 1 + (job * 37) % 200;
        std::vector<std::atomic<int32_t>> hits(static_cast<size_t>(parts));
        current = job;
        Count c{&hits, job, &wrong, &current};
        npThreadParallel(parts, countPart, &c);
        int32_t bad = 0;
        for (auto& h : hits) bad += h.load() != 1 ? 1 : 0;
        ASSERT_EQ(bad, 0) << "thread-1.1 job " << job;
    }
    EXPECT_EQ(wrong.load(), 0) << "thread-1.2";
    npThreadParallel(0, countPart, nullptr);  // nothing to do: fn never called
}

void nestedPart(void* arg, int32_t) {
    std::atomic<int32_t>* total = static_cast<std::atomic<int32_t>*>(arg);
    npThreadParallel(10, [](void* a, int32_t) { static_cast<std::atomic<int32_t>*>(a)->fetch_add(1); }, total);
}

// ## thread-2: a part that starts parts of its own gets them all done
TEST(ThreadParallel, NestedCallsRunInline) {
    std::atomic<int32_t> total{0};
    npThreadParallel(20, nestedPart, &total);
    EXPECT_EQ(total.load(), 200) << "thread-2.1";
}

// Nanoseconds the pool's threads have been on a core, from the kernel's
// accounting of each thread of this process (the pool names its threads).
int64_t poolCpuNs(int* threads) {
    int64_t ns = 0;
    *threads = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string at = std::string("/proc/self/task/") + e->d_name;
        char name[32] = {};
        FILE* f = fopen((at + "/comm").c_str(), "r");
        if (!f) continue;
        const bool pool = fgets(name, sizeof name, f) && strncmp(name, "vexa-pool", 9) == 0;
        fclose(f);
        if (!pool || !(f = fopen((at + "/schedstat").c_str(), "r"))) continue;
        long long on_cpu = 0;
        if (fscanf(f, "%lld", &on_cpu) == 1) {
            ns += on_cpu;
            (*threads)++;
        }
        fclose(f);
    }
    closedir(dir);
    return ns;
}

// ## thread-3: told to rest after each job, as a frame's stages end, the
//    workers sleep at once: a hundred frames of one quick job each keep them
//    on a core a small part of what polling for 2 ms after every job would
TEST(ThreadParallel, RestedWorkersSleep) {
    std::atomic<int32_t> total{0};
    auto job = [&] {
        npThreadParallel(npThreadParallelWidth() * 2,
                         [](void* a, int32_t) { static_cast<std::atomic<int32_t>*>(a)->fetch_add(1); }, &total);
    };
    job();  // the pool started
    int threads = 0;
    const int64_t before = poolCpuNs(&threads);
    if (threads == 0) GTEST_SKIP() << "no worker threads on this machine";
    constexpr int kFrames = 100;
    for (int frame = 0; frame < kFrames; frame++) {
        job();
        npThreadParallelRest();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    const int64_t spent = poolCpuNs(&threads) - before;
    EXPECT_EQ(total.load(), (kFrames + 1) * npThreadParallelWidth() * 2) << "thread-3.1";
    // Polling 0.3 ms after each job: threads x 30 ms in all; asleep, a tiny part of it.
    EXPECT_LT(spent, static_cast<int64_t>(threads) * kFrames * 300000 / 2)
        << "thread-3.2: " << threads << " workers on a core " << spent / 1000000 << " ms in " << kFrames << " frames";
}

}  // namespace
