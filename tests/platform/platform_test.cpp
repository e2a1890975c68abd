// SPDX-License-Identifier: MIT
// The platform layer without a display: the program's path, the unshared open
// and the calls that must be harmless without a window system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// ## platform-1: the program's path is /proc/self/exe, whole or not at all
TEST(Platform, ExePath) {
    char want[4096];
    ssize_t n = readlink("/proc/self/exe", want, sizeof want - 1);
    ASSERT_GT(n, 0);
    want[n] = '\0';
    char got[4096];
    EXPECT_EQ(npPlatformExePath(got, sizeof got), (int)n);                    // platform-1.1
    EXPECT_STREQ(got, want);
    char small[8] = "xxxxxxx";
    EXPECT_EQ(npPlatformExePath(small, sizeof small), 0);                     // platform-1.2
    EXPECT_STREQ(small, "");
}

// ## platform-2: the unshared open refuses a file another holder has locked
TEST(Platform, UnsharedOpen) {
    char name[] = "/tmp/vexa-platform-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    errno = 0;
    EXPECT_EQ(npPlatformOpenUnshared("/tmp/vexa-no-such-file"), nullptr);    // platform-2.1
    EXPECT_EQ(errno, ENOENT);
    int holder = open(name, O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_SH), 0);
    EXPECT_EQ(npPlatformOpenUnshared(name), nullptr);                         // platform-2.2
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(holder);
    FILE* file = npPlatformOpenUnshared(name);                                // platform-2.3
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(fread(text, 1, 3, file), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(npPlatformOpenUnshared(name), nullptr);                         // platform-2.4
    fclose(file);
    file = npPlatformOpenUnshared(name);
    EXPECT_NE(file, nullptr);
    if (file) fclose(file);
    close(fd);
    unlink(name);
}

// ## platform-3: without a display or a title the lookup finds nothing
TEST(Platform, FindWindowWithoutDisplay) {
    EXPECT_EQ(npPlatformFindWindow(nullptr), 0ul);
    npPlatformSleepMs(0);
    npPlatformSleepMs(-5);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        _exit(npPlatformFindWindow("anything") == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// ## platform-4: a URL opener that cannot be started is reported
TEST(Platform, OpenerMissing) {
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent-vexa-bin", 1);
    EXPECT_FALSE(npPlatformOpenUrl("http://example.test/"));
    setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
