// SPDX-License-Identifier: MIT
// Mouse: the GLUT callbacks for buttons and motion; the arithmetic they drive
// is in commands/mouse_motion.h.
#ifndef VEXA_INPUT_MOUSE_H
#define VEXA_INPUT_MOUSE_H

#include "commands/mouse_motion.h"
#include "core/data.h"

// GLUT callbacks (process context).
void npMouseButton(int button, int state, int x, int y);
void npMouseMotion(int x, int y);

#endif
