// SPDX-License-Identifier: MIT
// The monitor's physical size through XRandR 1.5 (one entry per monitor, with
// millimetres), falling back to the core protocol's whole-screen figures.
#include "platform/screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

static bool fromRandr(Display* dpy, int x, int y, NPscreenInfo* info) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event_base, &error_base)) return false;
    if (!XRRQueryVersion(dpy, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return false;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
    if (!monitors) return false;
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& m = monitors[i];
        if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height) {
            chosen = i;
            break;
        }
    }
    // A window off every monitor (or straddling the gap) takes the primary one.
    for (int i = 0; chosen < 0 && i < count; ++i)
        if (monitors[i].primary) chosen = i;
    if (chosen < 0 && count > 0) chosen = 0;
    if (chosen >= 0) {
        const XRRMonitorInfo& m = monitors[chosen];
        *info = {m.x, m.y, m.width, m.height, float(m.mwidth), float(m.mheight)};
    }
    XRRFreeMonitors(monitors);
    return chosen >= 0;
}

bool npPlatformScreenAt(int x, int y, NPscreenInfo* info) {
    memset(info, 0, sizeof *info);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    if (!fromRandr(dpy, x, y, info)) {
        const int screen = DefaultScreen(dpy);
        *info = {0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen),
                 float(DisplayWidthMM(dpy, screen)), float(DisplayHeightMM(dpy, screen))};
    }
    XCloseDisplay(dpy);
    return true;
}
