// SPDX-License-Identifier: MIT
// The per-frame driver: playback position, mouse averaging, node update and the
// one-time command-line processing. It belongs to the display paths that run it
// once per shown frame (display/window.h, display/stereo.h); what it calls is all
// below them.
#ifndef VEXA_DISPLAY_FRAME_H
#define VEXA_DISPLAY_FRAME_H

#include "core/data.h"

// One frame: the playback step, the mouse averaging, the node update
// (commands/update.h) and, on the first call, the command line's files and page
// address.
void npFrameUpdate(NPdata* data);

// Counts one playback step at `now_us` (microseconds on a steady clock) into
// playback_steps_per_s, which is set anew from each span of half a second or more;
// without a channel cycle to play it is 0.
void npFramePlaybackRate(NPdata* data, long long now_us);

// True for a command-line argument that is the record page address: one that
// starts with http:// or https://. Every other argument is a node file.
bool npArgIsPageAddress(const char* arg);

// Arms the first-frame flag again (a new context's first frame processes argv).
void npFrameResetFirst(NPdata* data);

#endif
