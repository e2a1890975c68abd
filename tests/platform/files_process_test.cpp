// The platform's whole-or-nothing files, child programs fed through a pipe and
// threads, without a display.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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
// link keeps pointing at the replaced file; a folder is refused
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
    ASSERT_TRUE(writeWhole(link, "through the link"));                          // files-1.4
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(slurp(path), "through the link");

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
    char temp[4096];
    ASSERT_TRUE(npPlatformTempFileBeside(dir.file("movie.mp4").c_str(), temp, sizeof temp));
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), std::filesystem::path(dir.path));
    EXPECT_TRUE(npPlatformRename(temp, dir.file("movie.mp4").c_str()));         // files-2.4
    EXPECT_TRUE(npPlatformRemove(dir.file("movie.mp4").c_str()));
    EXPECT_FALSE(npPlatformTempFileBeside(dir.file("missing/m.mp4").c_str(), temp, sizeof temp));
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
