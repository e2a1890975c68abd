// SPDX-License-Identifier: MIT
// Linux bodies of the safe file services: open with O_NONBLOCK | O_CLOEXEC and
// fstat for reads, the link rule over lstat and readlink, O_TMPFILE + linkat or
// mkostemp for a save's new file, link() for the backup, rename to replace;
// for pictures and movies the same new files, renameat2(RENAME_NOREPLACE) or
// linkat for a name nothing may have yet, and openat with O_EXCL | O_NOFOLLOW
// in a folder of our own.
#include "platform/files.h"
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

// -----------------------------------------------------------------------------
// Words

const char* npPlatformRefusalText(int refusal) {
    switch (refusal) {
    case kNPfileOk: return "is fine";
    case kNPfileNotRegular: return "is not a regular file (a FIFO, socket, device or folder)";
    case kNPfileForeignLink: return "is a symbolic link owned by another user";
    case kNPfileSharedLink: return "is a symbolic link in a shared folder that points out of it";
    case kNPfileLink: return "is a symbolic link";
    case kNPfileTooLarge: return "is too large";
    case kNPfileHardLinked: return "has other hard links or another owner and cannot be replaced";
    default: return strerror(errno);
    }
}

// -----------------------------------------------------------------------------
// Reading

static void setBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Returns `fd` when it is a regular file, else closes it and returns -1.
static int keepRegular(int fd, int* refusal) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *refusal = kNPfileSystem;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        *refusal = kNPfileNotRegular;
        return -1;
    }
    setBlocking(fd);
    return fd;
}

int npPlatformOpenRead(const char* path, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileOk;
    if (!path) {
        errno = EINVAL;
        *refusal = kNPfileSystem;
        return -1;
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *refusal = kNPfileSystem;
        return -1;
    }
    return keepRegular(fd, refusal);
}

FILE* npPlatformOpenReadStream(const char* path, int* refusal) {
    int fd = npPlatformOpenRead(path, refusal);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "r");
    if (!file) {
        int err = errno;
        close(fd);
        errno = err;
        if (refusal) *refusal = kNPfileSystem;
    }
    return file;
}

FILE* npPlatformOpenStandardInput() {
    if (isatty(STDIN_FILENO)) {
        errno = ENOTTY;
        return nullptr;
    }
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "r");
    if (!file) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return file;
}

bool npPlatformReadFile(const char* path, size_t limit, char** bytes, size_t* size, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *bytes = nullptr;
    *size = 0;
    int fd = npPlatformOpenRead(path, refusal);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 || (uint64_t)st.st_size > limit) {
        *refusal = st.st_size >= 0 && (uint64_t)st.st_size > limit ? kNPfileTooLarge : kNPfileSystem;
        close(fd);
        return false;
    }
    // The file may grow while it is read: read at most one byte past the limit
    // to see that, never more than the buffer holds.
    size_t capacity = (size_t)st.st_size + 1;
    char* buffer = (char*)malloc(capacity + 1);
    if (!buffer) {
        close(fd);
        errno = ENOMEM;
        *refusal = kNPfileSystem;
        return false;
    }
    size_t got = 0;
    while (got < capacity) {
        ssize_t n = read(fd, buffer + got, capacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            free(buffer);
            close(fd);
            errno = err;
            *refusal = kNPfileSystem;
            return false;
        }
        if (n == 0) break;
        got += (size_t)n;
    }
    close(fd);
    if (got > limit) {
        free(buffer);
        *refusal = kNPfileTooLarge;
        return false;
    }
    buffer[got] = '\0';
    *bytes = buffer;
    *size = got;
    return true;
}

static int newFileIn(const std::string& folder, mode_t mode, bool* anonymous, std::string* temp_path,
                     const char* prefix);
static bool nameTemporary(int fd, const std::string& folder, std::string* temp_path, const char* prefix);
static std::string folderOf(const std::string& path);

