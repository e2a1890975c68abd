// SPDX-License-Identifier: MIT
// Installed files and the desktop's user folders (see desktop_dirs.h).
#include "platform/desktop_dirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/platform.h"

#ifndef VEXA_DATA_DIR
#define VEXA_DATA_DIR "/usr/local/share/vexa"
#endif
#ifndef VEXA_DATA_FROM_BIN
// Relative to the program's folder, which ends in '/': "/opt/v/bin/" gives
// "/opt/v/bin/../share/vexa", and tidy() makes that "/opt/v/share/vexa/".
#define VEXA_DATA_FROM_BIN "../share/vexa"
#endif

namespace {

constexpr size_t kUserDirsMax = 64 * 1024;  // user-dirs.dirs is a dozen lines

// Adds a folder at the end of the search order. The '/' is put on before the comparison, so "/a"
// and "/a/" count as one folder, and a repeated folder keeps its earlier, higher place.
void addFolder(std::vector<std::string>* folders, std::string folder) {
    if (folder.empty() || folder[0] != '/') return;
    if (folder.back() != '/') folder += '/';
    for (const std::string& f : *folders)
        if (f == folder) return;
    folders->push_back(folder);
}

// "a/b/../c/" as "a/c/": a folder reached through the program's bin folder
// reads as the one an installed program is known by.
std::string tidy(const std::string& path) {
    // Works on the text alone and asks the file system nothing, so links are not resolved.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (part == "..") {
            // A ".." with nothing left to remove stays at the root.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    // The result starts and ends with '/' even if the input was relative, so the caller must check
    // for an absolute path first.
    std::string out = "/";
    for (const std::string& p : parts) out += p + "/";
    return out;
}

std::string homeFolder() {
    const char* home = getenv("HOME");
    // An unset or relative HOME falls back to the user's password entry; if that gives no absolute
    // path either, the result is "".
    if (!home || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    return home && home[0] == '/' ? std::string(home) : std::string();
}

}  // namespace

std::vector<std::string> npPlatformDataFoldersFrom(const std::string& program_folder,
                                                   const char* xdg_data_dirs) {
    std::vector<std::string> folders;
    if (!program_folder.empty() && program_folder[0] == '/')
        addFolder(&folders, tidy(program_folder + VEXA_DATA_FROM_BIN));
    addFolder(&folders, VEXA_DATA_DIR);
    // An empty variable counts as unset.
    const std::string dirs =
        xdg_data_dirs && *xdg_data_dirs ? xdg_data_dirs : "/usr/local/share/:/usr/share/";
    size_t at = 0;
    // For "/a:/b" `at` goes 0, 3, 6: the last entry has no colon, so its end is the text's size
    // and the step past it ends the loop.
    while (at <= dirs.size()) {
        size_t colon = dirs.find(':', at);
        if (colon == std::string::npos) colon = dirs.size();
        std::string dir = dirs.substr(at, colon - at);
        if (!dir.empty() && dir[0] == '/') {
            if (dir.back() != '/') dir += '/';
            // With the defaults, "/usr/local/share/" gives "/usr/local/share/vexa/", already
            // listed as the built-in folder, so addFolder drops it.
            addFolder(&folders, dir + "vexa/");
        }
        at = colon + 1;
    }
    return folders;
}

std::vector<std::string> npPlatformDataFolders() {
    char exe[4096];
    std::string program_folder;
    // Without the program's path the folder stays empty, and the search begins at the built-in
    // folder.
    if (npPlatformExePath(exe, int(sizeof exe)) > 0) {
        program_folder = exe;
        program_folder.resize(program_folder.rfind('/') + 1);
    }
    return npPlatformDataFoldersFrom(program_folder, getenv("XDG_DATA_DIRS"));
}

std::string npPlatformFindDataFile(const std::string& first, const char* name) {
    const std::string given = first + name;
    if (npPlatformPathExists(given.c_str())) return given;
    for (const std::string& folder : npPlatformDataFolders()) {
        const std::string candidate = folder + name;
        if (npPlatformPathExists(candidate.c_str())) return candidate;
    }
    return given;
}

std::string npPlatformUserDirFrom(const std::string& text, const char* kind, const char* variable,
                                  const std::string& home) {
    // The '=' is part of the key, so a line with a space before it does not match.
    const std::string key = std::string("XDG_") + kind + "_DIR=";
    std::string value;
    bool found = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line.erase(0, start);
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string v = line.substr(key.size());
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
        // The file's own form: "$HOME/Pictures" or "/an/absolute/path", quoted.
        if (v.size() < 2 || v.front() != '"' || v.back() != '"') continue;
        value = v.substr(1, v.size() - 2);
        found = true;  // the last line for the key wins, as when the shell reads it
    }
    if (!found) {
        // The variable is asked only when no well-formed line was found; a line with an empty
        // value still counts as found and ends in "".
        if (!variable || !*variable) return std::string();
        value = variable;
    }
    // Only "$HOME" alone or before a '/' is replaced: with home "/home/u", "$HOME/Pictures"
    // becomes "/home/u/Pictures", while "$HOMES/x" stays as it is and fails the absolute-path test
    // below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
        if (home.empty()) return std::string();
        value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/') return std::string();
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    // Both sides lose their trailing slashes, so "$HOME/" is still recognised as the home folder.
    std::string home_bare = home;
    while (home_bare.size() > 1 && home_bare.back() == '/') home_bare.pop_back();
    if (value == home_bare) return std::string();
    return value;
}

std::string npPlatformUserDir(const char* kind) {
    const std::string home = homeFolder();
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string path;
    if (config && config[0] == '/') path = std::string(config) + "/user-dirs.dirs";
    else if (!home.empty()) path = home + "/.config/user-dirs.dirs";
    std::string text;
    if (!path.empty()) {
        char* bytes = nullptr;
        size_t size = 0;
        int refusal = kNPfileOk;
        // A file that is missing, refused or over the limit leaves the text empty, and the
        // environment variable decides.
        if (npPlatformReadFile(path.c_str(), kUserDirsMax, &bytes, &size, &refusal)) {
            text.assign(bytes, size);
            free(bytes);
        }
    }
    const std::string variable_name = std::string("XDG_") + kind + "_DIR";
    return npPlatformUserDirFrom(text, kind, getenv(variable_name.c_str()), home);
}

std::string npPlatformSaveFolder(const char* kind, std::string* problem) {
    if (problem) problem->clear();
    const std::string dir = npPlatformUserDir(kind);
    // The user's folder itself is never made here, and *problem stays empty: this is the ordinary
    // fallback to the working directory.
    if (dir.empty() || !npPlatformIsFolder(dir.c_str())) return std::string();
    const std::string folder = dir + "/Vexa";
    // EEXIST is the usual case after the first save, but a file or link may hold the name too, so
    // what is there is examined next.
    if (!npPlatformMakeDir(folder.c_str()) && errno != EEXIST) {
        if (problem) *problem = folder + " cannot be made: " + strerror(errno);
        return std::string();
    }
    // Our own folder, not a link put in its place: new files are made in it.
    struct stat st = {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        if (problem) *problem = folder + " is not a folder of this user's";
        return std::string();
    }
    return folder + "/";
}
