// SPDX-License-Identifier: MIT
// Keyboard: modifier flags, key indices, the extra keys' look-up and the look-up
// in the bindings, for the key events app's GLUT callbacks hand down.
// Main thread only (GLUT calls the callbacks there).
#ifndef VEXA_INPUT_KEYBOARD_H
#define VEXA_INPUT_KEYBOARD_H

#include "core/data.h"

// Event kinds of npKeyEvent.
enum : int32_t { kNPkeyDown = 1, kNPkeyUp = 2, kNPspecialDown = 3, kNPspecialUp = 4 };

// One key event: sets shift_down and alt_down from the GLUT modifier mask; an
// extra key (input/app_keys.h) is returned as its action for the caller to run
// (nothing is dispatched for it), else the command bound to the key is dispatched
// on press or release and kNPappKeyNone (0) returned. Keys without a binding do
// nothing. `modifiers` is the mask at the event (GLUT's numbering: 1 Shift, 2 Ctrl,
// 4 Alt), as it was just before it. The modifier keys' own events (GLUT special keys 112 to 117) are followed
// in data->input.modifier_keys, and the mask after one of them tells whether that
// modifier is still held: releasing Shift clears shift_down, whatever mask the
// release carries.
int32_t npKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind);
// Dispatches the code bound at key_commands[bank][key_index]; out-of-range banks
// and indices and unbound keys (code 0) are ignored.
void npKeyCommand(NPdata* data, int32_t bank, int32_t key_index);
// The default bindings themselves are the context's (npKeyBindingsInit,
// core/key_bindings.h).

// The key mapping read the other way round, for tables of the bindings: the
// characters that reach key index `index` (both cases, both symbols of a key; ""
// when none), and the GLUT special key that reaches it (0 when none).
const char* npKeyIndexChars(int32_t index);
int32_t npKeyIndexSpecial(int32_t index);

// Bits of data->input.modifier_keys: which modifier keys are down.
enum : int32_t {
    kNPheldShiftL = 1, kNPheldShiftR = 2, kNPheldCtrlL = 4, kNPheldCtrlR = 8,
    kNPheldAltL = 16, kNPheldAltR = 32,
};

// The character a binding sees for a key: a letter stays the letter the layout
// gives (A is A on every layout), control characters stay as they are (Ctrl+H
// is Backspace), and every other character is taken from the key's place: the
// character of that key on a US keyboard (`position_char`, 0 when the key has
// no place there, and the character is then kept).
int32_t npKeyLayoutChar(int32_t ch, int32_t position_char);

#endif