// A new empty log of ours in place of the file at `path`, which must not be
// emptied (it has other names, or another user owns it): made beside it and
// renamed over the name, so the other names keep what they hold. -1 on failure.
static int replaceLog(const std::string& path) {
    const std::string folder = folderOf(path);
    bool anonymous = false;
    std::string temp;
    int fd = newFileIn(folder, 0600, &anonymous, &temp, kNPtempWriting);
    if (fd < 0) return -1;
    fchmod(fd, 0666 & ~(mode_t)npPlatformUmask());
    if ((anonymous && !nameTemporary(fd, folder, &temp, kNPtempWriting)) ||
        rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        if (!temp.empty()) unlink(temp.c_str());
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* npPlatformOpenLog(const char* path, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileOk;
    // Not truncated by the open: only once it is known to be our regular file.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        *refusal = errno == ELOOP ? kNPfileLink : errno == ENXIO ? kNPfileNotRegular : kNPfileSystem;
        return nullptr;
    }
    fd = keepRegular(fd, refusal);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *refusal = kNPfileSystem;
        return nullptr;
    }
    if (st.st_nlink != 1 || st.st_uid != geteuid()) {
        // Emptying it would empty every other name of it too (one planted
        // beside a file of someone else's, say): a new log takes this name.
        close(fd);
        fd = replaceLog(path);
        if (fd < 0) {
            *refusal = kNPfileHardLinked;
            return nullptr;
        }
    } else if (ftruncate(fd, 0) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *refusal = kNPfileSystem;
        return nullptr;
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        int err = errno;
        close(fd);
        errno = err;
        *refusal = kNPfileSystem;
    }
    return file;
}

// -----------------------------------------------------------------------------
// The link rule

int npPlatformLinkRule(const NPlinkFacts& f, uid_t user) {
    if (f.link_owner != user) return kNPfileForeignLink;
    bool shared = (f.folder_mode & S_ISVTX) && (f.folder_mode & S_IWOTH);
    if (shared && f.folder_owner != user && !f.target_in_folder) return kNPfileSharedLink;
    return kNPfileOk;
}

static std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool npPlatformResolveForWrite(const char* path, std::string* resolved, int* refusal) {
    *refusal = kNPfileOk;
    std::string current = path ? path : "";
    // The kernel gives up after 40 links; so do we.
    for (int hops = 0; hops < 40; hops++) {
        struct stat link;
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            *resolved = current;
            return true;  // a missing file is made; other errors show at the open
        }
        char target[PATH_MAX];
        ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n < 0) {
            *refusal = kNPfileSystem;
            return false;
        }
        target[n] = '\0';
        std::string folder = folderOf(current);
        struct stat dir;
        if (stat(folder.c_str(), &dir) != 0) {
            *refusal = kNPfileSystem;
            return false;
        }
        std::string next = target[0] == '/' ? std::string(target) : folder + "/" + target;
        // Same folder: the target's folder is the link's folder itself.
        struct stat next_dir;
        bool same = stat(folderOf(next).c_str(), &next_dir) == 0 &&
                    next_dir.st_dev == dir.st_dev && next_dir.st_ino == dir.st_ino;
        NPlinkFacts facts = {link.st_uid, dir.st_uid, dir.st_mode, same};
        int rule = npPlatformLinkRule(facts, geteuid());
        if (rule != kNPfileOk) {
            errno = EACCES;
            *refusal = rule;
            return false;
        }
        current = next;
    }
    errno = ELOOP;
    *refusal = kNPfileSystem;
    return false;
}

// -----------------------------------------------------------------------------
// Saving

static void randomName(char* six) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Saves, pictures and movie frames name files on several threads at once.
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
        thread_local unsigned seed = (unsigned)time(nullptr) ^ (unsigned)getpid() << 8 ^
                                     (unsigned)(uintptr_t)&seed;
        for (unsigned char& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            b = (unsigned char)(seed >> 16);
        }
    }
    for (int i = 0; i < 6; i++) six[i] = kChars[bytes[i] % (sizeof kChars - 1)];
    six[6] = '\0';
}

// A new file in `folder` for writing: anonymous where the filesystem offers
// O_TMPFILE, else named `prefix` and six characters (into *temp_path), made
// with O_EXCL so no link or older file is ever taken for it. -1 on failure.
static int newFileIn(const std::string& folder, mode_t mode, bool* anonymous, std::string* temp_path,
                     const char* prefix) {
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
        *anonymous = true;
        return fd;
    }
    // Filesystems without it answer EOPNOTSUPP, EISDIR (old kernels) or EINVAL;
    // anything else (no permission, say) is the real answer.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    *anonymous = false;
    *temp_path = folder + "/" + prefix + "XXXXXX";
    fd = mkostemp(temp_path->data(), O_CLOEXEC);
    if (fd < 0) temp_path->clear();
    return fd;
}

