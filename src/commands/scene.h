// SPDX-License-Identifier: MIT
// Whole-scene commands of the extra keys: a new scene, opening a file in place of
// the scene, saving under a chosen name, and quitting without losing work.
#ifndef VEXA_COMMANDS_SCENE_H
#define VEXA_COMMANDS_SCENE_H

#include "core/data.h"

// Ctrl+N: back to the scene of start-up, as one step that can be undone.
void npSceneNew(NPdata* data);
// Ctrl+O: the open dialog; the chosen file replaces the scene, as one step. A
// file that gives no node leaves the scene as it was.
void npSceneOpen(NPdata* data);
// Ctrl+S: the save-as dialog, then the ordinary save of the scene to that file.
void npSceneSaveAs(NPdata* data);
// Ctrl+Q at `now_ms` (a steady clock): true when the program should end now.
// With unsaved changes the first press only warns; a second one within five
// seconds quits.
bool npSceneQuitRequest(NPdata* data, long long now_ms);

#endif
