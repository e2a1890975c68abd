// SPDX-License-Identifier: MIT
// The settings file on Linux: the XDG base directory rule and a bounded read that
// never blocks on a FIFO or follows a device.
#include "platform/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

std::string npPlatformSettingsPath() {
    const char* config = getenv("XDG_CONFIG_HOME");
    // The base directory rule: a relative value is invalid and is ignored.
    if (config && config[0] == '/') return std::string(config) + "/vexa/vexa.conf";
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return std::string();
    return std::string(home) + "/.config/vexa/vexa.conf";
}

int npPlatformReadTextFile(const char* path, size_t max_bytes, std::string* text) {
    text->clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    struct stat st = {};
    int result = 0;
    if (fstat(fd, &st) != 0) result = errno;
    else if (!S_ISREG(st.st_mode)) result = EINVAL;
    else if (size_t(st.st_size) > max_bytes) result = EFBIG;
    char buffer[4096];
    while (result == 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = errno;
        if (n <= 0) break;
        if (text->size() + size_t(n) > max_bytes) result = EFBIG;  // grew while read
        else text->append(buffer, size_t(n));
    }
    close(fd);
    if (result != 0) text->clear();
    return result;
}

bool npPlatformSettingsFolderMake(const char* path) {
    std::string folder(path ? path : "");
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    folder.resize(slash);
    for (size_t i = 1; i <= folder.size(); i++) {
        if (i != folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        struct stat st = {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            continue;
        }
        if (errno != ENOENT || (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)) return false;
    }
    return true;
}