static bool writeAllAt(int fd, const char* text, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Gives an anonymous file the name `path`, which must not exist. False with errno.
static bool nameAnonymous(int fd, const std::string& path) {
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Gives an anonymous file a fresh temporary name (`prefix` and six characters) in `folder`.
static bool nameTemporary(int fd, const std::string& folder, std::string* temp_path,
                          const char* prefix) {
    for (int attempt = 0; attempt < 100; attempt++) {
        char six[7];
        randomName(six);
        std::string name = folder + "/" + prefix + six;
        if (nameAnonymous(fd, name)) {
            *temp_path = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Copies everything of `from` into `to` from its start. Returns 0 or the errno.
static int copyInto(int from, int to) {
    char chunk[1 << 16];
    for (off_t at = 0;;) {
        ssize_t n = pread(from, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (!writeAllAt(to, chunk, (size_t)n)) return errno ? errno : EIO;
        at += n;
    }
}

// Copies the old file (open in `from`) to `path`~, replacing an older backup.
// Where the folder takes new files the copy is made beside it and renamed into
// place, so a backup is whole or not there; in a folder closed to us, a backup
// file already there (ours, regular, one link) is rewritten instead.
// Returns 0 or the errno that stopped it.
static int copyBackup(int from, const std::string& path, mode_t mode, bool folder_writable) {
    std::string folder = folderOf(path), backup = path + "~";
    if (!folder_writable) {
        int to = open(backup.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (to < 0) return errno == ENOENT ? EACCES : errno;
        struct stat st;
        int err = 0;
        if (fstat(to, &st) != 0) err = errno;
        else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) err = EINVAL;
        else if (st.st_uid != geteuid()) err = EPERM;  // someone else's file is not our backup
        if (!err && ftruncate(to, 0) != 0) err = errno;
        if (!err) err = copyInto(from, to);
        if (!err && fsync(to) != 0) err = errno;
        close(to);
        return err;
    }
    bool anonymous = false;
    std::string temp;
    int to = newFileIn(folder, 0600, &anonymous, &temp, kNPtempSave);
    if (to < 0) return errno;
    int err = copyInto(from, to);
    if (!err) fchmod(to, mode & 07777);
    if (!err && fsync(to) != 0) err = errno;
    if (!err && anonymous && !nameTemporary(to, folder, &temp, kNPtempSave)) err = errno;
    if (!err && rename(temp.c_str(), backup.c_str()) != 0) err = errno;
    if (err && !temp.empty()) unlink(temp.c_str());
    close(to);
    return err;
}

// Opens the file a save replaces, `st` being what lstat said of it: a folder
// or anything but a regular file is refused, and what is opened must be that
// very file. Returns the descriptor (blocking again), or -1 with errno and
// *refusal.
static int openOldFile(const std::string& path, const struct stat& st, int* refusal) {
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        *refusal = kNPfileSystem;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        *refusal = kNPfileNotRegular;
        return -1;
    }
    // Opened as a plain "w+" would, so what it refuses is refused here; never
    // through a link swapped in since, never blocking.
    int old = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old < 0 && errno == EACCES) old = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (old < 0) {
        *refusal = errno == ELOOP ? kNPfileLink : kNPfileSystem;
        return -1;
    }
    struct stat now;
    if (fstat(old, &now) != 0 || !S_ISREG(now.st_mode) || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        close(old);
        errno = EINVAL;
        *refusal = kNPfileNotRegular;
        return -1;
    }
    setBlocking(old);
    return old;
}

// Why the save must rewrite the old file where it is rather than rename a new
// one over it: the folder takes no new file, the file has other hard links,
// or it is another user's. kNPinPlaceNo when a rename can do.
static int inPlaceReason(const NPsaveFile& s, const struct stat& st, bool folder_writable) {
    if (!folder_writable) return kNPinPlaceFolder;
    if (s.existed && st.st_nlink > 1) return kNPinPlaceLinks;
    if (s.existed && st.st_uid != geteuid()) return kNPinPlaceOwner;
    return kNPinPlaceNo;
}

// The save's new file in `folder`, with the old file's mode and (where we may)
// its group, else the mode a new file gets. False with errno and *refusal.
static bool openNewFile(NPsaveFile* s, const std::string& folder, const struct stat& st, int* refusal) {
    const mode_t mask = (mode_t)npPlatformUmask();
    mode_t mode = s->existed ? (st.st_mode & 07777) : (0666 & ~mask);
    s->fd = newFileIn(folder, 0600, &s->anonymous, &s->temp_path, kNPtempSave);
    if (s->fd < 0) {
        *refusal = kNPfileSystem;
        return false;
    }
    fchmod(s->fd, mode);
    if (s->existed && fchown(s->fd, (uid_t)-1, st.st_gid) != 0) {
        // Not a member of the old group: the new file keeps ours.
    }
    return true;
}

bool npPlatformSaveOpen(const char* name, NPsaveFile* s, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileOk;
    *s = NPsaveFile();
    if (!name || !name[0]) {
        errno = ENOENT;
        *refusal = kNPfileSystem;
        return false;
    }
    if (!npPlatformResolveForWrite(name, &s->path, refusal)) return false;
    const std::string folder = folderOf(s->path);

    struct stat st = {};
    s->existed = lstat(s->path.c_str(), &st) == 0;
    if (!s->existed && errno != ENOENT) {
        *refusal = kNPfileSystem;
        return false;
    }
    int old = -1;
    if (s->existed) {
        old = openOldFile(s->path, st, refusal);
        if (old < 0) return false;
        s->old_mode = st.st_mode;
    }

    const bool folder_writable = access(folder.c_str(), W_OK | X_OK) == 0;
    const int folder_errno = folder_writable ? 0 : errno;
    s->in_place = inPlaceReason(*s, st, folder_writable);
    if (s->in_place != kNPinPlaceNo) {
        if (!s->existed) {
            errno = folder_errno;  // nothing to write in place, nowhere to make a file
            *refusal = kNPfileSystem;
            return false;
        }
        s->fd = old;
        // The backup first: the old text is gone once the overwrite starts.
        s->backup_errno = copyBackup(old, s->path, st.st_mode, folder_writable);
        s->backup_kept = s->backup_errno == 0;
        return true;
    }
    if (old >= 0) close(old);
    return openNewFile(s, folder, st, refusal);
}

bool npPlatformSaveFinish(NPsaveFile* s, size_t length) {
    if (s->fd < 0) {
        errno = EBADF;
        return false;
    }
    if (s->in_place && ftruncate(s->fd, (off_t)length) != 0) return false;
    if (fsync(s->fd) != 0) return false;
    if (s->anonymous && s->temp_path.empty() && !nameTemporary(s->fd, folderOf(s->path), &s->temp_path, kNPtempSave))
        return false;
    return true;
}

int npPlatformSaveClose(NPsaveFile* s) {
    if (s->fd < 0) return 0;
    int closed = close(s->fd);
    s->fd = -1;
    return closed;
}

bool npPlatformSaveReplace(NPsaveFile* s) {
    if (s->in_place) return true;
    if (s->temp_path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (s->existed) {
        // One generation: the old file itself becomes the backup, by a second
        // name the rename below leaves on it.
        std::string backup = s->path + "~";
        if (unlink(backup.c_str()) != 0 && errno != ENOENT) s->backup_errno = errno;
        else if (link(s->path.c_str(), backup.c_str()) != 0) s->backup_errno = errno;
        s->backup_kept = s->backup_errno == 0;
    }
    if (rename(s->temp_path.c_str(), s->path.c_str()) != 0) {
        int err = errno;
        unlink(s->temp_path.c_str());
        s->temp_path.clear();
        errno = err;
        return false;
    }
    s->temp_path.clear();
    std::string folder = folderOf(s->path);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);  // the new name reaches the disk with the text
        close(dir);
    }
    npPlatformRemoveStaleTemporaries(folder.c_str(), kNPtempStaleSeconds);
    return true;
}

void npPlatformSaveAbort(NPsaveFile* s) {
    npPlatformSaveClose(s);
    if (!s->temp_path.empty()) unlink(s->temp_path.c_str());
    s->temp_path.clear();
}

// One of our temporary names: a known prefix, then exactly six letters or digits.
static bool isOurTemporary(const char* name) {
    for (const char* prefix : {kNPtempSave, kNPtempImport, kNPtempWriting}) {
        const size_t n = strlen(prefix);
        if (strncmp(name, prefix, n) != 0 || strlen(name) != n + 6) continue;
        bool plain = true;
        for (const char* c = name + n; *c; c++)
            plain = plain && ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'));
        if (plain) return true;
    }
    return false;
}

int npPlatformRemoveStaleTemporaries(const char* folder, long age_seconds) {
    DIR* dir = opendir(folder && folder[0] ? folder : ".");
    if (!dir) return 0;
    int removed = 0;
    const time_t now = time(nullptr);
    const uid_t user = geteuid();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!isOurTemporary(name)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != user || now - st.st_mtime <= age_seconds) continue;
        if (unlinkat(dirfd(dir), name, 0) == 0) removed++;
    }
    closedir(dir);
    return removed;
}

// -----------------------------------------------------------------------------
// Pictures and movies

bool npPlatformMakeDir(const char* path, int* dir_fd) {
    if (dir_fd) *dir_fd = -1;
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    if (mkdir(path, 0700) != 0) return false;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    // What we open must be the folder just made and ours (someone able to write
    // the parent could have swapped in a folder of theirs); then 0700 whatever
    // the umask, which could have left even us unable to write it.
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || fchmod(fd, 0700) != 0) {
        int err = fd < 0 ? errno : st.st_uid != geteuid() ? EPERM : errno;
        if (fd >= 0) close(fd);
        errno = err;
        return false;
    }
    if (dir_fd) *dir_fd = fd;
    else close(fd);
    return true;
}

