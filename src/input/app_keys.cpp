// SPDX-License-Identifier: MIT
// Extra keys: the table and the lookup (see app_keys.h).
#include "input/app_keys.h"

#include <GL/freeglut.h>

#include "input/keyboard.h"

// The mask is the one npKeyEvent works with: the real modifiers of the event
// (Caps Lock and Num Lock never count), after a modifier key's own event the
// state it leaves. Rows compare Shift, Ctrl and Alt exactly.
// Rows end at the terminator (kind 0); add new rows above it.
static const NPappKeyRow kRows[] = {
    {kNPspecialDown, GLUT_KEY_F1, 0, kNPappKeyHelp, "F1",
     "help on screen: the keys and the mouse, on or off"},
    {kNPspecialDown, GLUT_KEY_F2, 0, kNPappKeyLayer, "F2",
     "on-screen layer (status, messages, help, pointer box) off or on"},
    {kNPspecialDown, GLUT_KEY_F3, 0, kNPappKeyLabels, "F3",
     "labels over imported towers, on or off"},
    {kNPspecialDown, GLUT_KEY_F4, 0, kNPappKeyOverview, "F4",
     "overview of the whole scene; again: the view before"},
    {kNPspecialDown, GLUT_KEY_F5, 0, kNPappKeyZeroParallaxNearer, "F5",
     "stereo: zero-parallax plane nearer (prints the new value)"},
    {kNPspecialDown, GLUT_KEY_F6, 0, kNPappKeyZeroParallaxFarther, "F6",
     "stereo: zero-parallax plane farther"},
    {kNPspecialDown, GLUT_KEY_F7, 0, kNPappKeySeparationNarrower, "F7",
     "stereo: eye separation narrower (prints the separation in use)"},
    {kNPspecialDown, GLUT_KEY_F8, 0, kNPappKeySeparationWider, "F8",
     "stereo: eye separation wider"},
    {kNPspecialDown, GLUT_KEY_F9, 0, kNPappKeyRecentreHead, "F9",
     "head tracking: take the head's position now as the nominal one"},
    {kNPspecialDown, GLUT_KEY_F10, 0, kNPappKeyPanels, "F10",
     "panels shown or hidden (all at once; which are open is kept in vexa.conf)"},
    {kNPkeyDown, 26, GLUT_ACTIVE_CTRL, kNPappKeyUndo, "Ctrl+Z", "undo the last change to the scene"},
    {kNPkeyDown, 26, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT, kNPappKeyRedo, "Ctrl+Shift+Z",
     "redo the change last undone"},
    {kNPkeyDown, 25, GLUT_ACTIVE_CTRL, kNPappKeyRedoAlt, "Ctrl+Y", "redo the change last undone"},
    {kNPkeyDown, 14, GLUT_ACTIVE_CTRL, kNPappKeyNewScene, "Ctrl+N",
     "new scene: back to the scene of start-up (undoable)"},
    {kNPkeyDown, 6, GLUT_ACTIVE_CTRL, kNPappKeyFind, "Ctrl+F",
     "find a node by its label or a value"},
    {kNPkeyDown, 19, GLUT_ACTIVE_CTRL, kNPappKeySaveAs, "Ctrl+S", "save the scene under a name you choose"},
    {kNPkeyDown, 15, GLUT_ACTIVE_CTRL, kNPappKeyOpenReplace, "Ctrl+O",
     "open a node file in place of the scene (undoable)"},
    {kNPkeyDown, 17, GLUT_ACTIVE_CTRL, kNPappKeyQuit, "Ctrl+Q",
     "quit; with unsaved changes press it twice within five seconds"},
    {kNPspecialDown, GLUT_KEY_F12, 0, kNPappKeyScreenshot, "F12", "save a picture of the view (PNG)"},
    {kNPspecialDown, GLUT_KEY_F12, GLUT_ACTIVE_SHIFT, kNPappKeyMovie, "Shift+F12", "record a movie of the view, on or off"},
    {0, 0, 0, kNPappKeyNone, nullptr, nullptr},
};

// Counts the rows afresh on each call by walking to the terminator, which the count leaves out.
// Kind 0 can mark the end because the event kinds of keyboard.h start at 1. The count is written
// without a null check, so the caller must pass a valid pointer. The rows are static storage:
// nobody frees them.
const NPappKeyRow* npAppKeyRows(int32_t* count) {
    int32_t n = 0;
    while (kRows[n].kind != 0) n++;
    *count = n;
    return kRows;
}

// Takes the first row whose kind, key and modifiers all match, so of two rows with the same three
// values the later would never be reached. Kind has to take part because the two key numberings
// overlap: 6 is Ctrl+F as a character but F6 as a special key. The table holds only press kinds,
// so a key release matches nothing and npKeyEvent goes on to the binding look-up.
int32_t npAppKeyAction(int32_t modifiers, int32_t key, int32_t kind) {
    int32_t count = 0;
    const NPappKeyRow* rows = npAppKeyRows(&count);
    // Drops bits other than these three, then the comparison is for equality, not for a subset.
    // With Shift 1, Ctrl 2 and Alt 4, character 26 with mask 2 is undo and with mask 3 is redo,
    // while mask 6 (Ctrl and Alt) matches no row.
    const int32_t mask = modifiers & (GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT);
    for (int32_t i = 0; i < count; i++) {
        const NPappKeyRow& row = rows[i];
        if (row.kind == kind && row.key == key && row.modifiers == mask) return row.action;
    }
    return kNPappKeyNone;
}
