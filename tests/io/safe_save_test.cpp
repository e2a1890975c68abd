// SPDX-License-Identifier: MIT
// Saves and reads against files others prepared: planted links, FIFOs, hard links,
// files of another user, killed saves, a planted log, the backup NAME~, and the
// descriptors an opener child inherits.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/csv.h"
#include "io/file.h"
#include "io/io_support.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "sdk/ox_common.h"
#include "support/context.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOther = 65534;  // a user that is not us (nobody)

class SafeSaveTest : public ContextTest {
protected:
    NPtestDir dir;
    std::string save(const std::string& path) {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        return capture([&] { npNodeFileSave(data, path.c_str(), buffer); });
    }
    std::string sceneText() {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        int n = npCSVWriteScene(data, buffer);
        std::string text(buffer, n > 0 ? (size_t)n : 0);
        free(buffer);
        return text;
    }
    std::vector<std::string> entries(const std::string& folder) {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ## safe-1: the link rule, from the facts of one link (no files needed)
TEST(LinkRule, Decisions) {
    const uid_t me = 1000, other = 2000;
    const mode_t sticky_shared = S_IFDIR | 01777, plain = S_IFDIR | 0755, sticky_only = S_IFDIR | 01755;
    struct Case { const char* tn; NPlinkFacts facts; int expected; } kCases[] = {
        {"safe-1.1 own link, own folder", {me, me, plain, false}, kNPfileOk},
        {"safe-1.2 another user's link, own folder", {other, me, plain, true}, kNPfileForeignLink},
        {"safe-1.3 another user's link, shared folder", {other, 0, sticky_shared, true}, kNPfileForeignLink},
        {"safe-1.4 own link out of a shared folder", {me, 0, sticky_shared, false}, kNPfileSharedLink},
        {"safe-1.5 own link within a shared folder", {me, 0, sticky_shared, true}, kNPfileOk},
        {"safe-1.6 own link out of our own shared folder", {me, me, sticky_shared, false}, kNPfileOk},
        {"safe-1.7 sticky but not writable by all", {me, 0, sticky_only, false}, kNPfileOk},
    };
    for (const Case& c : kCases) EXPECT_EQ(npPlatformLinkRule(c.facts, me), c.expected) << c.tn;
}

// ## safe-2: what a save does with what it finds under the name
TEST_F(SafeSaveTest, WhatIsFoundUnderTheName) {
    const bool root = geteuid() == 0;
    const std::string old_text = "previous contents\n";
    // Nothing but the planted link is in the shared folder afterwards.
    auto onlyTheLink = [this](const std::string& d) {
        EXPECT_EQ(entries(d + "/shared"), std::vector<std::string>{"VEXA0001.CSV"});
    };
    struct Case {
        const char* tn;
        bool needs_root;
        // Prepares the folder; returns the name to save to.
        std::function<std::string(const std::string&)> setup;
        const char* says;    // a line the console must show ("" none)
        bool saved;          // the scene text reached `written`
        const char* written; // the file that must hold the scene text (or the old text)
        const char* backup;  // the file that must hold the old text ("" none)
        std::vector<std::string> entries;  // the folder afterwards
        std::function<void(const std::string&)> more = nullptr;  // further checks
    } kCases[] = {
        {"safe-2.1 a new file", false, [](const std::string& d) { return d + "/new.csv"; },
         "", true, "new.csv", "", {"new.csv"}},
        {"safe-2.2 an old file is kept as NAME~", false,
         [&](const std::string& d) { npTestWriteFile(d + "/a.csv", old_text); return d + "/a.csv"; },
         "", true, "a.csv", "a.csv~", {"a.csv", "a.csv~"}},
        {"safe-2.3 our own link is followed", false,
         [&](const std::string& d) {
             npTestWriteFile(d + "/real.csv", old_text);
             symlink("real.csv", (d + "/link.csv").c_str());
             return d + "/link.csv";
         },
         "", true, "real.csv", "real.csv~", {"link.csv", "real.csv", "real.csv~"},
         [](const std::string& d) {
             struct stat st;
             ASSERT_EQ(lstat((d + "/link.csv").c_str(), &st), 0);
             EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
         }},
        {"safe-2.4 a FIFO is refused at once", false,
         [](const std::string& d) { mkfifo((d + "/fifo.csv").c_str(), 0644); return d + "/fifo.csv"; },
         "fifo.csv is not a regular file", false, "", "", {"fifo.csv"}},
        {"safe-2.5 two hard links both see the new text", false,
         [&](const std::string& d) {
             npTestWriteFile(d + "/one.csv", old_text);
             link((d + "/one.csv").c_str(), (d + "/two.csv").c_str());
             return d + "/one.csv";
         },
         "one.csv was written in place: it has other hard links", true, "two.csv", "one.csv~",
         {"one.csv", "one.csv~", "two.csv"}},
        {"safe-2.6 another user's link in a shared folder is refused", true,
         [&](const std::string& d) {
             npTestWriteFile(d + "/victim.csv", old_text);
             mkdir((d + "/shared").c_str(), 0777);
             chmod((d + "/shared").c_str(), 01777);
             symlink("../victim.csv", (d + "/shared/VEXA0001.CSV").c_str());
             lchown((d + "/shared/VEXA0001.CSV").c_str(), kOther, kOther);
             return d + "/shared/VEXA0001.CSV";
         },
         "VEXA0001.CSV is a symbolic link owned by another user", false, "victim.csv", "",
         {"shared", "victim.csv"}, onlyTheLink},
        {"safe-2.7 our link out of another user's shared folder is refused", true,
         [&](const std::string& d) {
             npTestWriteFile(d + "/victim.csv", old_text);
             mkdir((d + "/shared").c_str(), 0777);
             chmod((d + "/shared").c_str(), 01777);
             chown((d + "/shared").c_str(), kOther, kOther);
             symlink("../victim.csv", (d + "/shared/VEXA0001.CSV").c_str());
             return d + "/shared/VEXA0001.CSV";
         },
         "VEXA0001.CSV is a symbolic link in a shared folder that points out of it", false,
         "victim.csv", "", {"shared", "victim.csv"}, onlyTheLink},
        {"safe-2.8 another user's file keeps its owner", true,
         [&](const std::string& d) {
             npTestWriteFile(d + "/theirs.csv", old_text);
             chown((d + "/theirs.csv").c_str(), kOther, kOther);
             return d + "/theirs.csv";
         },
         "theirs.csv was written in place: it belongs to another user", true, "theirs.csv",
         "theirs.csv~", {"theirs.csv", "theirs.csv~"},
         [](const std::string& d) {
             struct stat st;
             ASSERT_EQ(stat((d + "/theirs.csv").c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, kOther);
         }},
    };
    const std::string scene = sceneText();
    for (const Case& c : kCases) {
        if (c.needs_root && !root) continue;  // needs a file or link of another user
        NPtestDir d;
        std::string name = c.setup(d.path);
        std::string out = save(name);
        if (c.says[0]) {
            EXPECT_NE(out.find(c.says), std::string::npos) << c.tn << "\n" << out;
        }
        EXPECT_EQ(out.find("err 4215") == std::string::npos, c.saved) << c.tn << "\n" << out;
        if (c.written[0]) {
            EXPECT_EQ(npTestReadFile(d.path + "/" + c.written), c.saved ? scene : old_text) << c.tn;
        }
        if (c.backup[0]) {
            EXPECT_EQ(npTestReadFile(d.path + "/" + c.backup), old_text) << c.tn;
        }
        EXPECT_EQ(entries(d.path), c.entries) << c.tn;
        if (c.more) {
            SCOPED_TRACE(c.tn);
            c.more(d.path);
        }
    }
}

// ## safe-3: a save killed between the write and the rename leaves the old file
//    and no temporary file; a stale one of ours older than a day goes at the next save
TEST_F(SafeSaveTest, KilledSaveLeavesNothing) {
    const std::string path = dir.file("scene.csv");
    ASSERT_TRUE(npTestWriteFile(path, "previous contents\n"));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        NPsaveFile s;
        int refusal = 0;
        if (!npPlatformSaveOpen(path.c_str(), &s, &refusal)) _exit(2);
        if (write(s.fd, "half a scene", 12) != 12) _exit(3);
        raise(SIGKILL);  // before the new file has any name
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "safe-3.1 exit " << WEXITSTATUS(status);
    EXPECT_EQ(npTestReadFile(path), "previous contents\n") << "safe-3.1";
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"scene.csv"}) << "safe-3.1 (O_TMPFILE)";

    // Debris of a save by name on a filesystem without O_TMPFILE: old ones go.
    const std::string stale = dir.file(".saving-AbC123"), fresh = dir.file(".saving-XyZ789");
    ASSERT_TRUE(npTestWriteFile(stale, "old debris"));
    ASSERT_TRUE(npTestWriteFile(fresh, "a save running now"));
    struct timespec times[2] = {{time(nullptr) - 2 * 86400, 0}, {time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, stale.c_str(), times, 0), 0);
    save(path);
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{".saving-XyZ789", "scene.csv", "scene.csv~"}))
        << "safe-3.2";
}

