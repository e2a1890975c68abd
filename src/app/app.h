// SPDX-License-Identifier: MIT
// The program's start-up and main loop, and the hooks through which the lower
// layers reach the higher ones.
#ifndef VEXA_APP_APP_H
#define VEXA_APP_APP_H

#include "core/data.h"

struct NPcmdLine;

// Fills npDataHooks() with every layer's entries. Call before the first
// npDataNew; anything that builds a context the way the program does needs it.
void npAppInstallHooks();

// The start-up sequence after the command line was read (app/cmdline.h): hooks,
// context, window, stereo path, logo and initial view. Returns the context, or
// NULL with the exit status in *status when the start-up failed (its message has
// been printed). A batch run gets a hidden window of its size instead of the
// full screen. `line` must outlive the context (its argv is the context's).
NPdata* npAppStart(NPcmdLine* line, int* status);

// Runs the GLUT main loop, then frees the context. Returns the exit status.
int npAppRun(NPdata* data);

#endif
