// SPDX-License-Identifier: MIT
// Files opened safely: reads that accept only regular files and never block on a
// pipe, writes that never follow a link another user planted, and saves that
// replace a file only with a complete new one (or, where that cannot work,
// rewrite it in place after keeping a backup). Every descriptor is close-on-exec.
// Nothing here prints: each call says why it refused, and the caller words it.
#ifndef VEXA_PLATFORM_FILES_H
#define VEXA_PLATFORM_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// Why a file was refused. kNPfileSystem: errno holds the system's reason.
enum NPfileRefusal : int {
    kNPfileOk = 0,
    kNPfileSystem,
    kNPfileNotRegular,    // a FIFO, socket, device or folder
    kNPfileForeignLink,   // a symbolic link owned by another user
    kNPfileSharedLink,    // a link in another user's sticky shared folder pointing out of it
    kNPfileLink,          // a symbolic link where none is followed (the log)
    kNPfileTooLarge,      // longer than the caller's limit
    kNPfileHardLinked,    // a log with other hard links or another owner, not replaceable
};

// Plain words for a refusal, to follow the file's name ("is a symbolic link
// owned by another user"); for kNPfileSystem the system's own description.
const char* npPlatformRefusalText(int refusal);

// Opens an existing regular file for reading. The open itself cannot block (a
// FIFO is opened non-blocking, seen for what it is and refused); the descriptor
// returned blocks as usual. Returns -1 with *refusal set on failure.
int npPlatformOpenRead(const char* path, int* refusal);
// The same as a stream in mode "r".
FILE* npPlatformOpenReadStream(const char* path, int* refusal);
// Standard input as a stream of its own (a close-on-exec copy of descriptor 0,
// so closing it leaves descriptor 0 alone). NULL with errno set when there is no
// standard input, or ENOTTY when it is a terminal: nobody types a node file.
FILE* npPlatformOpenStandardInput();
// Reads a whole regular file of at most `limit` bytes into a malloc'd buffer
// (*bytes, freed by the caller; one spare NUL after the end). False with
// *refusal on failure; kNPfileTooLarge past the limit.
bool npPlatformReadFile(const char* path, size_t limit, char** bytes, size_t* size, int* refusal);

// Opens (creating or emptying) a log file for writing as a stream: never through
// a symbolic link, only a regular file, close-on-exec. A log with other hard
// links, or another user's, is never emptied: a new file of ours takes its name
// (kNPfileHardLinked when that cannot be done).
FILE* npPlatformOpenLog(const char* path, int* refusal);

// The facts the link rule looks at for one symbolic link.
struct NPlinkFacts {
    uid_t link_owner;
    uid_t folder_owner;
    mode_t folder_mode;     // of the folder holding the link
    bool target_in_folder;  // the link points to an entry of its own folder
};
// The rule for following a link when writing, after the kernel's protected
// links: a link another user owns is never followed; in a sticky folder that
// others may write and the user does not own, a link is followed only to an
// entry of that same folder. Returns kNPfileOk or the refusal.
int npPlatformLinkRule(const NPlinkFacts& facts, uid_t user);

// Follows the symbolic links of `path` under the link rule and gives the file a
// write should replace (the path itself when it is no link). False with *refusal.
bool npPlatformResolveForWrite(const char* path, std::string* resolved, int* refusal);

// Why a save rewrites the file in place instead of replacing it.
enum NPinPlaceReason : int {
    kNPinPlaceNo = 0,
    kNPinPlaceFolder,     // the folder is not writable
    kNPinPlaceLinks,      // the file has other hard links
    kNPinPlaceOwner,      // the file belongs to another user
};

// One save in progress. Write the text to `fd` from offset 0, then commit or
// abort. By default the text goes to a new file in the same folder (O_TMPFILE
// where the filesystem offers it, so a killed save leaves nothing behind) that
// replaces the old one whole; in place, the old file is overwritten.
struct NPsaveFile {
    int fd = -1;
    int in_place = kNPinPlaceNo;
    std::string path;          // the file written (a followed link's target)
    std::string temp_path;     // the named temporary file, once it has a name
    bool existed = false;      // an old file is replaced
    bool backup_kept = false;  // the old version is kept as path + "~"
    int backup_errno = 0;      // why no backup could be kept
    bool anonymous = false;    // made with O_TMPFILE
    mode_t old_mode = 0;
};

// Opens the save of `name` (relative to the working directory or absolute).
// For an in-place save a backup copy of the old file is made first, where the
// folder allows one. False with *refusal (errno set) when nothing can be written.
bool npPlatformSaveOpen(const char* name, NPsaveFile* save, int* refusal);
// Ends the writing of `length` bytes: in place the file is cut to that length;
// every file is flushed to the disk; an anonymous temporary file gets its name.
// False (errno set) when that fails. The descriptor stays open.
bool npPlatformSaveFinish(NPsaveFile* save, size_t length);
// Closes the descriptor; returns what close returned.
int npPlatformSaveClose(NPsaveFile* save);
// Replaces the old file by the finished new one, after keeping the old one as
// `NAME~`; also removes our stale temporary files in that folder. Nothing to do
// in place. False (errno set) when the rename fails; the temporary file is gone.
bool npPlatformSaveReplace(NPsaveFile* save);
// Gives the save up: closes the descriptor and removes the temporary file.
void npPlatformSaveAbort(NPsaveFile* save);

