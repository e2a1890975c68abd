// SPDX-License-Identifier: MIT
// The history of scene changes: every command that changes nodes is one step that
// can be undone and redone exactly. A step keeps images of the node records it
// touched (before and after), the subtrees it deleted and the nodes it created,
// never a copy of the whole scene. The node store and the loader report what
// they are about to change through the context's hooks. Main thread only.
#ifndef VEXA_COMMANDS_UNDO_H
#define VEXA_COMMANDS_UNDO_H

#include <cstddef>
#include <cstdint>

#include "core/data.h"

// Steps that no command code names.
enum : int32_t {
    kNPundoDrag = -1,      // a mouse press, the drag it starts and its fade
    kNPundoNewScene = -2,  // back to the scene of start-up
    kNPundoOpen = -3,      // a file opened in place of the scene
    kNPundoEdit = -4,      // a value typed into the inspector
};

// The history keeps the newest steps within both bounds; the oldest go first.
constexpr size_t kNPundoMaxBytes = (size_t)256 << 20;
constexpr int32_t kNPundoMaxSteps = 100000;

// Allocates the history of this context, remembers the scene as it is now as the
// scene a new scene returns to, and installs the hooks. False when memory cannot
// be had (nothing is recorded then).
bool npUndoInstall(NPdata* data);
// The hooks through which the store and the loader reach the history (part of
// npCommandsInstallHooks).
void npUndoInstallHooks(NPdataHooks* hooks);

// Opens and closes one step; nested pairs belong to the outermost one, whose code
// names the step. A step that changed nothing leaves no trace.
void npUndoBegin(NPdata* data, int32_t code);
void npUndoEnd(NPdata* data);
// Closes the open step and takes back what it did (a command that found it had
// nothing to do after all); prints nothing.
void npUndoAbort(NPdata* data);

// Before a node record changes: keeps its image once per step.
void npUndoTouch(NPdata* data, NPnode* node);
// Before bytes [offset, offset + bytes) of a node record change, and nothing
// else of it that the step should keep.
void npUndoTouchField(NPdata* data, NPnode* node, size_t offset, size_t bytes);

// A mouse gesture is one step: the press (what the click marks and selects),
// then the drag it starts, which spans many frames, and its fade. Begin at the
// press, Pressed when the press has been handled, Release when the last button
// is up, Settled once the motion has faded (also a command, an undo or a redo
// end the gesture). GestureTouch names what the drag changes (bytes 0: the
// whole node); outside a gesture it opens one.
void npUndoGestureBegin(NPdata* data);
void npUndoGesturePressed(NPdata* data);
void npUndoGestureRelease(NPdata* data);
void npUndoGestureTouch(NPdata* data, NPnode* node, size_t offset = 0, size_t bytes = 0);
void npUndoGestureSettled(NPdata* data);

// Ctrl+Z and Ctrl+Y: one step each, with one line ("Undo: delete id 73 and 2 below
// it", "Nothing to undo"). True when a step was applied.
bool npUndo(NPdata* data);
bool npRedo(NPdata* data);

// Whether the scene differs from what was last loaded or saved completely.
bool npUndoChanged(NPdata* data);

// Puts the scene back to what it was when the history was installed (the scene
// of start-up): the fixed roots and preset cameras get their first values, every
// other node goes. Quiet; the caller opens the step around it.
void npUndoClearScene(NPdata* data);

// Bounds, for tests; 0 keeps a bound as it is.
void npUndoSetLimits(NPdata* data, size_t max_bytes, int32_t max_steps);
struct NPundoStats {
    int32_t steps;      // steps kept, undone ones included
    int32_t applied;    // of which this many are in effect (the rest can be redone)
    size_t bytes;       // what they hold
};
NPundoStats npUndoStats(const NPdata* data);

#endif
