// SPDX-License-Identifier: MIT
// The keyboard's path down the layers and the extra keys' actions (see keys.h).
#include "app/keys.h"

#include <GL/freeglut.h>

#include "commands/overview.h"
#include "commands/scene.h"
#include "commands/undo.h"
#include "core/console.h"
#include "display/capture.h"
#include "display/hud.h"
#include "display/labels.h"
#include "display/stereo.h"
#include "display/window.h"
#include "input/app_keys.h"
#include "input/keyboard.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/panels.h"
#include "ui/ui.h"

void npSceneKeysInstall(NPdata* data) {
    if (!npUndoInstall(data)) npPrintf("err 4493 - malloc failed, changes cannot be undone\n");
}

// Each action guards itself against the state it needs not being there (no
// interface layer, no on-screen layer, no stereo path, no capture yet): the key
// then does nothing.
void npAppKeyRun(NPdata* data, int32_t action) {
    switch (action) {
    case kNPappKeyHelp: npHudToggleHelp(data); break;
    case kNPappKeyLayer: npHudToggleLayer(data); break;
    case kNPappKeyLabels: npLabelsToggle(data); break;
    case kNPappKeyOverview: npOverviewToggle(data); break;
    case kNPappKeyZeroParallaxNearer: npStereoZeroParallaxStep(data, -1); break;
    case kNPappKeyZeroParallaxFarther: npStereoZeroParallaxStep(data, 1); break;
    case kNPappKeySeparationNarrower: npStereoSeparationStep(data, -1); break;
    case kNPappKeySeparationWider: npStereoSeparationStep(data, 1); break;
    case kNPappKeyRecentreHead: npStereoRecentre(data); break;
    case kNPappKeyPanels: npUiTogglePanels(data); break;
    case kNPappKeyUndo: npUndo(data); break;
    case kNPappKeyRedo:
    case kNPappKeyRedoAlt: npRedo(data); break;
    case kNPappKeyNewScene: npSceneNew(data); break;
    case kNPappKeyFind: npPanelsFindOpen(data); break;
    case kNPappKeySaveAs: npSceneSaveAs(data); break;
    case kNPappKeyOpenReplace: npSceneOpen(data); break;
    case kNPappKeyQuit:
        if (npSceneQuitRequest(data, npPlatformNowMs())) npWindowQuit();
        break;
    case kNPappKeyScreenshot: npCaptureShot(data); break;
    case kNPappKeyMovie: npCaptureMovieToggle(data); break;
    default: break;
    }
}

bool npAppKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind) {
    if (npUiKeyEvent(data, modifiers, key, kind)) return true;
    npAppKeyRun(data, npKeyEvent(data, modifiers, key, kind));
    return false;
}

// The callbacks ignore the pointer position GLUT passes along. Where the X
// event behind a callback is known, its real modifiers replace GLUT's mask
// (which counts Caps Lock as Shift), and for the scene's keys the character
// follows the key's place; a text field gets the character as typed.
static void keyCallback(int32_t key, int32_t kind) {
    NPdata* data = npGetData();
    if (!data) return;
    int32_t modifiers = glutGetModifiers();
    const bool press = kind == kNPkeyDown || kind == kNPspecialDown;
    const bool special = kind == kNPspecialDown || kind == kNPspecialUp;
    int32_t scene_key = key;
    NPplatformKey real;
    if (npPlatformKeyEvent(press, special, key, &real)) {
        modifiers = real.modifiers;
        if (!special) scene_key = npKeyLayoutChar(key, real.position_char);
    }
    if (npUiKeyEvent(data, modifiers, key, kind)) return;
    npAppKeyRun(data, npKeyEvent(data, modifiers, scene_key, kind));
}

void npAppKeyDown(unsigned char key, int, int) { keyCallback(key, kNPkeyDown); }
void npAppKeyUp(unsigned char key, int, int) { keyCallback(key, kNPkeyUp); }
void npAppSpecialDown(int key, int, int) { keyCallback(key, kNPspecialDown); }
void npAppSpecialUp(int key, int, int) { keyCallback(key, kNPspecialUp); }
