// SPDX-License-Identifier: MIT
// The README's key and mouse tables against the program's own: the key table is
// made by the library (input/help_tables.h, which the on-screen help uses too)
// from npKeyBindingsInit and the key mapping, each key is checked to reach its
// row through npKeyEvent, and the table must appear in the README word for word.
// When a binding changes, the failure message prints the new table to paste in.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command.h"
#include "core/key_bindings.h"
#include "input/app_keys.h"
#include "input/help_tables.h"
#include "input/keyboard.h"
#include "support/context.h"

namespace {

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

    // The table the README must show (made by the library, as help shows it),
    // and the codes that have no description. Each row's key is also sent as an
    // event, to see that it really reaches the row's key index.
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

        NPkeyTableRow rows[kNPkeyMax];
        const int32_t count = npKeyTableRows(data, rows);
        std::ostringstream out;
        out << "| Key | Press | Release | What it does |\n|---|---|---|---|\n";
        for (int32_t i = 0; i < count; i++) {
            const NPkeyTableRow& row = rows[i];
            const char* mapped = npKeyIndexChars(row.key_index);
            std::vector<unsigned char> expected_chars;
            for (const char* c = mapped; *c; c++) expected_chars.push_back((unsigned char)*c);
            std::sort(expected_chars.begin(), expected_chars.end());
            if (*mapped) {
                EXPECT_EQ(chars[row.key_index], expected_chars) << row.label << ": characters";
            } else {
                EXPECT_EQ(specials[row.key_index], npKeyIndexSpecial(row.key_index)) << row.label;
            }
            if (!row.what) *undescribed += " " + std::to_string(row.press);
            out << "| " << row.label << " | " << row.press << " | ";
            if (row.release) out << row.release;
            out << " | " << (row.what ? row.what : "?") << " |\n";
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

// ## readme-4: the README's mouse table is the one help shows
TEST(ReadmeMouse, TableMatchesRows) {
    int32_t count = 0;
    const NPmouseTableRow* rows = npMouseTableRows(&count);
    std::ostringstream expected;
    expected << "| Action | Over a node | Over empty space |\n|---|---|---|\n";
    for (int32_t i = 0; i < count; i++)
        expected << "| " << rows[i].action << " | " << rows[i].over_node << " | " << rows[i].over_empty << " |\n";
    expected << "\n" << kNPmouseTableNote << "\n";
    const std::string shown = between(readReadme(), "<!-- mouse: made by tests/docs/readme_test.cpp -->\n",
                                      "<!-- /mouse -->");
    EXPECT_TRUE(shown == expected.str()) << "the README's mouse table is out of date; it now reads:\n"
                                         << expected.str();
}
