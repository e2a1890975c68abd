// SPDX-License-Identifier: MIT
// Keyboard: the modifier flags, key indices for characters and special keys, the
// look-up in the binding table's press and release banks (its defaults are the
// context's, core/key_bindings.h). The GLUT keyboard callbacks are app's.
// DEPENDENCIES: the dispatcher; GLUT only for its key and modifier numbers.
// Key repeat is not filtered: a held key repeats its press command.
#include "input/keyboard.h"

#include <GL/freeglut.h>


#include "commands/command.h"
#include "core/key_bindings.h"
#include "input/app_keys.h"

//------------------------------------------------------------------------------
// Key indices
//------------------------------------------------------------------------------

// The characters of each ordinary key index (both cases, both symbols of a key).
// The numbering follows the Macintosh virtual key codes of an ANSI keyboard, with
// Backspace at 52; no character gives index 10.
static const struct { int32_t index; const char* chars; } kCharKeys[] = {
    {0, "Aa"},  {1, "Ss"},  {2, "Dd"},  {3, "Ff"},  {4, "Hh"},  {5, "Gg"},  {6, "Zz"},
    {7, "Xx"},  {8, "Cc"},  {9, "Vv"},  {11, "Bb"}, {12, "Qq"}, {13, "Ww"}, {14, "Ee"},
    {15, "Rr"}, {16, "Yy"}, {17, "Tt"}, {18, "1!"}, {19, "2@"}, {20, "3#"}, {21, "4$"},
    {22, "6^"}, {23, "5%"}, {24, "=+"}, {25, "9("}, {26, "7&"}, {27, "-_"}, {28, "8*"},
    {29, "0)"}, {30, "]}"}, {31, "Oo"}, {32, "Uu"}, {33, "[{"}, {34, "Ii"}, {35, "Pp"},
    {36, "\r"}, {37, "Ll"}, {38, "Jj"}, {39, "'\""}, {40, "Kk"}, {41, ";:"}, {42, "\\|"},
    {43, ",<"}, {44, "/?"}, {45, "Nn"}, {46, "Mm"}, {47, ".>"}, {48, "\t"}, {49, " "},
    {50, "`~"}, {51, "\x7f"}, {52, "\b"}, {53, "\x1b"},
};

// GLUT special key numbers to key indices; F9 to F12 and Insert have none.
static const struct { int32_t glut_key; int32_t index; } kSpecialKeys[] = {
    {GLUT_KEY_F1, 122},   {GLUT_KEY_F2, 120},        {GLUT_KEY_F3, 99},        {GLUT_KEY_F4, 118},
    {GLUT_KEY_F5, 96},    {GLUT_KEY_F6, 97},         {GLUT_KEY_F7, 98},        {GLUT_KEY_F8, 100},
    {GLUT_KEY_LEFT, 123}, {GLUT_KEY_UP, 126},        {GLUT_KEY_RIGHT, 124},    {GLUT_KEY_DOWN, 125},
    {GLUT_KEY_PAGE_UP, 116}, {GLUT_KEY_PAGE_DOWN, 121}, {GLUT_KEY_HOME, 115}, {GLUT_KEY_END, 119},
};

// Returns the key index of a character, or -1 when the character has none.
static int32_t charKeyIndex(int32_t key) {
    if (key <= 0 || key > 255) return -1;
    for (const auto& entry : kCharKeys)
        for (const char* c = entry.chars; *c; c++)
            if ((unsigned char)*c == key) return entry.index;
    return -1;
}

static int32_t specialKeyIndex(int32_t key) {
    for (const auto& entry : kSpecialKeys)
        if (entry.glut_key == key) return entry.index;
    return -1;
}

const char* npKeyIndexChars(int32_t index) {
    for (const auto& entry : kCharKeys)
        if (entry.index == index) return entry.chars;
    return "";
}