// ## safe-4: reads accept regular files only, and a FIFO cannot block them
TEST_F(SafeSaveTest, ReadsOfSpecialFiles) {
    const std::string fifo = dir.file("fifo.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case { const char* tn; std::string path; std::string why; } kCases[] = {
        {"safe-4.1 a FIFO", fifo, "Not loaded: " + fifo + " is not a regular file"},
        {"safe-4.2 /dev/null is not a scene", "/dev/null", "Not loaded: /dev/null is not a regular file"},
        {"safe-4.3 a folder", dir.path, "not a node file: " + dir.path + " is a directory"},
    };
    for (const Case& c : kCases) {
        std::string out = capture([&] { npNodeFileLoad(c.path.c_str(), data); });
        EXPECT_NE(out.find("err 4288 - cannot open file \n" + c.why), std::string::npos) << c.tn << out;
        int refusal = 0;
        EXPECT_EQ(npPlatformOpenRead(c.path.c_str(), &refusal), -1) << c.tn;
        EXPECT_EQ(refusal, kNPfileNotRegular) << c.tn;
        EXPECT_EQ(npPlatformOpenUnshared(c.path.c_str()), nullptr) << c.tn;
    }
}

// ## safe-5: the log is never opened through a link, into a FIFO, or left to children
TEST_F(SafeSaveTest, LogFile) {
    using orrex::common::EntryType;
    using orrex::common::Log;
    const std::string victim = dir.file("victim"), log = dir.file("HeadTracking.log");
    ASSERT_TRUE(npTestWriteFile(victim, "keep me\n"));
    ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
    std::string out = capture([&] { EXPECT_EQ(Log::create(log.c_str(), EntryType::Info), nullptr); });
    EXPECT_EQ(out, "Log not written: " + log + " is a symbolic link\n") << "safe-5.1";
    EXPECT_EQ(npTestReadFile(victim), "keep me\n") << "safe-5.1";

    unlink(log.c_str());
    ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
    out = capture([&] { EXPECT_EQ(Log::create(log.c_str(), EntryType::Info), nullptr); });
    EXPECT_EQ(out, "Log not written: " + log +
                   " is not a regular file (a FIFO, socket, device or folder)\n") << "safe-5.2";

    unlink(log.c_str());
    ASSERT_NE(Log::create(log.c_str(), EntryType::Info), nullptr) << "safe-5.3";
    Log::close();

    // A hard link planted at the log's name, or another user's file there, is
    // never emptied or written: a new log of ours takes the name.
    struct Case { const char* tn; bool hard_link; uid_t owner; } kCases[] = {
        {"safe-5.4 a hard link to another file", true, geteuid()},
        {"safe-5.5 another user's file", false, kOther},
    };
    for (const Case& c : kCases) {
        unlink(log.c_str());
        ASSERT_TRUE(npTestWriteFile(victim, "keep me\n"));
        const bool planted = c.hard_link ? link(victim.c_str(), log.c_str()) == 0
                                         : npTestWriteFile(log, "keep me\n");
        ASSERT_TRUE(planted) << c.tn;
        ASSERT_EQ(chown(log.c_str(), c.owner, (gid_t)-1), 0) << c.tn;
        const int held = open(log.c_str(), O_RDONLY | O_CLOEXEC);  // the old file, whatever its names
        ASSERT_GE(held, 0);
        out = capture([&] {
            ASSERT_NE(Log::create(log.c_str(), EntryType::Info), nullptr) << c.tn;
            Log::get()->log(EntryType::Info, "HeadTracking startup.\n");
            Log::close();
        });
        EXPECT_EQ(out, "") << c.tn;
        char text[64] = {};
        EXPECT_EQ(pread(held, text, sizeof text - 1, 0), 8) << c.tn;
        EXPECT_STREQ(text, "keep me\n") << c.tn;
        close(held);
        struct stat st;
        ASSERT_EQ(lstat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << c.tn;
        EXPECT_EQ(st.st_uid, geteuid()) << c.tn;
        EXPECT_NE(npTestReadFile(log).find("HeadTracking startup."), std::string::npos) << c.tn;
        if (c.hard_link) {
            EXPECT_EQ(npTestReadFile(victim), "keep me\n") << c.tn;
        }
    }
    EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"HeadTracking.log", "victim"}))
        << "no temporary file of the log's is left";
}

