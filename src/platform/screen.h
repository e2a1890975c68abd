// SPDX-License-Identifier: MIT
// The physical size of the monitor a window is on, as the X server reports it.
#ifndef VEXA_PLATFORM_SCREEN_H
#define VEXA_PLATFORM_SCREEN_H

// The monitor under the point (x, y) of the root window (a window's centre).
struct NPscreenInfo {
    int x, y;                 // the monitor's top left on the root window, pixels
    int width, height;        // pixels
    float width_mm;           // physical size as reported, 0 when unknown
    float height_mm;
};

// Fills `info` for the monitor containing (x, y), through XRandR's monitor list
// where the server has it, else the whole X screen. Returns false (info zeroed)
// when no display can be opened. A size the server does not know is left 0.
bool npPlatformScreenAt(int x, int y, NPscreenInfo* info);

#endif
