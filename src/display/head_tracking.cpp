// SPDX-License-Identifier: MIT
// Head-tracking samples: inversion, One Euro smoothing, re-centring, drop-outs.
#include "display/head_tracking.h"

#include <cmath>
#include <cstring>

static constexpr double kTwoPi = 6.283185307179586;

// The smoothing factor of a first-order low-pass at `cutoff` Hz over `dt` s.
static double alpha(double cutoff, double dt) {
    const double tau = 1.0 / (kTwoPi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

double npOneEuroFilter(NPoneEuro* f, double x, double t, double min_cutoff, double beta,
                       double derivative_cutoff) {
    if (!f->primed) {
        *f = {x, 0.0, t, 1};
        return x;
    }
    const double dt = t - f->time;
    if (!(dt > 0.0)) return f->value;
    const double speed = (x - f->value) / dt;
    f->speed += alpha(derivative_cutoff, dt) * (speed - f->speed);
    const double cutoff = min_cutoff + beta * std::fabs(f->speed);
    f->value += alpha(cutoff, dt) * (x - f->value);
    f->time = t;
    return f->value;
}

void npHeadTrackingReset(NPheadTracking* head) { memset(head, 0, sizeof *head); }

int32_t npHeadTrackingStep(NPheadTracking* head, const NPstereoSettings* s, double now,
                           const double raw[6]) {
    int32_t event = kNPheadQuiet;
    if (raw) {
        if (head->lost) {
            // The filter's memory is of another time; start it afresh.
            for (NPoneEuro& f : head->filters) f.primed = 0;
            head->lost = 0;
            event = kNPheadResumed;
        }
        const uint8_t invert[6] = {s->invert_x, s->invert_y, s->invert_z,
                                   s->invert_yaw, s->invert_pitch, s->invert_roll};
        for (int i = 0; i < 6; ++i) {
            const double x = invert[i] ? -raw[i] : raw[i];
            head->filtered[i] = npOneEuroFilter(&head->filters[i], x, now, s->filter_min_cutoff,
                                                s->filter_beta, kNPheadDerivativeCutoff);
        }
        head->has_sample = 1;
        head->sample_time = now;
    }
    if (head->has_sample && !head->lost && now - head->sample_time > kNPheadLostAfter) {
        head->lost = 1;
        event = kNPheadLost;
    }

    // Linear easing of the weight, both ways, so that neither a drop-out nor a
    // return (nor the first sample) makes the view jump.
    const double dt = head->step_time > 0.0 ? now - head->step_time : 0.0;
    head->step_time = now;
    if (dt > 0.0) {
        if (head->has_sample && !head->lost)
            head->weight = std::fmin(1.0, head->weight + dt / kNPheadEaseIn);
        else
            head->weight = std::fmax(0.0, head->weight - dt / kNPheadEaseOut);
    }
    return event;
}

void npHeadTrackingOffset(const NPheadTracking* head, double out[6]) {
    // Smoothstep: no jolt where the easing starts or ends.
    const double w = head->weight * head->weight * (3.0 - 2.0 * head->weight);
    for (int i = 0; i < 6; ++i)
        out[i] = head->has_sample ? w * (head->filtered[i] - head->centre[i]) : 0.0;
}

bool npHeadTrackingRecentre(NPheadTracking* head) {
    if (!head->has_sample) return false;
    memcpy(head->centre, head->filtered, sizeof head->centre);
    return true;
}
