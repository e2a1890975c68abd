// SPDX-License-Identifier: MIT
// Keys beyond the binding table: function keys and Ctrl with a letter, which no
// binding matches (a Ctrl letter arrives as a control character). Each row names
// an action; input only says which action a key event is, and the program's top
// (app) runs it, since an action may belong to any layer up to the window.
#ifndef VEXA_INPUT_APP_KEYS_H
#define VEXA_INPUT_APP_KEYS_H

#include "core/data.h"

// What an extra key does. Append new actions before kNPappKeyCount.
enum NPappKeyAction : int32_t {
    kNPappKeyNone = 0,
    kNPappKeyHelp,          // F1: the help page on or off
    kNPappKeyLayer,         // F2: the whole on-screen layer on or off
    kNPappKeyLabels,     // F3: labels above imported towers on or off
    kNPappKeyZeroParallaxNearer,
    kNPappKeyZeroParallaxFarther,
    kNPappKeySeparationNarrower,
    kNPappKeySeparationWider,
    kNPappKeyRecentreHead,
    kNPappKeyUndo,
    kNPappKeyRedo,
    kNPappKeyRedoAlt,
    kNPappKeyNewScene,
    kNPappKeySaveAs,
    kNPappKeyOpenReplace,
    kNPappKeyQuit,
    kNPappKeyScreenshot,     // F12
    kNPappKeyMovie,          // Shift+F12
    kNPappKeyPanels,         // F10: the interface layer's panels shown or hidden
    kNPappKeyOverview,       // F4: the whole scene in view, and back
    kNPappKeyFind,           // Ctrl+F: the Find panel, the focus in its field
    kNPappKeyCount
};

// One row: the event that triggers it and what the README and help say of it.
struct NPappKeyRow {
    int32_t kind;        // kNPkeyDown (a character) or kNPspecialDown (GLUT special key)
    int32_t key;         // the character (Ctrl+Z arrives as 26) or GLUT_KEY_F1..F12
    int32_t modifiers;   // the GLUT modifier mask that must be held, compared exactly
    int32_t action;      // NPappKeyAction
    const char* label;   // "F1", "Ctrl+Z", "Shift+F12"
    const char* what;    // one line for the README table and the help page
};

// The rows, in the order the README and help list them.
const NPappKeyRow* npAppKeyRows(int32_t* count);

// The action of the row an event matches, kNPappKeyNone when none does (the
// event then goes on to the binding table). `modifiers` is the mask after the
// event, as npKeyEvent works it out; Shift, Ctrl and Alt are compared exactly.
int32_t npAppKeyAction(int32_t modifiers, int32_t key, int32_t kind);

#endif
