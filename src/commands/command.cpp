// SPDX-License-Identifier: MIT
// The command dispatcher: routes codes by range, applies node commands to every
// marked node when the current pin is marked, and owns the global settings.
#include "commands/command.h"

#include "commands/motion.h"
#include "commands/mouse_motion.h"
#include "commands/preset.h"
#include "commands/property.h"
#include "commands/select.h"
#include "commands/undo.h"
#include "core/console.h"
#include "core/tree_walk.h"
#include "commands/file.h"
#include "io/file.h"

// ---- routing

static bool isFileCode(int32_t code) {
    return (code >= kNPcmdOpenDialog && code <= kNPcmdOpenDialog2) ||
           (code >= kNPcmdRecordPage && code <= kNPcmdFileSpare2);
}

static bool isGlobalCode(int32_t code) {
    switch (code) {
    case kNPcmdReservedToggle1: case kNPcmdReservedToggle2: case kNPcmdBackground:
    case kNPcmdNormalize: case kNPcmdShadeModel: case kNPcmdAlphaMode: case kNPcmdFullScreen:
    case kNPcmdStereoRequest:
        return true;
    default:
        return false;
    }
}

static bool isSelectCode(int32_t code) {
    return code == kNPcmdNew || code == kNPcmdDelete || code == kNPcmdNextPin ||
           code == kNPcmdChild || (code >= kNPcmdGrid && code <= kNPcmdSlot3) ||
           code == kNPcmdAxes;
}

static bool isPresetCode(int32_t code) { return code >= kNPcmdPreset1 && code <= kNPcmdPreset8; }

// Every command is one step of the history (the outermost one, when commands
// send further commands); a command that changes no node leaves no step.
static void dispatch(int32_t code, NPdata* data);

void npCommand(int32_t code, NPdata* data) {
    npUndoBegin(data, code);
    dispatch(code, data);
    npUndoEnd(data);
}

static void dispatch(int32_t code, NPdata* data) {
    if (isFileCode(code)) {
        npFileCommand(code, data);
    } else if (isGlobalCode(code)) {
        npGlobalCommand(code, data);
    } else if (isSelectCode(code)) {
        npSelectCommand(code, data);
    } else if (isPresetCode(code)) {
        npPresetCommand(code, data);
    } else {
        NPnode* node = data->selected_node;
        int32_t root_index = data->root_index;
        if (node && node->selected == 1 && root_index >= 3) {
            // The current pin is marked: the code goes to every marked node.
            for (int32_t i = 0; i < data->root_count; i++) {
                data->root_index = i;
                npTreeCommand(code, data->root_nodes[i], data);
            }
            data->selected_node = node;
            data->root_index = root_index;
        } else {
            npNodeCommand(code, data);
        }
    }
}

void npTreeCommand(int32_t code, NPnode* node, NPdata* data) {
    if (!node) return;
    // Children before their parent, depth first, with the walker's own stack: a file
    // can hold a chain of nodes far deeper than the call stack could follow.
    NPtreeWalk walk;
    walk.start(node);
    for (NPnode* done = walk.nextPost(); done; done = walk.nextPost()) {
        if (done->selected == 1 || code == kNPcmdSelectOn || code == kNPcmdSelectOff) {
            data->selected_node = done;
            npNodeCommand(code, data);
        }
    }
}

void npNodeCommand(int32_t code, NPdata* data) {
    if (!data->selected_node) return;
    // Marking notes its own change, and only when the mark changes: clearing the
    // marks of a large scene costs the history nothing for unmarked nodes.
    if (code == kNPcmdSelectOn || code == kNPcmdSelectOff) {
        npSelectCommand(code, data);
        return;
    }
    // Every node handler changes only the node it is given.
    npUndoTouch(data, data->selected_node);
    switch (code) {
    case kNPcmdPropertySpare: case kNPcmdChannelPrev: case kNPcmdChannelNext:
    case kNPcmdColorPrev: case kNPcmdColorNext: case kNPcmdAlphaUp: case kNPcmdAlphaDown:
    case kNPcmdRatio:
        npPropertyCommand(code, data);
        return;
    default:
        break;
    }
    if (code >= kNPcmdTexture && code <= kNPcmdUpperLimit) npPropertyCommand(code, data);
    else if (code >= kNPcmdMoveXPlus && code <= kNPcmdScaleRateStop) npMotionCommand(code, data);
}

// ---- global settings

void npGlobalCommand(int32_t code, NPdata* data) {
    switch (code) {
    case kNPcmdReservedToggle1:
        data->reserved_toggle_1 = 1 - data->reserved_toggle_1;
        break;
    case kNPcmdReservedToggle2:
        data->reserved_toggle_2 = 1 - data->reserved_toggle_2;
        break;
    case kNPcmdBackground: {
        float v = data->background_white == 1 ? 0.0f : 1.0f;
        data->background_white = data->background_white == 1 ? 0 : 1;
        data->background_color = {v, v, v, v};
        npPrintf(data->background_white ? "Background White\n" : "Background Black\n");
        break;
    }
    case kNPcmdNormalize:
        data->normalize_mode++;
        if (data->normalize_mode >= 3) data->normalize_mode = 0;
        npPrintf(data->normalize_mode == 0 ? "Disable Normalize: no rescaling\n"
                                           : "Enable Normalize: rescale normals\n");
        break;
    case kNPcmdShadeModel:
        data->shade_mode++;
        if (data->shade_mode >= 3) data->shade_mode = 1;
        npPrintf("shader mode: %d\n", data->shade_mode);
        break;
    case kNPcmdAlphaMode: {
        static const char* const kNames[4] = {"OFF\n", "Subtractive\n", "Additive\n", "Dark\n"};
        data->alpha_mode++;
        if (data->alpha_mode >= 4 || data->alpha_mode < 0) data->alpha_mode = 0;
        npPrintf("alpha mode: %d Transparency ", data->alpha_mode);
        npPrintf("%s", kNames[data->alpha_mode]);
        break;
    }
    case kNPcmdFullScreen:
        if (data->hooks.full_screen_toggle) data->hooks.full_screen_toggle();
        break;
    case kNPcmdStereoRequest:
        data->stereo_request = 1;
        break;
    default:
        break;
    }
}

void npCommandsInstallHooks(NPdataHooks* hooks) {
    npUndoInstallHooks(hooks);
}
