// SPDX-License-Identifier: MIT
// Installed files and the desktop's user folders: the search order of the data
// folders, xdg-user-dirs' file as its own tool reads it, and the Vexa folder
// that pictures and movies go to.
#include "platform/desktop_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/vexa-desktop-dirs-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Sets an environment variable for one scope, and puts back what was there.
struct ScopedEnv {
    std::string name;
    bool had;
    std::string old;
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* v = getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~ScopedEnv() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// ## desktop-dirs-1: the data folders: beside bin first, then the built-in one,
// then XDG_DATA_DIRS in order, each once, relative entries left out
TEST(DesktopDirs, DataFolderOrder) {
    static const struct {
        const char* program_folder;
        const char* xdg;
        std::vector<std::string> want;  // after the built-in folder, which is second
    } kCases[] = {
        {"/opt/v/bin/", nullptr, {"/usr/local/share/vexa/", "/usr/share/vexa/"}},
        {"/opt/v/bin/", "", {"/usr/local/share/vexa/", "/usr/share/vexa/"}},
        {"/opt/v/bin/", "/a:/b/:relative:/a/", {"/a/vexa/", "/b/vexa/"}},
        {"/opt/v/bin/", "::/c", {"/c/vexa/"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        const std::vector<std::string> got = npPlatformDataFoldersFrom(c.program_folder, c.xdg);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], "/opt/v/share/vexa/");  // ../share/vexa, tidied
        std::vector<std::string> rest;
        for (size_t i = 2; i < got.size(); i++) rest.push_back(got[i]);
        // The built-in folder may equal one of XDG_DATA_DIRS; then it is not repeated.
        std::vector<std::string> want;
        for (const std::string& w : c.want)
            if (w != got[1]) want.push_back(w);
        EXPECT_EQ(rest, want);
    }
    // A relative program folder (it could not be had) adds nothing of its own.
    EXPECT_EQ(npPlatformDataFoldersFrom("", "/x")[1], "/x/vexa/");
}

// ## desktop-dirs-2: the named place first; else the first data folder holding it
TEST(DesktopDirs, FindDataFile) {
    TempDir first, data1, data2;
    std::filesystem::create_directories(data1.path + "/vexa");
    std::filesystem::create_directories(data2.path + "/vexa");
    writeFile(data2.path + "/vexa/ZOD00001.CSV", "x\n");
    writeFile(data2.path + "/vexa/VEXA0001.CSV", "x\n");
    writeFile(data1.path + "/vexa/VEXA0001.CSV", "x\n");
    writeFile(first.path + "/VEXA0002.CSV", "x\n");
    ScopedEnv env("XDG_DATA_DIRS", (data1.path + ":" + data2.path).c_str());
    const std::string here = first.path + "/";
    EXPECT_EQ(npPlatformFindDataFile(here, "VEXA0002.CSV"), here + "VEXA0002.CSV");
    EXPECT_EQ(npPlatformFindDataFile(here, "VEXA0001.CSV"), data1.path + "/vexa/VEXA0001.CSV");
    EXPECT_EQ(npPlatformFindDataFile(here, "ZOD00001.CSV"), data2.path + "/vexa/ZOD00001.CSV");
    EXPECT_EQ(npPlatformFindDataFile(here, "VEXA0003.CSV"), here + "VEXA0003.CSV");  // nowhere
}

// ## desktop-dirs-3: user-dirs.dirs read as xdg-user-dir reads it
TEST(DesktopDirs, UserDirsFile) {
    static const struct {
        const char* text;
        const char* variable;
        const char* want;
    } kCases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", nullptr, "/home/u/Pictures"},
        {"# comment\n  XDG_PICTURES_DIR=\"/srv/pics/\"  \r\n", nullptr, "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", nullptr, "/home/u/B"},
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", nullptr, ""},             // another kind
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr, ""},                 // the home folder: none
        {"XDG_PICTURES_DIR=\"$HOME\"\n", nullptr, ""},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", nullptr, ""},               // relative: none
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", nullptr, ""},             // not the file's form
        {"XDG_PICTURES_DIR=\"$HOMEX/P\"\n", nullptr, ""},
        {"#XDG_PICTURES_DIR=\"/x\"\n", "/from/env", "/from/env"},     // the variable next
        {"", "$HOME/Bilder", "/home/u/Bilder"},
        {"XDG_PICTURES_DIR=\"/file\"\n", "/from/env", "/file"},
        {"", nullptr, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(npPlatformUserDirFrom(c.text, "PICTURES", c.variable, "/home/u"), c.want);
    }
}

// ## desktop-dirs-4: new files go to <Pictures>/Vexa/, made when missing; the
// working directory when the folder is not named, missing, or not ours
TEST(DesktopDirs, SaveFolder) {
    TempDir home;
    const std::string config = home.path + "/config";
    std::filesystem::create_directories(config);
    ScopedEnv env_home("HOME", home.path.c_str());
    ScopedEnv env_config("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv env_pictures("XDG_PICTURES_DIR", nullptr);
    std::string problem;

    EXPECT_EQ(npPlatformSaveFolder("PICTURES", &problem), "");  // no file, no variable
    writeFile(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    EXPECT_EQ(npPlatformSaveFolder("PICTURES", &problem), "");  // named but missing
    EXPECT_FALSE(std::filesystem::exists(home.path + "/Pictures"));  // not made for the user

    std::filesystem::create_directories(home.path + "/Pictures");
    EXPECT_EQ(npPlatformSaveFolder("PICTURES", &problem), home.path + "/Pictures/Vexa/");
    EXPECT_TRUE(std::filesystem::is_directory(home.path + "/Pictures/Vexa"));
    EXPECT_EQ(problem, "");
    EXPECT_EQ(npPlatformSaveFolder("PICTURES", &problem), home.path + "/Pictures/Vexa/");  // again

    // A link in place of Vexa is not followed.
    writeFile(config + "/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
    std::filesystem::create_directories(home.path + "/Videos");
    std::filesystem::create_directories(home.path + "/elsewhere");
    ASSERT_EQ(symlink((home.path + "/elsewhere").c_str(), (home.path + "/Videos/Vexa").c_str()), 0);
    EXPECT_EQ(npPlatformSaveFolder("VIDEOS", &problem), "");
    EXPECT_NE(problem.find("Videos/Vexa"), std::string::npos) << problem;
}

}  // namespace
