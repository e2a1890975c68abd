// The program's start-up and main loop, and the hooks through which the lower
// layers reach the higher ones.
#ifndef VEXA_APP_APP_H
#define VEXA_APP_APP_H

#include "core/data.h"

struct NPbatchOptions;

// Fills npDataHooks() with every layer's entries. Call before the first
// npDataNew; anything that builds a context the way the program does needs it.
void npAppInstallHooks();

// The start-up sequence: the command line, hooks, context, window, stereo path,
// logo and initial view. Returns the context, or NULL with the exit status in
// *status when the start-up failed (its message has been printed) or the
// command line ended it (0 after --help and --version, 2 after a wrong option).
// A batch run (app/batch.h; its options already taken out of argv) gets a
// hidden window of its size instead of the full screen.
NPdata* npAppStart(int argc, char** argv, int* status, const NPbatchOptions* batch = nullptr);

// Runs the GLUT main loop, then frees the context. Returns the exit status.
int npAppRun(NPdata* data);

#endif
