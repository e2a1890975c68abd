// SPDX-License-Identifier: MIT
// The key and mouse tables (see help_tables.h).
#include "input/help_tables.h"

#include <GL/freeglut.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "input/keyboard.h"
#include "platform/keys.h"

//------------------------------------------------------------------------------
// What the commands do
//------------------------------------------------------------------------------

static const struct { int32_t code; const char* what; } kWhat[] = {
    {2, "open a node file with the file dialog and add it to the scene"},
    {4, "save the scene to VEXA0001.CSV"},
    {6, "load the channel file ZOD00001.CSV and play it"},
    {107, "open the record page of the selection in the web browser"},
    {4242, "reserved toggle (no visible effect)"},
    {4244, "create a pin (Shift: a child pin under the selection)"},
    {4245, "delete the selection with everything below it"},
    {4246, "next pin (Shift: previous)"},
    {4248, "down to the current child (Shift: up to the parent)"},
    {4250, "select the grid; again: step through the grids"},
    {4251, "select the camera; again: step through the cameras (Shift: reset its view)"},
    {4252, "mark or unmark the selection"},
    {4253, "mark, then unmark, every pin"},
    {4255, "unmark every pin"},
    {4258, "load VEXA0001.CSV (Shift: save the scene to it)"},
    {4259, "load VEXA0002.CSV (Shift: save the scene to it)"},
    {4260, "load VEXA0003.CSV (Shift: save the scene to it)"},
    {4261, "add a decorated tree"},
    {4262, "add a 6 x 6 array of trees around the current pin (Alt: around the origin)"},
    {4263, "add five turning trees"},
    {4269, "active axes: XYZ, XY, X, Y, Z, XYZ ..."},
    {4270, "move +x while held (Shift: ten times faster)"},
    {4272, "move -x while held (Shift: ten times faster)"},
    {4274, "move +y while held (Shift: ten times faster)"},
    {4276, "move -y while held (Shift: ten times faster)"},
    {4278, "move +z while held (Shift: ten times faster)"},
    {4280, "move -z while held (Shift: ten times faster)"},
    {4282, "turn about y, minus, while held"},
    {4284, "turn about y, plus, while held"},
    {4286, "turn about x, plus, while held"},
    {4288, "turn about x, minus, while held"},
    {4294, "grow on the active axes while held (Shift: shrink)"},
    {4297, "background black or white"},
    {4299, "previous channel on the active axes (x: position, y: scale, z: colour)"},
    {4300, "next channel on the active axes (x: position, y: scale, z: colour)"},
    {4303, "next blending mode"},
    {4304, "previous palette colour"},
    {4307, "next palette colour"},
    {4309, "more opaque"},
    {4310, "more transparent"},
    {4315, "next texture (Shift: previous)"},
    {4316, "freeze or unfreeze"},
    {4317, "hide or show"},
    {4320, "nothing"},
    {4323, "more grid segments on the active axes (Shift: fewer)"},
    {4325, "next geometry (Shift: previous)"},
    {4326, "next topology for the children (Shift: next facet)"},
    {4328, "lower limit at the current position on the active axes (Shift: off)"},
    {4329, "upper limit at the current position on the active axes (Shift: off)"},
    {4330, "leave or enter full screen"},
    {4331, "thicker torus (Shift: thinner)"},
    {4332, "next stereo output: quad-buffer, anaglyph, mono"},
};

// A linear search by code that returns a string literal, so the pointer stays valid for the whole
// run and is not to be freed. A command without an entry gives NULL, which npKeyTableRows passes
// on in the row's what field, so whoever prints a row must check for it.
const char* npCommandWhat(int32_t code) {
    for (const auto& entry : kWhat)
        if (entry.code == code) return entry.what;
    return nullptr;
}

//------------------------------------------------------------------------------
// Key names and their order
//------------------------------------------------------------------------------

