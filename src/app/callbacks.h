// SPDX-License-Identifier: MIT
// The program's GLUT callbacks, all registered here: each hands its event down
// to the layer it belongs to as a plain call. Keys and the mouse are offered to
// the interface layer first and go on to the scene unless a panel or a text
// field takes them (the keys through app/keys.h, which runs the extra keys'
// actions); a press on the scene picks through the pick frame.
#ifndef VEXA_APP_CALLBACKS_H
#define VEXA_APP_CALLBACKS_H

#include "display/window.h"

// Registers every callback on the current window: the keyboard's, the mouse's,
// the pointer's entry and passive motion, and `view` (a display path's handlers).
// A new window (game mode) wants this again.
void npAppRegisterWindow(const NPviewHandlers& view);
// Registers only the display, reshape and idle callbacks of `view` on the
// current window: a display path taking over from another.
void npAppRegisterView(const NPviewHandlers& view);
// The full-screen toggle the commands reach through their hook: the display's
// toggle, then the plain path's callbacks on the window it leaves current.
void npAppFullScreenToggle();

// The mouse callbacks as registered (the process context), apart for tests.
void npAppMouseButton(int button, int state, int x, int y);
void npAppMouseMotion(int x, int y);

#endif
