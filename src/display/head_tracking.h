// SPDX-License-Identifier: MIT
// What the program does with the head tracker's samples before the frustum sees
// them: axis inversion, a One Euro filter per axis (Casiez, Roussel and Vogel,
// CHI 2012), re-centring, and drop-out handling. A sample older than 0.5 s means
// the tracker is lost: the view eases back to the nominal viewer over a second and
// eases in again when samples return. Pure arithmetic over given times, so that
// scripted packet times can drive it.
#ifndef VEXA_DISPLAY_HEAD_TRACKING_H
#define VEXA_DISPLAY_HEAD_TRACKING_H

#include <cstdint>

#include "core/settings.h"

constexpr double kNPheadLostAfter = 0.5;      // seconds without a sample
constexpr double kNPheadEaseOut = 1.0;        // seconds back to the nominal viewer
constexpr double kNPheadEaseIn = 0.5;         // seconds back to the tracked head
constexpr double kNPheadDerivativeCutoff = 1.0;  // Hz, the filter's speed estimate

// One axis of the One Euro filter.
struct NPoneEuro {
    double value;            // last output
    double speed;            // last filtered derivative
    double time;             // time of the last input
    uint8_t primed;          // 0 until the first input
};

// Filters `x` taken at time `t` (seconds): a low-pass whose cutoff rises with the
// filtered speed, min_cutoff + beta * |speed|. The first input passes unchanged;
// an input at the same time as the last (or earlier) returns the last output.
double npOneEuroFilter(NPoneEuro* filter, double x, double t, double min_cutoff, double beta,
                       double derivative_cutoff);

enum NPheadEvent : int32_t { kNPheadQuiet = 0, kNPheadLost = 1, kNPheadResumed = 2 };

// The six axes as the tracker sends them: x, y, z in centimetres, yaw, pitch,
// roll in degrees.
struct NPheadTracking {
    NPoneEuro filters[6];
    double filtered[6];      // inverted and smoothed
    double centre[6];        // the nominal head, taken by a re-centre
    double sample_time;      // when the newest sample arrived
    double step_time;        // time of the last step
    double weight;           // 0 the nominal viewer .. 1 the tracked head
    uint8_t has_sample;      // a sample has ever arrived
    uint8_t lost;            // announced as lost
};

void npHeadTrackingReset(NPheadTracking* head);
// One frame at time `now`: `raw` is a new sample (NULL when none arrived since the
// last step). Returns the event to announce.
int32_t npHeadTrackingStep(NPheadTracking* head, const NPstereoSettings* settings, double now,
                           const double raw[6]);
// OUT: the head relative to the nominal one, eased by the weight (all 0 at the
// nominal viewer), in the tracker's units.
void npHeadTrackingOffset(const NPheadTracking* head, double out[6]);
// Takes the current filtered head as the nominal one. False when no sample has
// arrived yet.
bool npHeadTrackingRecentre(NPheadTracking* head);

#endif