// Writes the name of a key that gives these characters and returns where it
// sorts: letters, digits, symbols, named keys (function keys and arrows follow).
static int charName(const char* chars, char* label, size_t size) {
    static const struct { unsigned char c; const char* name; } kNamed[] = {
        {'\r', "Return"}, {'\t', "Tab"}, {' ', "Space"},
        {127, "Delete"}, {8, "Backspace"}, {27, "Escape"}};
    // The character each symbol key gives without Shift. It decides which of a key's two symbols
    // becomes the label: "=+" is shown as "=".
    static const char* const kUnshifted = "=-[];',./\\`";
    // The first letter, digit or named character in the string settles both label and order. "Aa"
    // gives "A" and 100 + 65 = 165, "1!" gives "1" and 200 + 49 = 249, so letters sort before
    // digits and each group follows its character codes.
    for (const char* p = chars; *p; p++) {
        // The ctype functions need a value in the unsigned char range; a negative char would be
        // undefined behaviour.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isalpha(c)) {
            snprintf(label, size, "%c", std::toupper(c));
            return 100 + std::toupper(c);
        }
        if (std::isdigit(c)) {
            snprintf(label, size, "%c", c);
            return 200 + c;
        }
        for (const auto& named : kNamed)
            if (named.c == c) {
                snprintf(label, size, "%s", named.name);
                return 400 + c;
            }
    }
    // Reached only by keys with no letter, digit or named character. Should no character be in
    // kUnshifted, the first one is the label and 900 puts the row behind the other symbols. The
    // loop ends at the null, so strchr is never asked for the terminator, which it would find.
    unsigned char symbol = static_cast<unsigned char>(chars[0]);
    int order = 900;
    for (const char* p = chars; *p; p++)
        if (std::strchr(kUnshifted, *p)) {
            symbol = static_cast<unsigned char>(*p);
            order = 300 + symbol;
            break;
        }
    // These characters are spelled out as words. npKeyTableLayoutLabel compares labels with
    // "Backslash" and "Grave accent" to get back to the key, so a change of either text must be
    // made there too.
    switch (symbol) {
    case '\\': snprintf(label, size, "Backslash"); break;
    case '`': snprintf(label, size, "Grave accent"); break;
    case '|': snprintf(label, size, "Vertical bar"); break;
    default: snprintf(label, size, "%c", symbol); break;
    }
    return order;
}

static void specialName(int key, char* label, size_t size, int* order) {
    static const struct { int key; const char* name; } kNamed[] = {
        {GLUT_KEY_LEFT, "Left"}, {GLUT_KEY_UP, "Up"}, {GLUT_KEY_RIGHT, "Right"},
        {GLUT_KEY_DOWN, "Down"}, {GLUT_KEY_PAGE_UP, "Page Up"},
        {GLUT_KEY_PAGE_DOWN, "Page Down"}, {GLUT_KEY_HOME, "Home"}, {GLUT_KEY_END, "End"}};
    // GLUT numbers F1 to F12 as 1 to 12, so the key number is also the number in the name: F5 gets
    // the label "F5" and order 505.
    if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) {
        snprintf(label, size, "F%d", key);
        *order = 500 + key;
        return;
    }
    *order = 600 + key;
    // The order is already set from the GLUT number, so a key missing from the list still has a
    // place in the table, under a numbered label.
    for (const auto& named : kNamed)
        if (named.key == key) { snprintf(label, size, "%s", named.name); return; }
    snprintf(label, size, "special %d", key);
}

//------------------------------------------------------------------------------
// The key table
//------------------------------------------------------------------------------

