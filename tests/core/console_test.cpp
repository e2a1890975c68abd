// SPDX-License-Identifier: MIT
// The console's ring of recent lines: what the door keeps, how lines are cut and
// marked, and that the printed text itself is untouched.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "support/context.h"

namespace {

class ConsoleRingTest : public ::testing::Test {
protected:
    void SetUp() override { npConsoleRingReset(); }
    // The kept lines, oldest first.
    static std::vector<std::string> kept() {
        std::vector<std::string> lines;
        const uint64_t count = npConsoleLineCount();
        for (uint64_t n = 0; n < count; n++)
            if (const NPconsoleLine* line = npConsoleLineAt(n)) lines.emplace_back(line->text, line->length);
        return lines;
    }
};

// ## console-1: lines are assembled from pieces and kept when their break
// arrives; blank lines, NULs and trailing blanks are left out; the printed
// text stays byte for byte what it was
TEST_F(ConsoleRingTest, LinesFromPieces) {
    const std::string out = npTestCapture([] {
        npPrintf("\nSystem Ready...\n\n");
        npPrintf("New %s", "pin ");
        npPrintf("id: %d   branchLevel: %d\n", 76, 0);
        npPutBytes("CWD Path: /x", 12);
        npPutChar('\0');
        npPutChar('\n');
        npPrintf("recordID: %d \n", 9);
        npPrintf("unfinished");
    });
    static const char kPrinted[] =
        "\nSystem Ready...\n\nNew pin id: 76   branchLevel: 0\nCWD Path: /x\0\nrecordID: 9 \nunfinished";
    EXPECT_EQ(out, std::string(kPrinted, sizeof kPrinted - 1));
    EXPECT_EQ(kept(), (std::vector<std::string>{"System Ready...", "New pin id: 76   branchLevel: 0",
                                                "CWD Path: /x", "recordID: 9"}));
    // The unfinished line arrives with its break.
    npTestCapture([] { npPrintf(" now\n"); });
    EXPECT_EQ(kept().back(), "unfinished now");
}

// ## console-2: the ring keeps the newest lines; older ones are gone, later
// numbers are not there yet; a long line keeps its beginning; muted text is
// dropped
TEST_F(ConsoleRingTest, RingBoundsAndLongLines) {
    npTestCapture([] {
        for (int i = 0; i < kNPconsoleRingMax + 5; i++) npPrintf("line %d\n", i);
    });
    EXPECT_EQ(npConsoleLineCount(), static_cast<uint64_t>(kNPconsoleRingMax + 5));
    EXPECT_EQ(npConsoleLineAt(4), nullptr) << "dropped out";
    ASSERT_NE(npConsoleLineAt(5), nullptr);
    EXPECT_STREQ(npConsoleLineAt(5)->text, "line 5");
    EXPECT_EQ(npConsoleLineAt(kNPconsoleRingMax + 5), nullptr) << "not printed yet";

    const std::string longLine(3000, 'x');
    const std::string out = npTestCapture([&] { npPrintf("%s\n", longLine.c_str()); });
    EXPECT_EQ(out, longLine + "\n") << "the console gets all of it";
    const NPconsoleLine* line = npConsoleLineAt(npConsoleLineCount() - 1);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->length, kNPconsoleLineMax - 1);
    EXPECT_EQ(std::string(line->text), longLine.substr(0, kNPconsoleLineMax - 1));

    const uint64_t before = npConsoleLineCount();
    npConsoleMute(true);
    npPrintf("muted\n");
    npConsoleMute(false);
    EXPECT_EQ(npConsoleLineCount(), before);
}

// ## console-3: error and warning lines are marked, by their words or because
// they went to the error stream
TEST_F(ConsoleRingTest, WarningLines) {
    static const struct { const char* text; bool warning; } kCases[] = {
        {"err 4288 - cannot open file ", true},
        {"4214 error - malloc failed, cannot write file", true},
        {"warning 4834 - id: 7 previously used in table, overwriting", true},
        {"WARNING: Bad Format", true},
        {"Head tracker: cannot listen on 127.0.0.1:4242: Address in use", true},
        {"Attempting Game Mode, please ignore GLUT warnings", false},
        {"New pin id: 76   branchLevel: 0", false},
        {"Terrible news", false},
        {"hide", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(npConsoleIsWarning(c.text, strlen(c.text)), c.warning) << c.text;
        npTestCapture([&] { npPrintf("%s\n", c.text); });
        EXPECT_EQ(npConsoleLineAt(npConsoleLineCount() - 1)->warning, c.warning ? 1 : 0) << c.text;
    }
    // A system error report is a line of its own even inside an unfinished one.
    npTestCapture([] {
        npPrintf("Open File: ");
        errno = ENOENT;
        npSysError("Failed to open/create file");
        npPrintf("a.csv\n");
    });
    const std::vector<std::string> lines = kept();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Failed to open/create file: No such file or directory");
    EXPECT_EQ(npConsoleLineAt(npConsoleLineCount() - 2)->warning, 1);
    EXPECT_EQ(lines.back(), "Open File: a.csv");
}

// ## console-4: each kept line has the time it was completed, in order
TEST_F(ConsoleRingTest, TimeStamps) {
    npTestCapture([] { npPrintf("one\n"); npPrintf("two\n"); });
    const NPconsoleLine* one = npConsoleLineAt(0);
    const NPconsoleLine* two = npConsoleLineAt(1);
    ASSERT_TRUE(one && two);
    EXPECT_GT(one->time_us, 0);
    EXPECT_LE(one->time_us, two->time_us);
}

}  // namespace
