// SPDX-License-Identifier: MIT
// The glyph lists and texture maps of each GL context, made once per context.
// A full-screen change that keeps the window keeps its context, and with it
// every list and texture already there; only a new context gets new ones.
#ifndef VEXA_RENDER_GL_CONTEXT_H
#define VEXA_RENDER_GL_CONTEXT_H

#include "core/data.h"

// Readies the current context (the current GLUT window's): builds the glyph
// lists and loads the textures the first time, else makes the ones it holds
// current again ("Textures kept: N in this GL context").
void npGlContextPrepare(NPdata* data);
// Forgets every context but the one of `window`: the others went away with
// their windows (a game-mode window that was left), and their names with them.
void npGlContextKeepOnly(NPdata* data, int32_t window);

#endif
