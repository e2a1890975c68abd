// SPDX-License-Identifier: MIT
// Keys found by their place, on keymaps xkbcommon compiles from layout names
// (no X server): what the US, German, French and UK layouts give at each place,
// the labels the help shows for the binding table's keys, and the character a
// key press reaches the bindings as.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string>

#include "input/help_tables.h"
#include "input/keyboard.h"
#include "platform/keys.h"

namespace {

// The keys of a US keyboard's main block by their unshifted character.
const char kUsPlaces[] = "`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./ ";

class KeyboardLayout : public ::testing::Test {
protected:
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    void TearDown() override {
        npPlatformKeysUseServer();
        if (keymap) xkb_keymap_unref(keymap);
        if (context) xkb_context_unref(context);
    }
    // Reads the keyboard as `layout` has it; the test's own copy of the keymap
    // gives the keycodes by name and what a press of them types.
    void use(const char* layout) {
        npPlatformKeysUseServer();
        if (keymap) xkb_keymap_unref(keymap);
        if (!context) context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        ASSERT_NE(context, nullptr);
        xkb_rule_names names = {};
        names.layout = layout;
        keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        ASSERT_NE(keymap, nullptr) << layout;
        ASSERT_TRUE(npPlatformKeysUseLayout(layout)) << layout;
    }
    std::string label(int position_char) {
        char text[16] = "unchanged";
        if (!npPlatformKeyLabel(position_char, text, sizeof text)) return "(none)";
        return text;
    }
    std::string helpLabel(const char* row_label) {
        NPkeyTableRow row = {};
        snprintf(row.label, sizeof row.label, "%s", row_label);
        char text[16];
        npKeyTableLayoutLabel(row, text, sizeof text);
        return text;
    }
    // The Latin-1 character a press of the key named `name` types (what GLUT
    // delivers), with Shift held or not; 0 when it types none.
    int typed(const char* name, bool shift) {
        const xkb_keycode_t kc = xkb_keymap_key_by_name(keymap, name);
        if (kc == XKB_KEYCODE_INVALID) return -1;
        xkb_state* state = xkb_state_new(keymap);
        if (shift) {
            const xkb_mod_index_t mod = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
            xkb_state_update_mask(state, 1u << mod, 0, 0, 0, 0, 0);
        }
        const uint32_t ucs = xkb_state_key_get_utf32(state, kc);
        xkb_state_unref(state);
        return ucs < 0x100 ? int(ucs) : 0;
    }
    int place(const char* name) { return npPlatformKeyPlace(xkb_keymap_key_by_name(keymap, name)); }
};

}  // namespace

// On a US keyboard every key of the main block is named by its own character:
// the table of places agrees with the keymap's key names, key by key.
TEST_F(KeyboardLayout, UsKeysNameThemselves) {
    use("us");
    for (const char* c = kUsPlaces; *c; c++) EXPECT_EQ(label(*c), std::string(1, *c)) << "the '" << *c << "' key";
    EXPECT_EQ(place("AE01"), '1');
    EXPECT_EQ(place("TLDE"), '`');
    EXPECT_EQ(place("BKSL"), '\\');
    EXPECT_EQ(place("LSGT"), 0) << "no place on a US keyboard";
    EXPECT_EQ(place("RTRN"), 0);
    EXPECT_EQ(label(0), "(none)");
    EXPECT_EQ(label('\t'), "(none)");
    EXPECT_EQ(label(200), "(none)");
}

// What each layout has at a US key's place, unshifted: other characters, other
// letters, and dead keys shown as their accents.
TEST_F(KeyboardLayout, PlacesOnOtherLayouts) {
    static const struct { const char* layout; char us; const char* label; } kCases[] = {
        {"de", 'y', "z"}, {"de", 'z', "y"}, {"de", '-', "ß"}, {"de", '=', "´"}, {"de", '[', "ü"},
        {"de", ']', "+"}, {"de", ';', "ö"}, {"de", '\'', "ä"}, {"de", '`', "^"}, {"de", '\\', "#"},
        {"de", '/', "-"}, {"de", '1', "1"},
        {"fr", '1', "&"}, {"fr", '2', "é"}, {"fr", '3', "\""}, {"fr", '0', "à"}, {"fr", '-', ")"},
        {"fr", '=', "="}, {"fr", '[', "^"}, {"fr", ']', "$"}, {"fr", 'q', "a"}, {"fr", 'a', "q"},
        {"fr", ';', "m"}, {"fr", 'm', ","}, {"fr", '`', "²"}, {"fr", '\\', "*"}, {"fr", '/', "!"},
        {"gb", '\\', "#"}, {"gb", '`', "`"}, {"gb", '2', "2"},
    };
    const char* in_use = "";
    for (const auto& c : kCases) {
        if (strcmp(in_use, c.layout) != 0) use(in_use = c.layout);
        EXPECT_EQ(label(c.us), c.label) << c.layout << ": the US '" << c.us << "' key";
    }
}

