// Extra keys: the table and the lookup (see app_keys.h).
#include "input/app_keys.h"

#include <GL/freeglut.h>

#include "input/keyboard.h"

// Caps Lock and Num Lock are not part of the mask GLUT reports for these keys
// beyond Shift; rows compare Shift, Ctrl and Alt exactly.
// Rows end at the terminator (kind 0); add new rows above it.
static const NPappKeyRow kRows[] = {
    {kNPspecialDown, GLUT_KEY_F1, 0, kNPappKeyHelp, "F1",
     "help on screen: the keys and the mouse, on or off"},
    {kNPspecialDown, GLUT_KEY_F2, 0, kNPappKeyLayer, "F2",
     "on-screen layer (status, messages, help, pointer box) off or on"},
    {0, 0, 0, kNPappKeyNone, nullptr, nullptr},
};

static_assert(kNPappKeyCount <= kNPappKeySlots, "raise kNPappKeySlots in core/types.h");

const NPappKeyRow* npAppKeyRows(int32_t* count) {
    int32_t n = 0;
    while (kRows[n].kind != 0) n++;
    *count = n;
    return kRows;
}

void npAppKeySet(NPdata* data, int32_t action, NPappKeyHandler handler) {
    if (action <= kNPappKeyNone || action >= kNPappKeyCount) return;
    data->app_key_handlers[action] = handler;
}

bool npAppKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind) {
    int32_t count = 0;
    const NPappKeyRow* rows = npAppKeyRows(&count);
    const int32_t mask = modifiers & (GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT);
    for (int32_t i = 0; i < count; i++) {
        const NPappKeyRow& row = rows[i];
        if (row.kind != kind || row.key != key || row.modifiers != mask) continue;
        if (row.action > kNPappKeyNone && row.action < kNPappKeyCount &&
            data->app_key_handlers[row.action])
            data->app_key_handlers[row.action](data);
        return true;
    }
    return false;
}
