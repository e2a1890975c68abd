// SPDX-License-Identifier: MIT
// The platform's whole-or-nothing files, child programs fed through a pipe and
// threads, without a display.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/data_files.h"
#include "platform/platform.h"
#include "platform/thread.h"

namespace {

// A fresh empty folder below /tmp, removed with everything in it at the end.
struct NPtestDir {
    std::string path;
    NPtestDir() {
        char pattern[] = "/tmp/vexa-platform-files-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~NPtestDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string slurp(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

size_t entries(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.exists();
    return n;
}

bool writeWhole(const std::string& path, const std::string& text) {
    NPplatformFile* file = npPlatformWriteBegin(path.c_str());
    if (!file) return false;
    npPlatformWrite(file, text.data(), text.size());
    return npPlatformWriteCommit(file);
}

// ## files-1: a file is replaced whole on commit and not at all on abort; a
// link at the name is refused and never followed; a folder is refused
TEST(PlatformFiles, WholeOrNothing) {
    NPtestDir dir;
    const std::string path = dir.file("picture.png");
    ASSERT_TRUE(writeWhole(path, "first"));                                     // files-1.1
    EXPECT_EQ(slurp(path), "first");
    NPplatformFile* file = npPlatformWriteBegin(path.c_str());
    ASSERT_NE(file, nullptr);
    npPlatformWrite(file, "second", 6);
    npPlatformWriteAbort(file);                                                 // files-1.2
    EXPECT_EQ(slurp(path), "first");
    EXPECT_EQ(entries(dir.path), 1u);  // no temporary file left behind
    ASSERT_TRUE(writeWhole(path, "third"));                                     // files-1.3
    EXPECT_EQ(slurp(path), "third");

    const std::string link = dir.file("link.png");
    ASSERT_EQ(symlink("picture.png", link.c_str()), 0);
    int refusal = kNPfileOk;
    EXPECT_EQ(npPlatformWriteBegin(link.c_str(), &refusal), nullptr);           // files-1.4
    EXPECT_EQ(refusal, kNPfileLink);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(path), "third");

    errno = 0;
    EXPECT_EQ(npPlatformWriteBegin(dir.path.c_str()), nullptr);                 // files-1.5
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(npPlatformWriteBegin(dir.file("missing/x.png").c_str()), nullptr); // files-1.6
    EXPECT_EQ(entries(dir.path), 2u);

    // A new file has 0666 less the process's umask, which is read without
    // being changed (writers on two threads must never see it set to 0).
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_TRUE(writeWhole(dir.file("new.png"), "x"));                          // files-1.7
    struct stat st;
    ASSERT_EQ(stat(dir.file("new.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    EXPECT_EQ(npPlatformUmask(), (uint32_t)mask);                               // files-1.8
}

// ## files-2: names and folders
TEST(PlatformFiles, NamesAndFolders) {
    NPtestDir dir;
    char stamp[16];
    npPlatformTimeStamp(stamp);
    EXPECT_EQ(strlen(stamp), 15u);                                              // files-2.1
    EXPECT_EQ(stamp[8], '-');
    EXPECT_TRUE(npPlatformMakeDir(dir.file("frames").c_str()));                 // files-2.2
    EXPECT_TRUE(npPlatformPathExists(dir.file("frames").c_str()));
    EXPECT_FALSE(npPlatformMakeDir(dir.file("frames").c_str()));                // files-2.3
    // Our own folder is 0700 whatever the umask would leave of it.
    const mode_t mask = umask(0277);
    const bool made = npPlatformMakeDir(dir.file("closed").c_str());
    umask(mask);
    EXPECT_TRUE(made);                                                          // files-2.5
    struct stat st;
    ASSERT_EQ(stat(dir.file("closed").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char temp[4096];
    ASSERT_TRUE(npPlatformTempFileBeside(dir.file("movie.mp4").c_str(), temp, sizeof temp));
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(dir.path));
    EXPECT_TRUE(npPlatformRename(temp, dir.file("movie.mp4").c_str()));         // files-2.4
    EXPECT_TRUE(npPlatformRemove(dir.file("movie.mp4").c_str()));
    EXPECT_FALSE(npPlatformTempFileBeside(dir.file("missing/m.mp4").c_str(), temp, sizeof temp));
}

// What another user may leave at a name we are about to write: each plant
// makes one kind of thing at `name`, pointing at `victim` where it points at all.
struct Plant {
    const char* what;
    std::function<int(const std::string& name, const std::string& victim)> make;
    int refusal;          // what a replace of the name says
};
const Plant kPlants[] = {
    {"a link to a file", [](auto& n, auto& v) { return symlink(v.c_str(), n.c_str()); }, kNPfileLink},
    {"a link to a device", [](auto& n, auto&) { return symlink("/dev/null", n.c_str()); }, kNPfileLink},
    {"a dangling link", [](auto& n, auto& v) { return symlink((v + "-made").c_str(), n.c_str()); },
     kNPfileLink},
    {"a FIFO", [](auto& n, auto&) { return mkfifo(n.c_str(), 0666); }, kNPfileNotRegular},
    {"a hard link to a file", [](auto& n, auto& v) { return link(v.c_str(), n.c_str()); }, kNPfileOk},
};

// ## files-3: a name planted while a picture is written is never written
// through: a link, FIFO or device is refused at the commit and left as it was,
// a hard link loses only its name; a picture that takes a new name takes none
// that exists; a folder of our own is closed to others and its new files are
// never one planted there
TEST(PlatformFiles, PlantedNames) {
    alarm(60);  // a FIFO opened by mistake would block here for good
    for (const Plant& plant : kPlants) {
        SCOPED_TRACE(plant.what);
        NPtestDir dir;
        const std::string victim = dir.file("victim"), name = dir.file("shot.png");
        ASSERT_TRUE(writeWhole(victim, "keep me"));
        struct stat before;
        ASSERT_EQ(stat("/dev/null", &before), 0);

        // Planted before the writing begins: refused at once, nothing made.
        ASSERT_EQ(plant.make(name, victim), 0);
        int refusal = -1;
        NPplatformFile* file = npPlatformWriteBegin(name.c_str(), &refusal);
        if (plant.refusal != kNPfileOk) {                                       // files-3.1
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(refusal, plant.refusal);
        } else {
            ASSERT_NE(file, nullptr);
            npPlatformWriteAbort(file);
        }
        // Planted while it is written: the commit looks again.
        ASSERT_EQ(unlink(name.c_str()), 0);
        file = npPlatformWriteBegin(name.c_str(), &refusal);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(npPlatformWrite(file, "picture", 7));
        ASSERT_EQ(plant.make(name, victim), 0);
        EXPECT_EQ(npPlatformWriteCommit(file, &refusal), plant.refusal == kNPfileOk);  // files-3.2
        EXPECT_EQ(refusal, plant.refusal);
        EXPECT_EQ(slurp(victim), "keep me");
        EXPECT_FALSE(std::filesystem::exists(victim + "-made"));
        if (plant.refusal == kNPfileOk) {
            EXPECT_EQ(slurp(name), "picture");
            struct stat st;
            ASSERT_EQ(stat(victim.c_str(), &st), 0);
            EXPECT_EQ(st.st_nlink, 1u);
        }
        // A finished movie put in place the same way.
        char temp[4096];
        ASSERT_TRUE(npPlatformTempFileBeside(name.c_str(), temp, sizeof temp));
        EXPECT_EQ(npPlatformPlace(temp, name.c_str(), true, &refusal),
                  plant.refusal == kNPfileOk);                                  // files-3.3
        EXPECT_EQ(refusal, plant.refusal);
        if (plant.refusal != kNPfileOk) {
            EXPECT_EQ(unlink(temp), 0);
        }

        // A new picture finds the name taken, keeps its file and takes the next.
        unlink(name.c_str());
        ASSERT_EQ(plant.make(name, victim), 0);
        file = npPlatformWriteBeginNew(dir.path.c_str());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(npPlatformWrite(file, "new picture", 11));
        EXPECT_EQ(npPlatformWritePlaceNew(file, name.c_str()), EEXIST);        // files-3.4
        EXPECT_EQ(npPlatformWritePlaceNew(file, dir.file("shot-2.png").c_str()), 0);
        EXPECT_EQ(slurp(dir.file("shot-2.png")), "new picture");
        EXPECT_EQ(slurp(victim), "keep me");
        EXPECT_FALSE(std::filesystem::exists(victim + "-made"));
        struct stat after;
        ASSERT_EQ(stat("/dev/null", &after), 0);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_TRUE(S_ISCHR(after.st_mode));

        // The frames folder: 0700 and ours; a name planted in it stays as it was.
        int folder = -1;
        const std::string frames = dir.file("frames");
        ASSERT_TRUE(npPlatformMakeDir(frames.c_str(), &folder));               // files-3.5
        struct stat st;
        ASSERT_EQ(stat(frames.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(plant.make(frames + "/frame-000001.png", victim), 0);
        errno = 0;
        EXPECT_EQ(npPlatformWriteBeginAt(folder, "frame-000001.png"), nullptr);   // files-3.6
        EXPECT_EQ(errno, EEXIST);
        file = npPlatformWriteBeginAt(folder, "frame-000002.png");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(npPlatformWrite(file, "frame", 5));
        EXPECT_TRUE(npPlatformWriteCommit(file));
        EXPECT_EQ(slurp(frames + "/frame-000002.png"), "frame");
        EXPECT_EQ(slurp(victim), "keep me");
        npPlatformCloseFolder(folder);
        EXPECT_FALSE(npPlatformMakeDir(frames.c_str(), &folder));              // files-3.7
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(folder, -1);

        // Nothing of ours is left behind under a temporary name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            EXPECT_NE(entry.path().filename().string().rfind(".vexa-writing-", 0), 0u)
                << entry.path();
    }
    alarm(0);
}

// ## files-4: the sweep takes our temporary files of every kind once they are a
// day old, and nothing else: not a fresh one, not one a little under a day old,
// not another name, not another user's (whatever its group), not a link, a FIFO
// or a folder; an import's commit and a save's replace sweep their folder
TEST(PlatformFiles, SweepOfTemporaries) {
    NPtestDir dir;
    const long kDay = kNPtempStaleSeconds;
    const uid_t kOther = 65534;
    // owner and group: 0 for our own; the files of other users are made by
    // chown, so this runs as root (as CI does).
    struct Case { const char* name; char kind; long age; uid_t owner; gid_t group; bool swept; } kCases[] = {
        {".saving-AbC123", 'f', 2 * kDay, 0, 0, true},
        {".importing-Xy12Zq", 'f', 2 * kDay, 0, 0, true},
        {".vexa-writing-abcDEF", 'f', 2 * kDay, 0, 0, true},
        {".saving-DayOld", 'f', kDay + 600, 0, 0, true},
        {".saving-OurGrp", 'f', 2 * kDay, 0, kOther, true},
        {".importing-Fresh1", 'f', 0, 0, 0, false},
        {".vexa-writing-Fresh2", 'f', 0, 0, 0, false},
        {".saving-Young1", 'f', kDay - 600, 0, 0, false},
        {".importing-Short", 'f', 2 * kDay, 0, 0, false},
        {".saving-Seven12", 'f', 2 * kDay, 0, 0, false},
        {".vexa-writing-ab.def", 'f', 2 * kDay, 0, 0, false},
        {"importing-AbC123", 'f', 2 * kDay, 0, 0, false},
        {".vexa-writing-Others", 'f', 2 * kDay, kOther, kOther, false},
        {".saving-Others", 'f', 2 * kDay, kOther, kOther, false},
        {".saving-Theirs", 'f', 2 * kDay, kOther, 0, false},
        {".vexa-writing-LinkQQ", 'l', 2 * kDay, 0, 0, false},
        {".saving-FifoQQ", 'p', 2 * kDay, 0, 0, false},
        {".importing-Folder", 'd', 2 * kDay, 0, 0, false},
    };
    const uid_t me = geteuid();
    const gid_t my_group = getegid();
    auto make = [&](const Case& c) {
        const std::string path = dir.file(c.name);
        // Made by hand: a commit of ours would sweep the folder itself.
        int made = 0;
        if (c.kind == 'f') std::ofstream(path) << "debris";
        if (c.kind == 'l') made = symlink("victim", path.c_str());
        if (c.kind == 'p') made = mkfifo(path.c_str(), 0600);
        if (c.kind == 'd') made = mkdir(path.c_str(), 0700);
        if (c.owner || c.group)
            made |= lchown(path.c_str(), c.owner ? c.owner : me, c.group ? c.group : my_group);
        ASSERT_EQ(made, 0) << c.name << ": " << strerror(errno);
        const time_t when = time(nullptr) - c.age;
        struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    auto kept = [&](const Case& c) {
        return std::filesystem::exists(std::filesystem::symlink_status(dir.file(c.name)));
    };
    // The link points at an old file of ours: what is swept is judged by the
    // link itself, never by what it points at.
    std::ofstream(dir.file("victim")) << "kept";
    const time_t long_ago = time(nullptr) - 3 * kDay;
    struct timespec victim_times[2] = {{long_ago, 0}, {long_ago, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file("victim").c_str(), victim_times, 0), 0);
    for (const Case& c : kCases) make(c);
    int expected = 0;
    for (const Case& c : kCases) expected += c.swept;
    EXPECT_EQ(npPlatformRemoveStaleTemporaries(dir.path.c_str(), kNPtempStaleSeconds), expected);
    for (const Case& c : kCases) EXPECT_EQ(kept(c), !c.swept) << c.name;          // files-4.1
    EXPECT_EQ(slurp(dir.file("victim")), "kept");

    // A killed import's debris goes when the next import into that folder commits.
    const time_t old_time = time(nullptr) - 2 * kDay;
    const std::string debris = dir.file(".importing-Killed");
    std::ofstream(debris) << "half a scene";
    struct timespec times[2] = {{old_time, 0}, {old_time, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, debris.c_str(), times, 0), 0);
    std::string temp;
    ASSERT_EQ(npPlatformWriteTemp(dir.file("scene.csv").c_str(), "x\n", 2, &temp), 0);
    ASSERT_EQ(npPlatformCommitTemp(temp, dir.file("scene.csv").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(debris));                              // files-4.2
    EXPECT_EQ(slurp(dir.file("scene.csv")), "x\n");

    // A save's replace sweeps its folder by the same rules: every file made
    // again, and what was kept before is kept again.
    for (const Case& c : kCases)
        if (c.swept) make(c);
    NPsaveFile save;
    int refusal = 0;
    ASSERT_TRUE(npPlatformSaveOpen(dir.file("slot.csv").c_str(), &save, &refusal)) << refusal;
    ASSERT_EQ(pwrite(save.fd, "y\n", 2, 0), 2);
    ASSERT_TRUE(npPlatformSaveFinish(&save, 2));
    npPlatformSaveClose(&save);
    ASSERT_TRUE(npPlatformSaveReplace(&save));
    EXPECT_EQ(slurp(dir.file("slot.csv")), "y\n");
    for (const Case& c : kCases) EXPECT_EQ(kept(c), !c.swept) << c.name << " after a save";
}

struct PipeRun {
    int fd;
    bool wrote;
};

// ## process-1: a child reads what we write on its standard input; it is found on
// PATH and started without a shell, so a name with shell characters is one argument
TEST(PlatformProcess, SpawnPipe) {
    NPtestDir dir;
    EXPECT_TRUE(npPlatformFindProgram("dd"));                                   // process-1.1
    EXPECT_FALSE(npPlatformFindProgram("vexa-no-such-program"));
    const std::string out = dir.file("a;b $(x).txt");
    const std::string of = "of=" + out;
    const char* argv[] = {"dd", of.c_str(), "status=none", nullptr};
    int pid = -1, fd = -1;
    ASSERT_TRUE(npPlatformSpawnPipe(argv, &pid, &fd));                          // process-1.2
    EXPECT_TRUE(npPlatformPipeWrite(fd, "frames", 6));
    npPlatformPipeClose(fd);
    EXPECT_EQ(npPlatformWaitChild(pid), 0);
    EXPECT_EQ(slurp(out), "frames");

    const char* missing[] = {"vexa-no-such-program", nullptr};
    EXPECT_FALSE(npPlatformSpawnPipe(missing, &pid, &fd));                      // process-1.3
    const char* failing[] = {"false", nullptr};
    ASSERT_TRUE(npPlatformSpawnPipe(failing, &pid, &fd));
    npPlatformPipeClose(fd);
    EXPECT_EQ(npPlatformWaitChild(pid), 1);                                     // process-1.4
}

// ## process-2: in a thread that blocks broken pipes, writing to a child that has
// ended is a failed write, not a signal that ends the process
TEST(PlatformProcess, BrokenPipeInThread) {
    const char* argv[] = {"true", nullptr};
    int pid = -1, fd = -1;
    ASSERT_TRUE(npPlatformSpawnPipe(argv, &pid, &fd));
    ASSERT_EQ(npPlatformWaitChild(pid), 0);
    PipeRun run = {fd, true};
    NPthread thread;
    ASSERT_TRUE(npThreadStart(
        &thread,
        [](void* p) -> void* {
            npThreadBlockBrokenPipe();
            auto* r = static_cast<PipeRun*>(p);
            std::string big(1 << 16, 'x');
            r->wrote = npPlatformPipeWrite(r->fd, big.data(), big.size());
            return nullptr;
        },
        &run));
    npThreadJoin(&thread);
    EXPECT_FALSE(run.wrote);                                                    // process-2.1
    npPlatformPipeClose(fd);
}

}  // namespace