void npPlatformCloseFolder(int dir_fd) {
    if (dir_fd >= 0) close(dir_fd);
}

int npPlatformCheckReplace(const char* path) {
    struct stat st;
    if (!path || !*path) {
        errno = ENOENT;
        return kNPfileSystem;
    }
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT) return kNPfileOk;
        return kNPfileSystem;
    }
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return kNPfileLink;
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return kNPfileSystem;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return kNPfileNotRegular;
    }
    return kNPfileOk;
}

struct NPplatformFile {
    int fd = -1;
    bool failed = false;
    int dir_fd = AT_FDCWD;   // the folder `path` is relative to (our own, for a frame)
    std::string path;        // what the commit replaces or makes; empty: not named yet
    std::string folder;      // where the file was made
    std::string temp_path;   // its temporary name, when it has one
    bool anonymous = false;  // made with O_TMPFILE: no name at all until placed
    bool direct = false;     // made under its own name in a folder of ours
};

static NPplatformFile* newWriting(const std::string& folder, mode_t mode) {
    auto* file = new NPplatformFile();
    file->folder = folder;
    file->fd = newFileIn(folder, 0600, &file->anonymous, &file->temp_path, kNPtempWriting);
    if (file->fd < 0) {
        int err = errno;
        delete file;
        errno = err;
        return nullptr;
    }
    fchmod(file->fd, mode);
    return file;
}

