// SPDX-License-Identifier: MIT
// The history and the whole-scene keys at start-up (see scene_keys.h).
#include "app/scene_keys.h"

#include "commands/overview.h"
#include "commands/scene.h"
#include "commands/undo.h"
#include "core/console.h"
#include "display/window.h"
#include "input/app_keys.h"
#include "platform/platform.h"

static void undoKey(NPdata* data) { npUndo(data); }
static void redoKey(NPdata* data) { npRedo(data); }

// The request gets the current time in milliseconds and decides: the window is told to quit only
// when it returns true, so a press it turns down leaves the program running.
static void quitKey(NPdata* data) {
    if (npSceneQuitRequest(data, npPlatformNowMs())) npWindowQuit();
}

void npSceneKeysInstall(NPdata* data) {
    // A failed install is reported but does not stop start-up: every key below is still set, undo
    // and redo included.
    if (!npUndoInstall(data)) npPrintf("err 4493 - malloc failed, changes cannot be undone\n");
    npAppKeySet(data, kNPappKeyUndo, undoKey);
    npAppKeySet(data, kNPappKeyRedo, redoKey);
    // A second key slot for redo, sharing the handler so that both act alike.
    npAppKeySet(data, kNPappKeyRedoAlt, redoKey);
    npAppKeySet(data, kNPappKeyNewScene, npSceneNew);
    npAppKeySet(data, kNPappKeySaveAs, npSceneSaveAs);
    npAppKeySet(data, kNPappKeyOpenReplace, npSceneOpen);
    npAppKeySet(data, kNPappKeyQuit, quitKey);
    npAppKeySet(data, kNPappKeyOverview, npOverviewToggle);
}
