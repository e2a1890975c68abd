// SPDX-License-Identifier: MIT
// Batch runs for scripts and documentation: load the files, draw a number of
// frames in a hidden window of a given size, write a picture and/or a movie of
// them and exit, without game mode or full screen (an X display is still
// needed; xvfb-run gives one).
//   vexa --screenshot out.png [--size WxH] [--frames N] [--play] FILE...
//   vexa --movie out.mp4 --frames N [--size WxH] [--play] FILE...
#ifndef VEXA_APP_BATCH_H
#define VEXA_APP_BATCH_H

#include <cstdint>
#include <cstdio>

#include "core/data.h"

struct NPbatchOptions {
    bool active;              // --screenshot or --movie given
    const char* screenshot;   // NULL when not given
    const char* movie;
    int32_t width, height;    // [1280 x 720]
    int32_t frames;           // [1] frames drawn before the files are written
    bool play;                // load and play the channel file
    bool size_given, frames_given;
};

constexpr int32_t kNPbatchSideMin = 2;
constexpr int32_t kNPbatchSideMax = 8192;
constexpr int32_t kNPbatchFramesMax = 1000000;
constexpr int kNPbatchUsageStatus = 2;

// The defaults: no batch run, 1280 x 720, one frame.
void npBatchOptionsDefault(NPbatchOptions* options);
// Takes the value of one batch option as the command line gave it ("screenshot",
// "movie", "size", "frames" or "play", without "--"). Returns 0, or
// kNPbatchUsageStatus after a message on `errors` (none when NULL) when the
// value is wrong.
int npBatchOptionSet(NPbatchOptions* options, const char* name, const char* value,
                     FILE* errors = stderr);
// After every option: sets `active`, and refuses --size, --frames and --play
// without --screenshot or --movie (kNPbatchUsageStatus, after a message).
int npBatchOptionsCheck(NPbatchOptions* options, FILE* errors = stderr);

// After the stereo start-up: fits the view to the window, plays the channel file
// if asked, and drives the frames from the idle callback; the process exits once
// the files are written (status 0, or 1 when one could not be written).
void npBatchStart(NPdata* data, const NPbatchOptions& options);

#endif