int32_t npKeyIndexSpecial(int32_t index) {
    for (const auto& entry : kSpecialKeys)
        if (entry.index == index) return entry.glut_key;
    return 0;
}

//------------------------------------------------------------------------------
// Public
//------------------------------------------------------------------------------

// The modifier keys as GLUT reports them: the key, its held bit, its mask bit.
static const struct { int32_t glut_key; int32_t held; int32_t pair; int32_t mask; } kModifierKeys[] = {
    {GLUT_KEY_SHIFT_L, kNPheldShiftL, kNPheldShiftL | kNPheldShiftR, GLUT_ACTIVE_SHIFT},
    {GLUT_KEY_SHIFT_R, kNPheldShiftR, kNPheldShiftL | kNPheldShiftR, GLUT_ACTIVE_SHIFT},
    {GLUT_KEY_CTRL_L, kNPheldCtrlL, kNPheldCtrlL | kNPheldCtrlR, GLUT_ACTIVE_CTRL},
    {GLUT_KEY_CTRL_R, kNPheldCtrlR, kNPheldCtrlL | kNPheldCtrlR, GLUT_ACTIVE_CTRL},
    {GLUT_KEY_ALT_L, kNPheldAltL, kNPheldAltL | kNPheldAltR, GLUT_ACTIVE_ALT},
    {GLUT_KEY_ALT_R, kNPheldAltR, kNPheldAltL | kNPheldAltR, GLUT_ACTIVE_ALT},
};

// A modifier key's own event carries the mask from before it (a Shift release
// still says Shift); after it, the modifier is held while either of its keys is.
static int32_t maskAfter(NPdata* data, int32_t modifiers, int32_t key, int32_t kind) {
    const bool special = kind == kNPspecialDown || kind == kNPspecialUp;
    for (const auto& m : kModifierKeys) {
        if (!special || m.glut_key != key) continue;
        if (kind == kNPspecialDown) data->input.modifier_keys |= m.held;
        else data->input.modifier_keys &= ~m.held;
        return (data->input.modifier_keys & m.pair) ? (modifiers | m.mask) : (modifiers & ~m.mask);
    }
    // Any other key: a modifier the mask does not have is not held, even if its
    // release went to another window.
    for (const auto& m : kModifierKeys)
        if (!(modifiers & m.mask)) data->input.modifier_keys &= ~m.held;
    return modifiers;
}

int32_t npKeyLayoutChar(int32_t ch, int32_t position_char) {
    if (position_char <= 0) return ch;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return ch;
    if (ch < 32 || ch == 127) return ch;
    return position_char;
}

// The modifier mask is compared exactly (1 Shift, 4 Alt): any combination, Ctrl
// included, leaves both flags clear.
int32_t npKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind) {
    modifiers = maskAfter(data, modifiers, key, kind);
    data->shift_down = modifiers == GLUT_ACTIVE_SHIFT ? 1 : 0;
    data->alt_down = modifiers == GLUT_ACTIVE_ALT ? 1 : 0;

    const int32_t action = npAppKeyAction(modifiers, key, kind);
    if (action != kNPappKeyNone) return action;

    int32_t index;
    if (kind == kNPkeyDown || kind == kNPkeyUp) index = charKeyIndex(key);
    else if (kind == kNPspecialDown || kind == kNPspecialUp) index = specialKeyIndex(key);
    else return kNPappKeyNone;
    if (index < 0) return kNPappKeyNone;

    const bool press = kind == kNPkeyDown || kind == kNPspecialDown;
    npKeyCommand(data, press ? kNPkeyBankPress : kNPkeyBankRelease, index);
    return kNPappKeyNone;
}

void npKeyCommand(NPdata* data, int32_t bank, int32_t key_index) {
    if (bank < 0 || bank >= kNPkeyBanks || key_index < 0 || key_index >= kNPkeyMax) return;
    const int32_t code = data->key_commands[bank][key_index];
    if (code != 0) npCommand(code, data);
}
