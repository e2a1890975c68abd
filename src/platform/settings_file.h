// SPDX-License-Identifier: MIT
// Where the user's settings file lives and reading it.
#ifndef VEXA_PLATFORM_SETTINGS_FILE_H
#define VEXA_PLATFORM_SETTINGS_FILE_H

#include <cstddef>
#include <string>

// $XDG_CONFIG_HOME/vexa/vexa.conf, or ~/.config/vexa/vexa.conf ($HOME, else the
// password entry's home). Empty when no home can be found.
std::string npPlatformSettingsPath();

// Reads a whole regular file of at most `max_bytes` into `text`. Returns 0 on
// success, ENOENT when it does not exist, EFBIG when it is larger, EINVAL when it is
// not a regular file (a FIFO would block, a directory has no text), or the errno
// of the failed open or read.
int npPlatformReadTextFile(const char* path, size_t max_bytes, std::string* text);

// Makes the folders above the settings file at `path` that are missing (mode
// 0700, as a private configuration folder should be). False with errno set.
bool npPlatformSettingsFolderMake(const char* path);

#endif
