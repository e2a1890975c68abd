// SPDX-License-Identifier: MIT
#include <climits>

#include "render/pin_grid.h"
#include "support/context.h"

// ## pin_grid-1: grid lines per axis are segments + 1, thinned past the cap with the
//    far edge kept, and none for a negative count
TEST(PinGridPlan, LinesPerAxis) {
    static const struct { const char* tn; int32_t segments, max; int32_t count, stride; bool edge; } kCases[] = {
        {"pin_grid-1.1", 12, 1024, 13, 1, false},
        {"pin_grid-1.2", 0, 1024, 1, 1, false},
        {"pin_grid-1.3", -1, 1024, 0, 1, false},
        {"pin_grid-1.4", INT_MIN, 1024, 0, 1, false},
        {"pin_grid-1.5", 1024, 1024, 1025, 1, false},
        {"pin_grid-1.6", 1025, 1024, 514, 2, true},    // 0, 2, ..., 1024 and the edge 1025
        {"pin_grid-1.7", 2048, 1024, 1025, 2, false},
        {"pin_grid-1.8", 64, 64, 65, 1, false},
        {"pin_grid-1.9", 100000, 64, 65, 1563, true},
    };
    for (const auto& c : kCases) {
        NPgridAxis p = npGridAxisPlan(c.segments, c.max);
        EXPECT_EQ(p.count, c.count) << c.tn;
        EXPECT_EQ(p.stride, c.stride) << c.tn;
        EXPECT_EQ(p.edge, c.edge) << c.tn;
    }
}

// ## pin_grid-2: however large the count, at most max + 2 lines, spanning the extent
TEST(PinGridPlan, HugeCountsStayBounded) {
    for (int32_t segments : {1025, 4097, 999999, 123456789, INT_MAX}) {
        for (int32_t max : {kNPgridLineMax, kNPgridLayerMax}) {
            NPgridAxis p = npGridAxisPlan(segments, max);
            EXPECT_LE(p.count, max + 2) << "pin_grid-2 segments " << segments;
            // The regular lines stay inside the extent; the edge line (if any) is on it.
            int64_t last = static_cast<int64_t>(p.count - 1 - (p.edge ? 1 : 0)) * p.stride;
            EXPECT_LE(last, segments) << "pin_grid-2 segments " << segments;
            if (!p.edge) {
                EXPECT_EQ(last, segments) << "pin_grid-2 segments " << segments;
            }
        }
    }
}
