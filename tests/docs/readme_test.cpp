// The README's key table against the binding table the program really uses:
// the table is generated here from npKeyBindingsInit and the key mapping of
// npKeyEvent, and must appear in the README word for word. When a binding
// changes, the failure message prints the new table to paste in.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command.h"
#include "input/app_keys.h"
#include "input/keyboard.h"
#include "support/context.h"

namespace {

// What each bound command does, as the README tells a user.
const std::map<int32_t, const char*> kWhat = {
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

// How a key is written in the table, and where it sorts: letters, digits,
// symbols, named keys, arrows.
struct KeyName {
    int order;
    std::string label;
};

const char* const kUnshifted = "=-[];',./\\`";

std::string symbolName(unsigned char c) {
    switch (c) {
    case '\\': return "Backslash";
    case '`': return "Grave accent";
    case '|': return "Vertical bar";
    default: return std::string(1, (char)c);
    }
}

KeyName charName(const std::vector<unsigned char>& chars) {
    static const std::map<unsigned char, std::string> named = {
        {'\r', "Return"}, {'\t', "Tab"}, {' ', "Space"},
        {127, "Delete"}, {8, "Backspace"}, {27, "Escape"}};
    for (unsigned char c : chars) {
        if (std::isalpha(c)) return {100 + std::toupper(c), std::string(1, (char)std::toupper(c))};
        if (std::isdigit(c)) return {200 + c, std::string(1, (char)c)};
        if (auto it = named.find(c); it != named.end()) return {400 + c, it->second};
    }
    for (unsigned char c : chars)
        if (std::strchr(kUnshifted, c)) return {300 + c, symbolName(c)};
    return {900, symbolName(chars.front())};
}

KeyName specialName(int key) {
    static const std::map<int, std::string> named = {
        {100, "Left"}, {101, "Up"}, {102, "Right"}, {103, "Down"},
        {104, "Page Up"}, {105, "Page Down"}, {106, "Home"}, {107, "End"}};
    if (key >= 1 && key <= 12) return {500 + key, "F" + std::to_string(key)};
    auto it = named.find(key);
    return {600 + key, it == named.end() ? "special " + std::to_string(key) : it->second};
}

class ReadmeTest : public ContextTest {
protected:
    // Key index that an event of `kind` for `key` reaches, or -1: bind one index
    // at a time to the background toggle and see which one flips it.
    int32_t indexOf(int32_t key, int32_t kind, const int32_t (&saved)[kNPkeyBanks][kNPkeyMax]) {
        int32_t found = -1;
        for (int32_t index = 0; index < kNPkeyMax && found < 0; index++) {
            for (auto& bank : data->key_commands)
                for (int32_t& code : bank) code = 0;
            data->key_commands[1][index] = kNPcmdBackground;
            const int32_t before = data->background_white;
            capture([&] { npKeyEvent(data, 0, key, kind); });
            if (data->background_white != before) found = index;
        }
        std::copy(&saved[0][0], &saved[0][0] + kNPkeyBanks * kNPkeyMax, &data->key_commands[0][0]);
        return found;
    }

    // The table the README must show, and the codes that have no description.
    std::string table(std::string* undescribed) {
        npKeyBindingsInit(data);
        int32_t saved[kNPkeyBanks][kNPkeyMax];
        std::copy(&data->key_commands[0][0], &data->key_commands[0][0] + kNPkeyBanks * kNPkeyMax,
                  &saved[0][0]);

        std::map<int32_t, std::vector<unsigned char>> chars;  // key index -> characters
        std::map<int32_t, int> specials;                     // key index -> GLUT key
        for (int c = 1; c < 256; c++) {
            int32_t index = indexOf(c, kNPkeyDown, saved);
            if (index >= 0) chars[index].push_back((unsigned char)c);
        }
        for (int key = 1; key <= 120; key++) {
            int32_t index = indexOf(key, kNPspecialDown, saved);
            if (index >= 0 && !specials.count(index)) specials[index] = key;
        }

        std::vector<std::pair<KeyName, int32_t>> rows;  // name, key index
        for (int32_t index = 0; index < kNPkeyMax; index++) {
            if (!saved[1][index] && !saved[3][index]) continue;
            if (chars.count(index)) rows.push_back({charName(chars[index]), index});
            else if (specials.count(index)) rows.push_back({specialName(specials[index]), index});
            else rows.push_back({{999, "index " + std::to_string(index)}, index});
        }
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.first.order < b.first.order; });

        std::ostringstream out;
        out << "| Key | Press | Release | What it does |\n|---|---|---|---|\n";
        for (const auto& [name, index] : rows) {
            const int32_t press = saved[1][index], release = saved[3][index];
            auto what = kWhat.find(press);
            if (what == kWhat.end()) *undescribed += " " + std::to_string(press);
            out << "| " << name.label << " | " << press << " | ";
            if (release) out << release;
            out << " | " << (what == kWhat.end() ? "?" : what->second) << " |\n";
        }
        return out.str();
    }
};