// Frees the file and removes what it made; errno is kept.
static void dropWriting(NPplatformFile* file) {
    int err = errno;
    if (file->fd >= 0) close(file->fd);
    if (file->direct) unlinkat(file->dir_fd, file->path.c_str(), 0);
    else if (!file->temp_path.empty()) unlink(file->temp_path.c_str());
    delete file;
    errno = err;
}

NPplatformFile* npPlatformWriteBegin(const char* name, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = npPlatformCheckReplace(name);
    if (*refusal != kNPfileOk) return nullptr;
    struct stat st;
    const bool exists = lstat(name, &st) == 0;
    NPplatformFile* file =
        newWriting(folderOf(name), exists ? (st.st_mode & 07777) : (0666 & ~(mode_t)npPlatformUmask()));
    if (!file) {
        *refusal = kNPfileSystem;
        return nullptr;
    }
    file->path = name;
    return file;
}

NPplatformFile* npPlatformWriteBeginNew(const char* folder) {
    return newWriting(folder && *folder ? folder : ".", 0666 & ~(mode_t)npPlatformUmask());
}

NPplatformFile* npPlatformWriteBeginAt(int dir_fd, const char* name) {
    if (dir_fd < 0 || !name || !*name || strchr(name, '/')) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    0666 & ~(mode_t)npPlatformUmask());
    if (fd < 0) return nullptr;
    auto* file = new NPplatformFile();
    file->fd = fd;
    file->dir_fd = dir_fd;
    file->path = name;
    file->direct = true;
    return file;
}

int npPlatformWriteFd(const NPplatformFile* file) { return file ? file->fd : -1; }

