// SPDX-License-Identifier: MIT
// Keyboard: modifier flags, both key-index tables, the default bindings and the
// road from a key to the dispatcher.
#include "input/app_keys.h"
#include "input/keyboard.h"

#include <GL/freeglut.h>

#include <string>
#include <vector>

#include "commands/command.h"
#include "core/key_bindings.h"
#include "core/node_store.h"
#include "input/app_keys.h"
#include "support/context.h"

namespace {

class KeyboardTest : public ContextTest {
protected:
    // With only `index` of `bank` bound (to the background toggle), tells whether
    // the event reached that entry.
    bool reaches(int32_t bank, int32_t index, int32_t key, int32_t kind) {
        for (auto& b : data->key_commands)
            for (int32_t& code : b) code = 0;
        data->key_commands[bank][index] = kNPcmdBackground;
        const int32_t before = data->background_white;
        capture([&] { npKeyEvent(data, 0, key, kind); });
        return data->background_white != before;
    }
    void bindAll(int32_t code) {
        for (auto& b : data->key_commands)
            for (int32_t& c : b) c = code;
    }
};

// Characters and the key index each must reach.
static const struct { const char* chars; int32_t index; } kCharIndex[] = {
    {"Aa", 0},  {"Ss", 1},  {"Dd", 2},  {"Ff", 3},  {"Hh", 4},  {"Gg", 5},  {"Zz", 6},
    {"Xx", 7},  {"Cc", 8},  {"Vv", 9},  {"Bb", 11}, {"Qq", 12}, {"Ww", 13}, {"Ee", 14},
    {"Rr", 15}, {"Yy", 16}, {"Tt", 17}, {"1!", 18}, {"2@", 19}, {"3#", 20}, {"4$", 21},
    {"6^", 22}, {"5%", 23}, {"=+", 24}, {"9(", 25}, {"7&", 26}, {"-_", 27}, {"8*", 28},
    {"0)", 29}, {"]}", 30}, {"Oo", 31}, {"Uu", 32}, {"[{", 33}, {"Ii", 34}, {"Pp", 35},
    {"\r", 36}, {"Ll", 37}, {"Jj", 38}, {"'\"", 39}, {"Kk", 40}, {";:", 41}, {"\\|", 42},
    {",<", 43}, {"/?", 44}, {"Nn", 45}, {"Mm", 46}, {".>", 47}, {"\t", 48}, {" ", 49},
    {"`~", 50}, {"\x7f", 51}, {"\b", 52}, {"\x1b", 53},
};

// ## keyboard-1: characters of both cases and both symbols share one key index;
// every other character is ignored
TEST_F(KeyboardTest, CharacterIndices) {
    bool mapped[256] = {};
    for (const auto& e : kCharIndex) {
        for (const char* c = e.chars; *c; c++) {
            const unsigned char key = (unsigned char)*c;
            mapped[key] = true;
            EXPECT_TRUE(reaches(1, e.index, key, kNPkeyDown)) << "press " << (int)key;
            EXPECT_TRUE(reaches(3, e.index, key, kNPkeyUp)) << "release " << (int)key;
            EXPECT_FALSE(reaches(3, e.index, key, kNPkeyDown)) << "press uses bank 1 " << (int)key;
        }
    }
    bindAll(kNPcmdBackground);
    for (int key = 0; key < 256; key++) {
        if (mapped[key]) continue;
        capture([&] {
            npKeyEvent(data, 0, key, kNPkeyDown);
            npKeyEvent(data, 0, key, kNPkeyUp);
        });
        EXPECT_EQ(data->background_white, 0) << "character " << key << " must be ignored";
        data->background_white = 0;
    }
    capture([&] { npKeyEvent(data, 0, 'a', 7); });   // an unknown event kind
    EXPECT_EQ(data->background_white, 0);
}

// ## keyboard-2: GLUT special keys map to their indices; F9..F12 and Insert do not
TEST_F(KeyboardTest, SpecialIndices) {
    static const struct { int32_t glut_key, index; } kSpecial[] = {
        {GLUT_KEY_F1, 122},   {GLUT_KEY_F2, 120},     {GLUT_KEY_F3, 99},     {GLUT_KEY_F4, 118},
        {GLUT_KEY_F5, 96},    {GLUT_KEY_F6, 97},      {GLUT_KEY_F7, 98},     {GLUT_KEY_F8, 100},
        {GLUT_KEY_LEFT, 123}, {GLUT_KEY_UP, 126},     {GLUT_KEY_RIGHT, 124}, {GLUT_KEY_DOWN, 125},
        {GLUT_KEY_PAGE_UP, 116}, {GLUT_KEY_PAGE_DOWN, 121}, {GLUT_KEY_HOME, 115}, {GLUT_KEY_END, 119},
    };
    int32_t extra_count = 0;
    const NPappKeyRow* extra = npAppKeyRows(&extra_count);
    for (const auto& e : kSpecial) {
        // A press that an extra key takes (F1, F2 ...) is that key's, not the binding's.
        bool taken = false;
        for (int32_t i = 0; i < extra_count; i++)
            taken |= extra[i].kind == kNPspecialDown && extra[i].key == e.glut_key && !extra[i].modifiers;
        EXPECT_EQ(reaches(1, e.index, e.glut_key, kNPspecialDown), !taken) << e.glut_key;
        EXPECT_TRUE(reaches(3, e.index, e.glut_key, kNPspecialUp)) << e.glut_key;
        // The same number as a character is another key.
        EXPECT_FALSE(reaches(1, e.index, e.glut_key, kNPkeyDown)) << e.glut_key;
    }
    bindAll(kNPcmdBackground);
    data->background_white = 0;  // whatever the presses above left
    for (int32_t key : {GLUT_KEY_F9, GLUT_KEY_F10, GLUT_KEY_F11, GLUT_KEY_F12, GLUT_KEY_INSERT, 0, 200}) {
        capture([&] { npKeyEvent(data, 0, key, kNPspecialDown); });
        EXPECT_EQ(data->background_white, 0) << key;
    }
}

// ## keyboard-3: the default binding table, press and release banks
TEST_F(KeyboardTest, DefaultBindings) {
    static const struct { int32_t index, press, release; } kTable[] = {
        {0, 4272, 4273},  {1, 4276, 4277},  {2, 4270, 4271},  {3, 4316, 0},    {4, 4317, 0},
        {5, 4250, 0},     {6, 4294, 4295},  {7, 4269, 0},     {8, 4251, 0},    {11, 4297, 0},
        {12, 4280, 4281}, {13, 4274, 4275}, {14, 4278, 4279}, {15, 4331, 0},   {16, 4323, 0},
        {17, 4315, 0},    {18, 4258, 0},    {19, 4259, 0},    {20, 4260, 0},   {21, 4253, 0},
        {22, 4262, 0},    {23, 4261, 0},    {24, 4307, 0},    {25, 4310, 0},   {26, 4263, 0},
        {27, 4304, 0},    {28, 4303, 0},    {29, 4309, 0},    {30, 4329, 0},   {31, 4325, 0},
        {32, 107, 0},     {33, 4328, 0},    {34, 4332, 0},    {35, 6, 0},      {36, 4248, 0},
        {37, 2, 0},       {38, 4326, 0},    {40, 4, 0},       {42, 4320, 0},   {43, 4299, 0},
        {45, 4244, 0},    {46, 4242, 0},    {47, 4300, 0},    {48, 4246, 0},   {49, 4252, 0},
        {50, 4255, 0},    {51, 4245, 0},    {52, 4245, 0},    {53, 4330, 0},
        {123, 4282, 4283}, {124, 4284, 4285}, {125, 4288, 4289}, {126, 4286, 4287},
    };
    int32_t want[4][256] = {};
    for (const auto& e : kTable) {
        want[1][e.index] = e.press;
        want[3][e.index] = e.release;
    }
    data->shift_down = data->alt_down = 1;
    data->key_commands[0][5] = data->key_commands[2][9] = 77;
    npKeyBindingsInit(data);
    EXPECT_EQ(data->shift_down, 0);
    EXPECT_EQ(data->alt_down, 0);
    for (int32_t bank = 0; bank < 4; bank++)
        for (int32_t i = 0; i < 256; i++)
            EXPECT_EQ(data->key_commands[bank][i], want[bank][i]) << "bank " << bank << " index " << i;
}

// ## keyboard-4: Shift and Alt count only when held alone, on every key event
TEST_F(KeyboardTest, ModifierMask) {
    static const struct { const char* tn; int32_t mask, shift, alt; } kCases[] = {
        {"keyboard-4.1", 0, 0, 0}, {"keyboard-4.2", 1, 1, 0}, {"keyboard-4.3", 2, 0, 0},
        {"keyboard-4.4", 3, 0, 0}, {"keyboard-4.5", 4, 0, 1}, {"keyboard-4.6", 5, 0, 0},
        {"keyboard-4.7", 6, 0, 0}, {"keyboard-4.8", 7, 0, 0},
    };
    for (const auto& c : kCases) {
        // Unbound and unmapped keys, presses and releases all update the flags.
        static const struct { int32_t key, kind; } kEvents[] = {
            {'v', kNPkeyDown}, {'v', kNPkeyUp}, {GLUT_KEY_F1, kNPspecialDown},
            {GLUT_KEY_F12, kNPspecialUp}, {0xE9, kNPkeyDown},
        };
        for (const auto& event : kEvents) {
            data->shift_down = data->alt_down = 9;
            capture([&] { npKeyEvent(data, c.mask, event.key, event.kind); });
            EXPECT_EQ(data->shift_down, c.shift) << c.tn << " key " << event.key;
            EXPECT_EQ(data->alt_down, c.alt) << c.tn << " key " << event.key;
        }
    }
}

// ## keyboard-5: from key to command: press and release banks, Shift, Ctrl letters
TEST_F(KeyboardTest, KeysReachCommands) {
    NPnode* cam = data->selected_node;   // the camera root
    auto key = [&](int32_t mask, int32_t k, int32_t kind) {
        return capture([&] { npKeyEvent(data, mask, k, kind); });
    };
    key(0, 'd', kNPkeyDown);                                          // keyboard-5.1
    EXPECT_EQ(cam->translate_rate.x, 0.05f);
    key(0, 'A', kNPkeyDown);
    EXPECT_EQ(cam->translate_rate.x, -0.05f);
    key(0, 'd', kNPkeyUp);
    EXPECT_EQ(cam->translate_rate.x, -0.05f);
    key(0, 'a', kNPkeyUp);
    EXPECT_EQ(cam->translate_rate.x, 0.0f);

    key(1, 'W', kNPkeyDown);                                          // keyboard-5.2: Shift+W
    EXPECT_EQ(cam->translate_rate.y, 0.5f);
    key(0, 'w', kNPkeyUp);
    EXPECT_EQ(cam->translate_rate.y, 0.0f);

    key(0, GLUT_KEY_UP, kNPspecialDown);                              // keyboard-5.3
    EXPECT_EQ(cam->rotate_rate.x, 0.05f);
    key(0, GLUT_KEY_UP, kNPspecialUp);
    EXPECT_EQ(cam->rotate_rate.x, 0.0f);

    EXPECT_EQ(key(0, 'b', kNPkeyDown), "Background White\n");         // keyboard-5.4
    EXPECT_EQ(key(0, 'b', kNPkeyUp), "");                             // no release binding
    for (int32_t k = GLUT_KEY_F1; k <= GLUT_KEY_F8; k++)              // mapped, unbound
        EXPECT_EQ(key(0, k, kNPspecialDown), "") << k;
    for (int32_t k : {GLUT_KEY_PAGE_UP, GLUT_KEY_PAGE_DOWN, GLUT_KEY_HOME, GLUT_KEY_END})
        EXPECT_EQ(key(0, k, kNPspecialDown), "") << k;

    EXPECT_EQ(key(1, 'N', kNPkeyDown), "New pin id: 8   branchLevel: 0\n");   // keyboard-5.5
    EXPECT_EQ(key(0, 'n', kNPkeyDown), "New pin id: 10   branchLevel: 0\n");
    ASSERT_EQ(data->root_count, 5);
    key(2, 8, kNPkeyDown);                                            // keyboard-5.6: Ctrl+H deletes
    EXPECT_EQ(data->root_count, 4);
    key(2, 'h' & 0x1f, kNPkeyUp);
    key(0, 127, kNPkeyDown);                                          // and Delete
    EXPECT_EQ(data->root_count, 3);
    EXPECT_EQ(key(2, 'd' & 0x1f, kNPkeyDown), "");                    // Ctrl+D: a control character
}

}  // namespace

