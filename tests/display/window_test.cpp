// SPDX-License-Identifier: MIT
#include <climits>

#include "display/window.h"
#include "support/context.h"

// ## window-1: pacing sleeps the rest of 16 ms since the last shown frame, never more
TEST(WindowPacing, SleepsTheRestOfTheInterval) {
    static const struct { const char* tn; int last, now, sleep; } kCases[] = {
        {"window-1.1", 1000, 1005, 11},     // two displays 5 ms apart
        {"window-1.2", 1000, 1000, 16},     // the first display: last = now
        {"window-1.3", 1000, 1015, 1},
        {"window-1.4", 1000, 1016, 0},      // a full interval has passed
        {"window-1.5", 1000, 1250, 0},      // a slow frame is followed at once
        {"window-1.6", 1000, 990, 0},       // clock went back: no sleep at all
        {"window-1.7", INT_MAX - 2, INT_MIN + 3, 0},  // the millisecond counter wrapped
    };
    for (const auto& c : kCases)
        EXPECT_EQ(npFramePacingDelay(c.last, c.now), c.sleep) << c.tn;
}

// ## window-2: paced on a simulated clock, frames start at least 16 ms apart, and
// exactly 16 ms apart while each draws in less (no 16/draw-time alternation)
TEST(WindowPacing, SteadyCadence) {
    static const struct { const char* tn; int draw_ms[6]; int steady; } kCases[] = {
        {"window-2.1", {10, 10, 10, 10, 10, 10}, 1},   // the case that used to alternate
        {"window-2.2", {3, 15, 1, 12, 8, 0}, 1},
        {"window-2.3", {10, 30, 10, 40, 2, 16}, 0},    // slow frames: followed at once
    };
    for (const auto& c : kCases) {
        int clock = 5000, last = clock, previous_start = -1;
        for (int i = 0; i < 6; i++) {
            clock += npFramePace(&last, clock);
            const int start = clock;
            EXPECT_EQ(last, start) << c.tn;
            if (previous_start >= 0) {
                EXPECT_GE(start - previous_start, 16) << c.tn << " frame " << i;
                if (c.steady) EXPECT_EQ(start - previous_start, 16) << c.tn << " frame " << i;
                else EXPECT_EQ(start - previous_start, c.draw_ms[i - 1] > 16 ? c.draw_ms[i - 1] : 16)
                         << c.tn << " frame " << i;
            }
            previous_start = start;
            clock += c.draw_ms[i];
        }
    }
}
