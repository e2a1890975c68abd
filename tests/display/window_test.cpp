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
