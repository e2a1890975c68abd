// SPDX-License-Identifier: MIT
// The settings file's place and its bounded, non-blocking read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings_file.h"

// ## settings-file-1: XDG_CONFIG_HOME when absolute, else HOME's .config
TEST(SettingsFile, Path) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
    // returned. From here on the pointer itself only tells whether the variable was set.
    const std::string saved_xdg = xdg ? xdg : "";
    const char* home = getenv("HOME");
    const std::string saved_home = home ? home : "";
    static const struct { const char* tn; const char* xdg; const char* home; const char* path; } kCases[] = {
        {"settings-file-1.1", "/cfg", "/home/u", "/cfg/vexa/vexa.conf"},
        {"settings-file-1.2", nullptr, "/home/u", "/home/u/.config/vexa/vexa.conf"},
        {"settings-file-1.3", "relative/dir", "/home/u", "/home/u/.config/vexa/vexa.conf"},
    };
    for (const auto& c : kCases) {
        // A null entry means the variable is absent, which setenv cannot express, so that row
        // unsets it. This also clears the value left by the row before.
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1); else unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(npPlatformSettingsPath(), c.path) << c.tn;
    }
    // Restoring by pointer keeps an unset variable distinct from an empty one for the tests that
    // run later in this process.
    if (xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

// ## settings-file-2: a file, a missing one, a FIFO, a folder and one too large
TEST(SettingsFile, Read) {
    char pattern[] = "/tmp/vexa-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    std::ofstream(dir + "/good") << "a = 1\n";
    std::ofstream(dir + "/big") << std::string(100, 'x');
    // Nobody opens the write end, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    static const struct { const char* tn; const char* name; int error; const char* text; } kCases[] = {
        {"settings-file-2.1", "good", 0, "a = 1\n"},
        {"settings-file-2.2", "missing", ENOENT, ""},
        {"settings-file-2.3", "fifo", EINVAL, ""},   // and it does not wait for a writer
        {"settings-file-2.4", ".", EINVAL, ""},
        {"settings-file-2.5", "big", EFBIG, ""},
    };
    for (const auto& c : kCases) {
        // The old content shows that a failed read must empty the string, not just leave it alone.
        std::string text = "stale";
        // With a limit of 64, the 6 bytes of "good" fit and the 100 of "big" do not.
        EXPECT_EQ(npPlatformReadTextFile((dir + "/" + c.name).c_str(), 64, &text), c.error) << c.tn;
        EXPECT_EQ(text, c.text) << c.tn;
    }
    std::filesystem::remove_all(dir);
}