std::string readReadme() {
    std::ifstream in(std::string(VEXA_TEST_DATA) + "/../../README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ## readme-1: the README's key table is the binding table the program uses
TEST_F(ReadmeTest, KeyTableMatchesBindings) {
    std::string undescribed;
    const std::string expected = table(&undescribed);
    EXPECT_EQ(undescribed, "") << "bound commands without a description here";

    const std::string readme = readReadme();
    ASSERT_FALSE(readme.empty()) << "cannot read README.md";
    const std::string begin = "<!-- keys: made by tests/docs/readme_test.cpp -->\n";
    const std::string end = "<!-- /keys -->";
    // Each marker once, so no stale copy of a table hides after the checked one.
    for (const std::string& marker : {begin, end}) {
        size_t first = readme.find(marker);
        EXPECT_TRUE(first != std::string::npos &&
                    readme.find(marker, first + 1) == std::string::npos)
            << "README.md must hold the marker " << marker << " exactly once";
    }
    const size_t from = readme.find(begin);
    const size_t to = from == std::string::npos ? from : readme.find(end, from);
    const std::string shown = to == std::string::npos
                                  ? "(no table between the markers " + begin + " and " + end + ")"
                                  : readme.substr(from + begin.size(), to - from - begin.size());
    // Compared as a whole, so the message shows the table as it should be pasted.
    EXPECT_TRUE(shown == expected) << "the README's key table is out of date; it now reads:\n"
                                   << expected;
}

// The text between two markers of the README, or a note that they are missing.
std::string between(const std::string& readme, const std::string& begin, const std::string& end) {
    const size_t from = readme.find(begin);
    const size_t to = from == std::string::npos ? from : readme.find(end, from);
    if (to == std::string::npos) return "(no table between the markers " + begin + " and " + end + ")";
    return readme.substr(from + begin.size(), to - from - begin.size());
}

// ## readme-2: the README's table of extra keys is the program's table of them
TEST(ReadmeExtraKeys, TableMatchesRows) {
    int32_t count = 0;
    const NPappKeyRow* rows = npAppKeyRows(&count);
    std::ostringstream expected;
    expected << "| Key | What it does |\n|---|---|\n";
    for (int32_t i = 0; i < count; i++) expected << "| " << rows[i].label << " | " << rows[i].what << " |\n";
    const std::string shown = between(readReadme(), "<!-- more keys: made by tests/docs/readme_test.cpp -->\n",
                                      "<!-- /more keys -->");
    EXPECT_TRUE(shown == expected.str()) << "the README's table of extra keys is out of date; it now reads:\n"
                                         << expected.str();
}

// ## readme-3: every extra key is a free key (a function key or Ctrl with a
// letter) that no binding reaches, and no two rows share an event
TEST(ReadmeExtraKeys, RowsAreFreeAndDistinct) {
    int32_t count = 0;
    const NPappKeyRow* rows = npAppKeyRows(&count);
    for (int32_t i = 0; i < count; i++) {
        const NPappKeyRow& row = rows[i];
        EXPECT_TRUE(row.action > 0 && row.action < kNPappKeyCount) << row.label;
        if (row.kind == kNPspecialDown) EXPECT_TRUE(row.key >= 1 && row.key <= 12) << row.label;
        else EXPECT_TRUE(row.kind == kNPkeyDown && row.key >= 1 && row.key <= 26 && row.key != 8 &&
                         row.key != 9 && row.key != 13) << row.label << ": not a free Ctrl letter";
        for (int32_t j = 0; j < i; j++)
            EXPECT_FALSE(rows[j].kind == row.kind && rows[j].key == row.key &&
                         rows[j].modifiers == row.modifiers) << row.label << " twice";
    }
}

}  // namespace
