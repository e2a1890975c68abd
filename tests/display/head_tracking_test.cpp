// SPDX-License-Identifier: MIT
// Head-tracking samples without a window: drop-outs and their easing with
// scripted packet times, the One Euro filter, inversion and re-centring.
#include <cmath>

#include "core/settings.h"
#include "display/head_tracking.h"
#include "support/context.h"

namespace {

NPstereoSettings defaults() {
    NPstereoSettings s;
    npStereoSettingsDefaults(&s);
    return s;
}

}  // namespace

// ## head-1: a pose older than 0.5 s is lost, the view eases back over a second,
// and samples returning resume it
TEST(HeadTracking, LossAndResumption) {
    const NPstereoSettings s = defaults();
    NPheadTracking head;
    npHeadTrackingReset(&head);
    const double sample[6] = {10.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // time, whether a packet arrived, the event, the x offset expected (cm; -1: between 0 and 10)
    static const struct { const char* tn; double t; bool packet; int32_t event; double x; } kSteps[] = {
        {"head-1.1", 1.00, true, kNPheadQuiet, 0.0},     // eases in from the nominal viewer
        {"head-1.2", 1.25, true, kNPheadQuiet, -1},
        {"head-1.3", 1.50, true, kNPheadQuiet, 10.0},
        {"head-1.4", 1.90, false, kNPheadQuiet, 10.0},   // 0.4 s old: still tracked
        {"head-1.5", 2.05, false, kNPheadLost, -1},      // 0.55 s old: lost, once, easing out
        {"head-1.6", 2.55, false, kNPheadQuiet, -1},     // half way back
        {"head-1.7", 3.10, false, kNPheadQuiet, 0.0},    // at the nominal viewer
        {"head-1.8", 9.00, false, kNPheadQuiet, 0.0},
        {"head-1.9", 9.10, true, kNPheadResumed, -1},
        {"head-1.10", 9.35, true, kNPheadQuiet, -1},
        {"head-1.11", 9.70, true, kNPheadQuiet, 10.0},
    };
    for (const auto& c : kSteps) {
        EXPECT_EQ(npHeadTrackingStep(&head, &s, c.t, c.packet ? sample : nullptr), c.event) << c.tn;
        double offset[6];
        npHeadTrackingOffset(&head, offset);
        if (c.x >= 0.0) {
            EXPECT_NEAR(offset[0], c.x, 1e-9) << c.tn;
        } else {
            EXPECT_GT(offset[0], 0.5) << c.tn;
            EXPECT_LT(offset[0], 9.5) << c.tn;
        }
    }
}

// ## head-2: the One Euro filter smooths jitter at rest and follows fast moves
TEST(HeadTracking, OneEuroFilter) {
    const NPstereoSettings s = defaults();
    // Jitter of +-0.5 cm at 60 Hz around 0: the output stays within a fraction.
    NPoneEuro rest = {};
    double worst = 0.0;
    for (int i = 0; i < 120; ++i) {
        const double y = npOneEuroFilter(&rest, (i % 2 ? 0.5 : -0.5), i / 60.0, s.filter_min_cutoff,
                                         s.filter_beta, kNPheadDerivativeCutoff);
        if (i > 10) worst = std::fmax(worst, std::fabs(y));
    }
    EXPECT_LT(worst, 0.15) << "head-2.1 jitter cut to under a third";

    // A fast move (1 m/s for 0.3 s): the lag with beta is well below a plain
    // low-pass at the same minimum cutoff.
    NPoneEuro fast = {}, plain = {};
    double lag_fast = 0.0, lag_plain = 0.0;
    for (int i = 0; i <= 18; ++i) {
        const double t = i / 60.0, x = 100.0 * t;
        lag_fast = x - npOneEuroFilter(&fast, x, t, s.filter_min_cutoff, s.filter_beta, 1.0);
        lag_plain = x - npOneEuroFilter(&plain, x, t, s.filter_min_cutoff, 0.0, 1.0);
    }
    EXPECT_LT(lag_fast, 0.5 * lag_plain) << "head-2.2 fast: " << lag_fast << " plain: " << lag_plain;
    // Same time twice: no division by zero, the last output again.
    const double again = npOneEuroFilter(&fast, 999.0, 18 / 60.0, 1.0, 0.05, 1.0);
    EXPECT_TRUE(std::isfinite(again)) << "head-2.3";
    EXPECT_LT(again, 100.0) << "head-2.3";
}

// ## head-3: inverted axes and re-centring
TEST(HeadTracking, InversionAndRecentre) {
    NPstereoSettings s = defaults();
    s.invert_x = 1;
    s.invert_roll = 1;
    NPheadTracking head;
    npHeadTrackingReset(&head);
    EXPECT_FALSE(npHeadTrackingRecentre(&head)) << "head-3.1 nothing to centre on";
    const double sample[6] = {4.0, 2.0, -3.0, 10.0, 5.0, 7.0};
    for (int i = 0; i < 60; ++i) npHeadTrackingStep(&head, &s, 1.0 + i / 60.0, sample);
    double offset[6];
    npHeadTrackingOffset(&head, offset);
    const double expected[6] = {-4.0, 2.0, -3.0, 10.0, 5.0, -7.0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(offset[i], expected[i], 1e-9) << "head-3.2 axis " << i;
    EXPECT_TRUE(npHeadTrackingRecentre(&head));
    npHeadTrackingOffset(&head, offset);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(offset[i], 0.0, 1e-9) << "head-3.3 axis " << i;
}