// ---- Our temporary files

// Every temporary file we make by name is one of these prefixes and six letters
// or digits: a save's new file, an import's, a picture's or a movie's.
constexpr const char* kNPtempSave = ".saving-";
constexpr const char* kNPtempImport = ".importing-";
constexpr const char* kNPtempWriting = ".vexa-writing-";
// How old a temporary file of ours must be before a sweep takes it for debris.
constexpr long kNPtempStaleSeconds = 24L * 60 * 60;

// Removes the temporary files that killed saves, imports, pictures and movies
// left in `folder`: a name made of one of the prefixes above and six
// characters, ours, regular, last changed more than `age_seconds` ago. Returns
// how many were removed.
int npPlatformRemoveStaleTemporaries(const char* folder, long age_seconds);

// ---- Pictures and movies: folders and files written whole or not at all

// Makes a folder of our own to write new files into, with mode 0700 so that no
// one else can put a name in it while we write. OUT (optional): *dir_fd, the
// folder opened (close-on-exec; the caller closes it), in which later files are
// made by name. False, with errno, when it cannot be made or the name is taken
// (EEXIST: an old folder is never written into).
bool npPlatformMakeDir(const char* path, int* dir_fd = nullptr);
void npPlatformCloseFolder(int dir_fd);

// Whether a file of ours may replace `path` by a rename: kNPfileOk when nothing
// or a regular file has that name; kNPfileLink for a symbolic link (never
// followed, never replaced), kNPfileNotRegular for a FIFO, socket or device,
// kNPfileSystem with errno EISDIR for a folder.
int npPlatformCheckReplace(const char* path);

struct NPplatformFile;
// A file that replaces `path` whole on commit. The bytes go to a new file of
// our own beside it (anonymous where the filesystem allows, else named
// ".vexa-writing-" and six characters, made with O_EXCL), which is renamed over
// the name; the name is checked as npPlatformCheckReplace says, now and again
// at the commit. NULL, with errno and *refusal, when it cannot be made.
NPplatformFile* npPlatformWriteBegin(const char* path, int* refusal = nullptr);
// A new file in `folder` ("" for the working directory) that has no name yet:
// npPlatformWritePlaceNew gives it one nothing else has.
NPplatformFile* npPlatformWriteBeginNew(const char* folder);
// A new file `name` in a folder of our own opened as `dir_fd`
// (npPlatformMakeDir), made with O_CREAT | O_EXCL | O_NOFOLLOW: whatever
// already has the name is left alone (EEXIST). The caller keeps `dir_fd`.
NPplatformFile* npPlatformWriteBeginAt(int dir_fd, const char* name);
bool npPlatformWrite(NPplatformFile* file, const void* bytes, size_t count);
// The file's descriptor, for a child program that writes it (npPlatformSpawnPipe).
int npPlatformWriteFd(const NPplatformFile* file);
// Closes the file and puts it in place; false (the old file untouched, errno
// and *refusal set) when a write, the check of the name or the replacement
// failed. Frees `file` either way. Our stale temporary files in that folder go.
bool npPlatformWriteCommit(NPplatformFile* file, int* refusal = nullptr);
// Gives a file of npPlatformWriteBeginNew the name `path` if nothing has that
// name, and closes it: 0 when done (`file` freed); EEXIST when the name is
// taken (`file` kept, to be placed under another name or aborted); else the
// errno of the failure (`file` freed).
int npPlatformWritePlaceNew(NPplatformFile* file, const char* path);
// Drops what was written; the old file stays as it was. Frees `file`.
void npPlatformWriteAbort(NPplatformFile* file);

// Makes a new empty file with a name of its own in the folder of `path`
// (".vexa-writing-" and six characters, made with O_EXCL), for a program to
// write before it is put in place. OUT: its name. False, with errno, when the
// folder cannot take it.
bool npPlatformTempFileBeside(const char* path, char* out, size_t capacity);
// Puts the finished file `from` (ours, beside it) in the place of `to`. With
// `replace`, a regular file there is replaced and anything else refused as
// npPlatformCheckReplace says; without, only a name nothing has is taken
// (EEXIST). False, with errno and *refusal, when it was not moved.
bool npPlatformPlace(const char* from, const char* to, bool replace, int* refusal = nullptr);
bool npPlatformRename(const char* from, const char* to);
bool npPlatformRemove(const char* path);

#endif
