// SPDX-License-Identifier: MIT
// The window lookup on a real X server: titles set through WM_NAME and through
// _NET_WM_NAME (UTF-8).
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// ## platform-5: a top-level window is found by its title
TEST(PlatformX, FindWindowByTitle) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "no X display";
    Window root = DefaultRootWindow(dpy);
    std::string plain = "vexa plain " + std::to_string(getpid());
    std::string utf8 = "vexa \xc3\xa9t\xc3\xa9 " + std::to_string(getpid());
    Window a = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
    Window b = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(dpy, a, plain.c_str());
    Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8_string = XInternAtom(dpy, "UTF8_STRING", False);
    XChangeProperty(dpy, b, net_name, utf8_string, 8, PropModeReplace,
                    (const unsigned char*)utf8.c_str(), (int)utf8.size());
    XMapWindow(dpy, a);
    XMapWindow(dpy, b);
    XSync(dpy, False);
    EXPECT_EQ(npPlatformFindWindow(plain.c_str()), (unsigned long)a);         // platform-5.1
    EXPECT_EQ(npPlatformFindWindow(utf8.c_str()), (unsigned long)b);          // platform-5.2
    EXPECT_EQ(npPlatformFindWindow((plain + "x").c_str()), 0ul);              // platform-5.3
    XDestroyWindow(dpy, a);
    XDestroyWindow(dpy, b);
    XCloseDisplay(dpy);
}

}  // namespace