// ## safe-6: a child of the opener holds no descriptor of ours beyond 0-2
TEST_F(SafeSaveTest, OpenerChildInheritsNothing) {
    using orrex::common::EntryType;
    using orrex::common::Log;
    const std::string log = dir.file("HeadTracking.log"), held = dir.file("held.csv");
    ASSERT_TRUE(npTestWriteFile(held, "x\n"));
    ASSERT_NE(Log::create(log.c_str(), EntryType::Info), nullptr);
    FILE* unshared = npPlatformOpenUnshared(held.c_str());
    ASSERT_NE(unshared, nullptr);
    NPsaveFile s;
    int refusal = 0;
    ASSERT_TRUE(npPlatformSaveOpen(dir.file("saving.csv").c_str(), &s, &refusal));

    // The fake opener lists where its descriptors lead (the shell's own aside).
    const std::string script = dir.file("xdg-open"), record = dir.file("fds.txt");
    ASSERT_TRUE(npTestWriteFile(script, "#!/bin/sh\n"
                                        "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$VEXA_FDS\".tmp\n"
                                        "mv \"$VEXA_FDS\".tmp \"$VEXA_FDS\"\n"));
    chmod(script.c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    setenv("VEXA_FDS", record.c_str(), 1);
    ASSERT_TRUE(npPlatformOpenUrl("http://example.test/?id=1"));
    for (int i = 0; i < 1000 && access(record.c_str(), F_OK) != 0; i++) npPlatformSleepMs(10);
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("VEXA_FDS");

    std::string seen = npTestReadFile(record);
    ASSERT_FALSE(seen.empty());
    // Everything of ours lives in the test folder: the log, the held file, the
    // save's new file. Only the script and its own output file may show there.
    std::stringstream lines(seen);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(dir.path, 0) == 0 && line != script) {  // the shell reads its script
            EXPECT_EQ(line, record + ".tmp") << "reached the opener";
        }
    }
    npPlatformSaveAbort(&s);
    fclose(unshared);
    Log::close();
    // One reaper takes every opener child back.
    for (int i = 0; i < 500 && npPlatformOpenerChildren() > 0; i++) npPlatformSleepMs(10);
    EXPECT_EQ(npPlatformOpenerChildren(), 0);
}

}  // namespace
