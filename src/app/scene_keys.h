// SPDX-License-Identifier: MIT
// Start-up of the history and of the keys that act on the whole scene: undo,
// redo, new scene, save as, open in place of the scene, quit.
#ifndef VEXA_APP_SCENE_KEYS_H
#define VEXA_APP_SCENE_KEYS_H

#include "core/data.h"

// Installs the history (the scene as it is now becomes the scene a new scene
// returns to) and the handlers of the keys. Call once the initial scene stands.
void npSceneKeysInstall(NPdata* data);

#endif
