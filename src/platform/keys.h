// SPDX-License-Identifier: MIT
// What the X server said about a key event, beside what GLUT reports: the real
// modifier state (GLUT folds Caps Lock into Shift) and the key's position on
// the keyboard, so bindings can follow keys rather than what a layout prints.
#ifndef VEXA_PLATFORM_KEYS_H
#define VEXA_PLATFORM_KEYS_H

#include <cstddef>

// Real modifier bits, in GLUT's numbering.
enum : int { kNPrealShift = 1, kNPrealCtrl = 2, kNPrealAlt = 4 };

struct NPplatformKey {
    int modifiers;       // kNPreal* bits held just before the event (Lock and Num Lock never count)
    int position_char;   // the unshifted character of this key on a US keyboard; 0 when none
};

// Starts watching the key events of the display GLUT draws on (the current GL
// context's display). Safe to call again after a window is made; does nothing
// without a display.
void npPlatformKeysWatch();

// Looks up the X event behind the key callback GLUT is running now. `press`:
// press or release; `special`: a special-key callback (else `key` is the
// character GLUT delivered). Returns false when the event is unknown (no watch,
// or a callback made up by a caller), and `out` is then left alone.
bool npPlatformKeyEvent(bool press, bool special, int key, NPplatformKey* out);

// The text the key at a US character's place gives on the keyboard's layout
// now, without modifiers: ")" for "-" on a French keyboard, "&" for "1". False
// when it is not known (no display watched, no key there, a key without text),
// `out` then empty.
bool npPlatformKeyLabel(int position_char, char* out, size_t size);

// The unshifted US character at the place of `keycode` on the keyboard read
// now (the server's, or the layout given below); 0 when none.
int npPlatformKeyPlace(unsigned keycode);

// Reads key places and labels from the keymap of an XKB layout compiled from
// its names with the system's rules ("de"; "fr" with variant "bepo"), in place
// of the X server's keyboard, until npPlatformKeysUseServer: what a layout
// calls each key, without a server. False, and nothing changed, when no keymap
// compiles from the names.
bool npPlatformKeysUseLayout(const char* layout, const char* variant = nullptr);
void npPlatformKeysUseServer();

// The characters of key presses GLUT passes over (text beyond Latin-1: a
// Cyrillic or Greek layout's letters), taken out of the watch in the order
// typed: at most `max` code points into `out`; returns how many.
int npPlatformKeysTextTake(unsigned* out, int max);

// The UTF-8 text of an X keysym as a key's label: Latin-1 and Unicode keysyms,
// and a dead key as its accent. False (out empty) for any other.
bool npPlatformKeysymText(unsigned long keysym, char* out, size_t size);

#endif
