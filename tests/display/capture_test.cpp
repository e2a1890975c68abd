// SPDX-License-Identifier: MIT
// The movie's clock without a window: how often a drawn frame goes into a movie
// so that it plays in real time at its rate.
#include <gtest/gtest.h>

#include "display/capture.h"

namespace {

// ## capture-4: a frame fills the movie's frame times that began since the last
// one; faster frames are not needed; a long pause gives at most a second
TEST(CaptureMovieClock, Repeats) {
    struct Step { const char* tn; int64_t elapsed_ms; int repeat; int64_t slots_after; };
    const Step steps[] = {
        {"capture-4.1 the first frame", 0, 1, 1},
        {"capture-4.2 drawn again at once", 10, 0, 1},
        {"capture-4.3 still in the first frame time", 16, 0, 1},
        {"capture-4.4 the second frame time", 17, 1, 2},
        {"capture-4.5 a slow frame covers five", 100, 5, 7},
        {"capture-4.6 a five-second pause: one second", 5000, 60, 301},
        {"capture-4.7 back to one per frame time", 5017, 1, 302},
        {"capture-4.8 a clock that went back", -5, 0, 302},
    };
    int64_t slots = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(npCaptureMovieRepeat(s.elapsed_ms, 60, &slots), s.repeat) << s.tn;
        EXPECT_EQ(slots, s.slots_after) << s.tn;
    }
    int64_t none = 0;
    EXPECT_EQ(npCaptureMovieRepeat(100, 0, &none), 0) << "capture-4.9 no rate";
}

}  // namespace
