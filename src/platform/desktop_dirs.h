// SPDX-License-Identifier: MIT
// Where an installed program keeps its own files, and where the desktop wants
// the files a user makes. The program still looks first where it always did
// (its own folder, the working directory); these are the places after that.
#ifndef VEXA_PLATFORM_DESKTOP_DIRS_H
#define VEXA_PLATFORM_DESKTOP_DIRS_H

#include <string>
#include <vector>

// The folders that may hold the installed files, each ending in '/', in the
// order they are searched: share/vexa beside the program's own bin folder (an
// unpacked or moved install), the share/vexa of the prefix it was built for,
// then vexa/ below each folder of XDG_DATA_DIRS (/usr/local/share:/usr/share
// when unset). Each folder comes once; relative entries are ignored.
std::vector<std::string> npPlatformDataFolders();
// The same from given parts (tests): the program's folder (ending in '/'), the
// built-in folder and the value of XDG_DATA_DIRS (NULL: unset).
std::vector<std::string> npPlatformDataFoldersFrom(const std::string& program_folder,
                                                   const char* xdg_data_dirs);

// `first` + `name` when something has that name, else the first data folder
// that holds `name`, else `first` + `name` again (so a miss names the place
// that was looked at first).
std::string npPlatformFindDataFile(const std::string& first, const char* name);

// The folder of xdg-user-dirs for `kind` ("PICTURES", "VIDEOS") as
// user-dirs.dirs or the XDG_<kind>_DIR variable names it, with "$HOME"
// replaced. "" when neither names one, or it names the home folder itself
// (xdg-user-dirs' way of saying the folder is not wanted).
std::string npPlatformUserDir(const char* kind);
// The same from given parts (tests): the text of user-dirs.dirs, the variable's
// value (NULL: unset) and the home folder.
std::string npPlatformUserDirFrom(const std::string& user_dirs_text, const char* kind,
                                  const char* variable, const std::string& home);

// The folder new files of `kind` go to: "<user dir>/Vexa/", made when missing,
// or "" (the working directory) when the desktop names no such folder, it does
// not exist, or Vexa cannot be made in it (*problem then says why).
std::string npPlatformSaveFolder(const char* kind, std::string* problem);

#endif