bool npPlatformWrite(NPplatformFile* file, const void* bytes, size_t count) {
    if (!file || file->failed) return false;
    if (!writeAllAt(file->fd, static_cast<const char*>(bytes), count)) file->failed = true;
    return !file->failed;
}

bool npPlatformWriteCommit(NPplatformFile* file, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileSystem;
    if (!file) {
        errno = EINVAL;
        return false;
    }
    if (file->failed || file->path.empty()) {
        if (!file->failed) errno = EINVAL;
        dropWriting(file);
        return false;
    }
    if (file->direct) {
        int closed = close(file->fd);
        file->fd = -1;
        if (closed != 0) {
            dropWriting(file);
            return false;
        }
        delete file;
        *refusal = kNPfileOk;
        return true;
    }
    // The name again: something may have been put there while we wrote.
    *refusal = npPlatformCheckReplace(file->path.c_str());
    if (*refusal != kNPfileOk ||
        (file->anonymous && !nameTemporary(file->fd, file->folder, &file->temp_path, kNPtempWriting))) {
        if (*refusal == kNPfileOk) *refusal = kNPfileSystem;
        dropWriting(file);
        return false;
    }
    int closed = close(file->fd);
    file->fd = -1;
    // rename takes the name itself: whatever has it is replaced, never followed.
    if (closed != 0 || rename(file->temp_path.c_str(), file->path.c_str()) != 0) {
        *refusal = kNPfileSystem;
        dropWriting(file);
        return false;
    }
    const std::string folder = file->folder;
    delete file;
    npPlatformRemoveStaleTemporaries(folder.c_str(), kNPtempStaleSeconds);
    return true;
}

// Gives the file at `from` the name `to` when nothing has it. 0 or the errno.
static int renameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A filesystem without it: a second name (never over another), then the first goes.
    if (link(from, to) != 0) return errno;
    unlink(from);
    return 0;
}

int npPlatformWritePlaceNew(NPplatformFile* file, const char* path) {
    if (!file || !path || !*path || file->direct || !file->path.empty()) {
        if (file) dropWriting(file);
        return EINVAL;
    }
    if (file->failed) {
        int err = errno ? errno : EIO;
        dropWriting(file);
        return err;
    }
    int err = 0;
    if (file->anonymous) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", file->fd);
        if (linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) err = errno;
    } else {
        err = renameNoReplace(file->temp_path.c_str(), path);
        if (err == 0) file->temp_path.clear();
    }
    if (err == EEXIST) return EEXIST;  // the caller tries another name
    if (err != 0) {
        dropWriting(file);
        return err;
    }
    file->path = path;
    int closed = close(file->fd);
    file->fd = -1;
    if (closed != 0) {
        err = errno;
        unlink(path);  // a picture that may not have reached the disk whole
        delete file;
        return err;
    }
    const std::string folder = file->folder;
    delete file;
    npPlatformRemoveStaleTemporaries(folder.c_str(), kNPtempStaleSeconds);
    return 0;
}

void npPlatformWriteAbort(NPplatformFile* file) {
    if (file) dropWriting(file);
}

bool npPlatformTempFileBeside(const char* path, char* out, size_t capacity) {
    if (!path || !out || capacity == 0) {
        errno = EINVAL;
        return false;
    }
    std::string name = folderOf(path) + "/" + kNPtempWriting + "XXXXXX";
    if (name.size() >= capacity) {
        errno = ENAMETOOLONG;
        return false;
    }
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The file keeps these permissions when it is put in place.
    fchmod(fd, 0666 & ~(mode_t)npPlatformUmask());
    close(fd);
    memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

bool npPlatformPlace(const char* from, const char* to, bool replace, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileSystem;
    if (!from || !to) {
        errno = EINVAL;
        return false;
    }
    if (replace) {
        *refusal = npPlatformCheckReplace(to);
        if (*refusal != kNPfileOk) return false;
        if (rename(from, to) != 0) {
            *refusal = kNPfileSystem;
            return false;
        }
    } else if (int err = renameNoReplace(from, to)) {
        errno = err;
        return false;
    }
    *refusal = kNPfileOk;
    npPlatformRemoveStaleTemporaries(folderOf(to).c_str(), kNPtempStaleSeconds);
    return true;
}

bool npPlatformRename(const char* from, const char* to) {
    return from && to && rename(from, to) == 0;
}

bool npPlatformRemove(const char* path) { return path && unlink(path) == 0; }