int32_t npKeyTableRows(const NPdata* data, NPkeyTableRow* rows) {
    // Runs parallel to rows: order[i] is the sort key of rows[i], so the two must be filled and
    // moved together.
    int32_t order[kNPkeyMax];
    int32_t count = 0;
    for (int32_t index = 0; index < kNPkeyMax; index++) {
        const int32_t press = data->key_commands[1][index], release = data->key_commands[3][index];
        // A key bound in just one of the two banks still gets a row; only a key with neither code
        // is left out.
        if (!press && !release) continue;
        NPkeyTableRow& row = rows[count];
        row.key_index = index;
        row.press = press;
        row.release = release;
        // The press command describes the key when it has one; the release command is described
        // only for a key that does nothing on press.
        row.what = npCommandWhat(press ? press : release);
        // Kept only by an index that neither a character nor a special key reaches. It exceeds
        // what charName and specialName give, so such rows come last.
        int sort = 999;
        const char* chars = npKeyIndexChars(index);
        // npKeyIndexChars returns an empty string, never NULL, for an index without characters, so
        // it can be read directly.
        if (*chars) {
            sort = charName(chars, row.label, sizeof row.label);
        } else if (const int32_t special = npKeyIndexSpecial(index)) {
            specialName(special, row.label, sizeof row.label, &sort);
        } else {
            snprintf(row.label, sizeof row.label, "index %d", index);
        }
        order[count++] = sort;
    }
    // A stable insertion sort by the order key: a few dozen rows.
    for (int32_t i = 1; i < count; i++) {
        // The row is copied out first because the shift below overwrites its slot.
        const NPkeyTableRow row = rows[i];
        const int32_t key = order[i];
        int32_t j = i;
        // The strict comparison leaves rows with equal keys in index order. With order 165, 249,
        // 183 the last pass moves 249 up one place, stops at 165 and puts 183 between them.
        for (; j > 0 && order[j - 1] > key; j--) {
            rows[j] = rows[j - 1];
            order[j] = order[j - 1];
        }
        rows[j] = row;
        order[j] = key;
    }
    return count;
}

// Works back from the label to the US character of the key, then asks the platform what that place
// gives on the current layout. The row itself is not changed.
void npKeyTableLayoutLabel(const NPkeyTableRow& row, char* out, size_t size) {
    if (!out || size == 0) return;
    // The row's own label goes in first, so every early return below leaves a valid result in out.
    snprintf(out, size, "%s", row.label);
    // Stays 0 for labels not tied to a US symbol: letters, and names such as "Tab" or "F5". The
    // two spelled-out symbols are turned back into characters, and any other single character that
    // is no letter, digits included, stands for itself.
    int position = 0;
    if (strcmp(row.label, "Backslash") == 0) position = '\\';
    else if (strcmp(row.label, "Grave accent") == 0) position = '`';
    else if (row.label[0] && !row.label[1] && !std::isalpha(static_cast<unsigned char>(row.label[0])))
        position = static_cast<unsigned char>(row.label[0]);
    if (!position) return;
    char symbol[16];
    if (!npPlatformKeyLabel(position, symbol, sizeof symbol)) return;
    // A letter there reaches the letter's binding, not this one.
    if (std::isalpha(static_cast<unsigned char>(symbol[0])) && !symbol[1]) return;
    // The same words as in charName, so a symbol reads alike whether it comes from the binding or
    // from the layout.
    if (strcmp(symbol, "\\") == 0) snprintf(out, size, "Backslash");
    else if (strcmp(symbol, "`") == 0) snprintf(out, size, "Grave accent");
    else snprintf(out, size, "%s", symbol);
}

//------------------------------------------------------------------------------
// The mouse table
//------------------------------------------------------------------------------

static const NPmouseTableRow kMouseRows[] = {
    {"Click (any button but the wheel)", "select it (its id line is printed)",
     "select the camera; on release the last pin comes back"},
    {"Left drag",
     "move it: a root across the ground as the camera sees it, a child along its pin or over its parent",
     "turn the camera: tilt and heading"},
    {"Right drag", "a root up and down; a child: size on the active axes and torus thickness",
     "fly: the horizontal offset steers, up speeds forward, down slows and backs up"},
    {"Both buttons, drag", "as left drag",
     "zoom: closer or further from the orbited pin, heading with the horizontal motion"},
    {"Wheel", "zoom, a tenth of the distance per notch; selects nothing",
     "the same: towards the orbited pin, or along the view when not orbiting"},
};

// A const object at namespace scope is local to its source file by default; the extern declaration
// in the header is what lets other files link to this one.
const char* const kNPmouseTableNote =
    "After a click on a pin the camera glides onto an orbit around its top and follows it.";

// The count comes from the array's size, so the table needs no terminator row and a new row is
// counted by itself. The count pointer must be valid; the rows are static and stay owned here.
const NPmouseTableRow* npMouseTableRows(int32_t* count) {
    *count = static_cast<int32_t>(sizeof kMouseRows / sizeof kMouseRows[0]);
    return kMouseRows;
}
