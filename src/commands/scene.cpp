// SPDX-License-Identifier: MIT
// Whole-scene commands (see scene.h).
#include "commands/scene.h"

#include "commands/undo.h"
#include "core/console.h"
#include "core/node_store.h"
#include "io/dialog.h"
#include "commands/file.h"
#include "io/file.h"
#include "platform/memory.h"

// Replaces the whole scene, saves it, or decides whether the program may end. Clearing and loading
// run between npUndoBegin and npUndoEnd, so together they form one step of the history. An open
// that yields nothing ends in npUndoAbort instead, which plays the clearing backwards.
void npSceneNew(NPdata* data) {
    npUndoBegin(data, kNPundoNewScene);
    npUndoClearScene(data);
    npUndoEnd(data);
    npPrintf("New scene\n");
}

void npSceneOpen(NPdata* data) {
    FILE* file = (FILE*)npFileDialog(data, kNPdialogOpenFile);
    if (!file) return;
    npUndoBegin(data, kNPundoOpen);
    npUndoClearScene(data);
    data->load_line_count = 0;
    // Read after the clear, which can restart the ids and remake preset cameras: an earlier value
    // could lie above the loaded nodes' ids, or count those cameras as loaded.
    const int32_t first_new = npNodeNextId(data);
    npFileLoadOpen(file, data);
    // An imported table accepts no node lines but makes nodes all the same.
    bool made = false;
    for (int32_t id = first_new; id > 0 && id < npNodeNextId(data) && id < kNPnodeMax && !made; id++)
        made = data->node_by_id[id] != nullptr;
    if (data->load_line_count == 0 && !made) {
        // Nothing came of the file: the old scene stays, not an empty one.
        npUndoAbort(data);
        npPrintf("Nothing loaded: the scene is unchanged\n");
        return;
    }
    npUndoEnd(data);
}

void npSceneSaveAs(NPdata* data) {
    const char* path = (const char*)npFileDialog(data, kNPdialogSaveAs);
    if (!path) return;
    char* buffer = npTextBufferNew(kNPtextBufferSize);
    if (!buffer) {
        npPrintf("4214 error - malloc failed, cannot write file\n");
        return;
    }
    npFileSave(data, path, buffer);
}

bool npSceneQuitRequest(NPdata* data, long long now_ms) {
    constexpr long long kConfirmMs = 5000;
    if (!npUndoChanged(data)) return true;
    if (data->commands.quit_warned_ms > 0 && now_ms - data->commands.quit_warned_ms <= kConfirmMs) return true;
    // 0 means no warning yet, so a clock at 0 is stored as 1. After a warning at 1000, a press at
    // 6000 quits; one at 6001 warns afresh.
    data->commands.quit_warned_ms = now_ms > 0 ? now_ms : 1;
    npPrintf("Unsaved changes: press Ctrl+Q again to quit\n");
    return false;
}