// The help names the binding table's keys as the layout prints them; letters,
// named keys, and a place where the layout has a letter keep the table's label.
TEST_F(KeyboardLayout, HelpLabels) {
    static const struct { const char* layout; const char* row; const char* shown; } kCases[] = {
        {"us", "1", "1"}, {"us", "-", "-"}, {"us", "Backslash", "Backslash"}, {"us", "Grave accent", "Grave accent"},
        {"fr", "1", "&"}, {"fr", "2", "é"}, {"fr", "3", "\""}, {"fr", "-", ")"}, {"fr", "=", "="},
        {"fr", "[", "^"}, {"fr", "Backslash", "*"}, {"fr", "Grave accent", "²"},
        {"fr", "A", "A"}, {"fr", "Q", "Q"}, {"fr", "Tab", "Tab"},
        {"fr", ",", ";"}, {"fr", ".", ":"},
        {"fr", ";", ";"},   // the layout has the letter m there: the row keeps its own label
        {"de", "[", "ü"}, {"de", "-", "ß"}, {"de", "Grave accent", "^"}, {"de", "Backslash", "#"},
        {"de", "Y", "Y"},
    };
    const char* in_use = "";
    for (const auto& c : kCases) {
        if (strcmp(in_use, c.layout) != 0) use(in_use = c.layout);
        EXPECT_EQ(helpLabel(c.row), c.shown) << c.layout << ": row " << c.row;
    }
}

// A press reaches the bindings as the layout's letter, or else as the character
// of its place on a US keyboard, with or without Shift.
TEST_F(KeyboardLayout, PressesReachTheBindingOfTheirPlace) {
    static const struct { const char* layout; const char* key; bool shift; int want; } kCases[] = {
        {"fr", "AE01", false, '1'},   // &
        {"fr", "AE01", true, '1'},    // 1
        {"fr", "AE02", false, '2'},   // é
        {"fr", "AE11", false, '-'},   // )
        {"fr", "AD01", false, 'a'},   // the letter follows the layout
        {"fr", "AD01", true, 'A'},
        {"fr", "AC10", false, 'm'},
        {"fr", "AB07", false, 'm'},   // , at the US m
        {"de", "AD06", false, 'z'},
        {"de", "AB01", true, 'Y'},
        {"de", "AE11", false, '-'},   // ß
        {"de", "AC10", false, ';'},   // ö
        {"gb", "AE02", true, '2'},    // "
        {"gb", "AE03", true, '3'},    // £
        {"gb", "LSGT", false, '\\'},  // no US place: its own character
        {"us", "AE03", true, '3'},    // #
        {"us", "AB08", true, ','},    // <
    };
    const char* in_use = "";
    for (const auto& c : kCases) {
        if (strcmp(in_use, c.layout) != 0) use(in_use = c.layout);
        const int ch = typed(c.key, c.shift);
        ASSERT_GT(ch, 0) << c.layout << " " << c.key;
        const xkb_keycode_t kc = xkb_keymap_key_by_name(keymap, c.key);
        EXPECT_EQ(npKeyLayoutChar(ch, npPlatformKeyPlace(kc)), c.want)
            << c.layout << " " << c.key << (c.shift ? " with Shift" : "") << " types " << ch;
    }
}

// A layout that does not compile changes nothing; the server's keyboard,
// without a display, names no key.
TEST_F(KeyboardLayout, UnknownLayoutKeepsTheOneInUse) {
    use("fr");
    EXPECT_FALSE(npPlatformKeysUseLayout("no-such-layout"));
    EXPECT_EQ(label('1'), "&");
    npPlatformKeysUseServer();
    EXPECT_EQ(label('1'), "(none)");
}
