// The pool that runs parts of a job in parallel: every part runs exactly once
// per job, jobs back to back never mix, and a call made from inside a part runs
// its own parts on the calling thread.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
