// SPDX-License-Identifier: MIT
// A key press down the layers: the interface layer's focused field takes it, or
// input says which extra key it is (input/app_keys.h) and it is run here, where
// every layer's action can be called, or input dispatches the command bound to it.
// Main thread only.
#ifndef VEXA_APP_KEYS_H
#define VEXA_APP_KEYS_H

#include "core/data.h"

// Installs the history (the scene as it is now becomes the scene a new scene
// returns to), which the undo, redo and new-scene keys act on. Call once the
// initial scene stands.
void npSceneKeysInstall(NPdata* data);

// One key event, as the keyboard callbacks hand it on (`modifiers` and `kind` as
// npKeyEvent takes them): to the focused field, else to the scene's keys, an
// extra key's action run by npAppKeyRun. Returns true when the field took it.
bool npAppKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind);

// Runs one extra key's action (NPappKeyAction); kNPappKeyNone does nothing.
void npAppKeyRun(NPdata* data, int32_t action);

// The keyboard's GLUT callbacks as registered (the process context), apart for
// tests: they take the real modifiers and the key's place from the X event
// behind them where it is known, then go on as npAppKeyEvent.
void npAppKeyDown(unsigned char key, int x, int y);
void npAppKeyUp(unsigned char key, int x, int y);
void npAppSpecialDown(int key, int x, int y);
void npAppSpecialUp(int key, int x, int y);

#endif