namespace {

// One callback as GLUT runs it: kind, key, and the mask glutGetModifiers gives
// (the state just before the event: a Shift release still carries Shift).
struct GlutEvent { int32_t kind, key, mask; };
constexpr int32_t S = GLUT_ACTIVE_SHIFT, C = GLUT_ACTIVE_CTRL, A = GLUT_ACTIVE_ALT;

// ## keyboard-6: the modifier keys' own events set and clear the flags, so Shift
// does not stick after a Shift command typed letter first, then Shift
TEST_F(KeyboardTest, ModifierKeySequences) {
    static const struct {
        const char* what;
        std::vector<GlutEvent> events;
        int32_t shift, alt;           // flags after the last event
    } kCases[] = {
        {"Shift+1, 1 released first", {{kNPspecialDown, GLUT_KEY_SHIFT_L, 0}, {kNPkeyDown, '!', S},
                                       {kNPkeyUp, '!', S}, {kNPspecialUp, GLUT_KEY_SHIFT_L, S}}, 0, 0},
        {"Shift pressed alone", {{kNPspecialDown, GLUT_KEY_SHIFT_R, 0}}, 1, 0},
        {"both Shifts, left let go", {{kNPspecialDown, GLUT_KEY_SHIFT_L, 0}, {kNPspecialDown, GLUT_KEY_SHIFT_R, S},
                                      {kNPspecialUp, GLUT_KEY_SHIFT_L, S}}, 1, 0},
        {"both Shifts let go", {{kNPspecialDown, GLUT_KEY_SHIFT_L, 0}, {kNPspecialDown, GLUT_KEY_SHIFT_R, S},
                                {kNPspecialUp, GLUT_KEY_SHIFT_L, S}, {kNPspecialUp, GLUT_KEY_SHIFT_R, S}}, 0, 0},
        {"Alt+1 then Alt released", {{kNPspecialDown, GLUT_KEY_ALT_L, 0}, {kNPkeyDown, '1', A},
                                     {kNPkeyUp, '1', A}, {kNPspecialUp, GLUT_KEY_ALT_L, A}}, 0, 0},
        {"Alt held after a key", {{kNPspecialDown, GLUT_KEY_ALT_R, 0}, {kNPkeyDown, '1', A}}, 0, 1},
        {"Ctrl let go leaves Shift alone", {{kNPspecialDown, GLUT_KEY_SHIFT_L, 0}, {kNPspecialDown, GLUT_KEY_CTRL_L, S},
                                            {kNPspecialUp, GLUT_KEY_CTRL_L, S | C}}, 1, 0},
        {"Shift+Ctrl+Tab", {{kNPspecialDown, GLUT_KEY_CTRL_L, 0}, {kNPspecialDown, GLUT_KEY_SHIFT_L, C},
                            {kNPkeyDown, '\t', S | C}}, 0, 0},
        // Left Shift let go in another window: the next key without Shift forgets
        // it, so letting go of the right one clears the flag.
        {"a Shift release missed", {{kNPspecialDown, GLUT_KEY_SHIFT_L, 0}, {kNPkeyDown, 'a', 0},
                                    {kNPspecialDown, GLUT_KEY_SHIFT_R, 0}, {kNPspecialUp, GLUT_KEY_SHIFT_R, S}}, 0, 0},
    };
    for (const auto& c : kCases) {
        npKeyBindingsInit(data);
        capture([&] {
            for (const GlutEvent& e : c.events) npKeyEvent(data, e.mask, e.key, e.kind);
        });
        EXPECT_EQ(data->shift_down, c.shift) << c.what;
        EXPECT_EQ(data->alt_down, c.alt) << c.what;
    }

}

// ## keyboard-7: the layout rule: letters as the layout gives them, control
// characters as they are, everything else by the key's place on a US keyboard
TEST_F(KeyboardTest, LayoutCharacters) {
    static const struct { const char* what; int32_t ch, position, want; } kCases[] = {
        {"French & on the 1 key", '&', '1', '1'},
        {"French 1 (Shift) on the 1 key", '1', '1', '1'},
        {"French e-acute on the 2 key", 0xe9, '2', '2'},
        {"UK pound on the 3 key", 0xa3, '3', '3'},
        {"UK double quote on the 2 key", '"', '2', '2'},
        {"French a on the US q key", 'a', 'q', 'a'},
        {"French M on the US ; key", 'M', ';', 'M'},
        {"French comma on the US m key", ',', 'm', 'm'},
        {"Ctrl+H stays Backspace", '\b', 'h', '\b'},
        {"Ctrl+Z stays 26", 26, 'w', 26},
        {"Tab", '\t', 0, '\t'},
        {"Delete", 127, 0, 127},
        {"a key with no US place keeps its character", '\\', 0, '\\'},
        {"French circumflex on the [ key", '^', '[', '['},
    };
    for (const auto& c : kCases) EXPECT_EQ(npKeyLayoutChar(c.ch, c.position), c.want) << c.what;
}

}  // namespace
