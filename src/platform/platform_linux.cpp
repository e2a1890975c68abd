// SPDX-License-Identifier: MIT
// Linux bodies of the platform services: nanosleep, Xlib for the window lookup,
// /proc/self/exe, GTK 3 native file choosers (GTK is initialised only when a
// dialog is first shown, so headless runs never need a display), flock for the
// unshared open, and posix_spawnp of xdg-open for URLs.
#include "platform/platform.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>


#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

extern char** environ;

// -----------------------------------------------------------------------------
// Sleep

void npPlatformSleepMs(int ms) {
    if (ms <= 0) return;
    timespec left = {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

const void* npPlatformCurrentGLContext() { return glXGetCurrentContext(); }

// -----------------------------------------------------------------------------
// GL contexts for other threads

// Set once, on the main thread before any other X call, and only read after.
static bool s_x_threads = false;

bool npPlatformXThreads() {
    if (!s_x_threads) s_x_threads = XInitThreads() != 0;
    return s_x_threads;
}

struct NPplatformGLContext {
    Display* display;
    GLXDrawable window;
    GLXContext context;
};

// Set by the error handler while a context is made (the main thread, which
// alone makes X calls then).
static bool s_context_refused = false;
static int noteContextRefused(Display*, XErrorEvent*) {
    s_context_refused = true;
    return 0;
}

NPplatformGLContext* npPlatformGLContextShared() {
    Display* display = glXGetCurrentDisplay();
    GLXContext shared = glXGetCurrentContext();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (!s_x_threads || !display || !shared || !window) return nullptr;
    // Only a direct context shares with one made here without a server's say.
    if (!glXIsDirect(display, shared)) return nullptr;
    // The window's own pixel format, so that the back buffers read are its.
    int id = 0;
    if (glXQueryContext(display, shared, GLX_FBCONFIG_ID, &id) != Success) return nullptr;
    const int wanted[] = {GLX_FBCONFIG_ID, id, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    if (!configs) return nullptr;
    // A refusal is an X error, which would otherwise end the process: here it
    // only means no second context.
    XSync(display, False);
    s_context_refused = false;
    XErrorHandler previous = XSetErrorHandler(noteContextRefused);
    GLXContext context = count > 0 ? glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, shared, True)
                                   : nullptr;
    XSync(display, False);
    XSetErrorHandler(previous);
    XFree(configs);
    if (context && s_context_refused) {
        glXDestroyContext(display, context);
        context = nullptr;
    }
    if (!context) return nullptr;
    return new NPplatformGLContext{display, window, context};
}

void npPlatformGLContextFollow(NPplatformGLContext* context) {
    if (!context) return;
    const GLXDrawable window = glXGetCurrentDrawable();
    if (window) context->window = window;
}

bool npPlatformGLContextBind(NPplatformGLContext* context) {
    return context && glXMakeCurrent(context->display, context->window, context->context);
}

void npPlatformGLContextUnbind(NPplatformGLContext* context) {
    if (context) glXMakeCurrent(context->display, None, nullptr);
}

void npPlatformGLContextFree(NPplatformGLContext* context) {
    if (!context) return;
    glXDestroyContext(context->display, context->context);
    delete context;
}

long long npPlatformNowUs() {
    timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// -----------------------------------------------------------------------------
// Working directory

int npPlatformWorkingDir(char* path, int capacity) {
    if (!path || capacity <= 0) return 0;
    if (!getcwd(path, (size_t)capacity)) {
        path[0] = '\0';
        return 0;
    }
    return (int)strlen(path);
}

// -----------------------------------------------------------------------------
// Window lookup

// Windows may vanish while the tree is walked; their BadWindow errors are expected.
static int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The two atoms are the X server's names, made once (thread-safe statics) and
// the same for every connection to that server.
static bool windowTitleIs(Display* dpy, Window w, const char* title) {
    static Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    static Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    bool same = false;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &actualType, &actualFormat,
                           &count, &after, &value) == Success && value) {
        same = actualFormat == 8 && strlen(title) == count &&
               memcmp(value, title, count) == 0;
        XFree(value);
        return same;
    }
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
        same = strcmp(name, title) == 0;
        XFree(name);
    }
    return same;
}

static Window findWindowBelow(Display* dpy, Window parent, const char* title, int depth) {
    Window root = 0, up = 0, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &kids, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; i++)
        if (windowTitleIs(dpy, kids[i], title)) found = kids[i];
    // Reparenting window managers put the client one or two levels down.
    for (unsigned int i = 0; i < count && !found && depth < 3; i++)
        found = findWindowBelow(dpy, kids[i], title, depth + 1);
    if (kids) XFree(kids);
    return found;
}

unsigned long npPlatformFindWindow(const char* title) {
    if (!title) return 0;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 0;
    XErrorHandler previous = XSetErrorHandler(ignoreXError);
    Window found = findWindowBelow(dpy, DefaultRootWindow(dpy), title, 0);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return found;
}

// -----------------------------------------------------------------------------
// Program path

int npPlatformExePath(char* path, int capacity) {
    if (!path || capacity < 2) return 0;
    ssize_t n = readlink("/proc/self/exe", path, (size_t)capacity);
    if (n <= 0 || n >= capacity) {  // a cut path would name the wrong folder
        path[0] = '\0';
        return 0;
    }
    path[n] = '\0';
    return (int)n;
}

// -----------------------------------------------------------------------------
// Unshared open

FILE* npPlatformOpenUnshared(const char* path) {
    // Non-blocking, so that a FIFO cannot hold the open; then regular files only.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        errno = err;  // EWOULDBLOCK: someone else holds it
        return nullptr;
    }
    FILE* file = fdopen(fd, "r");
    if (!file) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return file;  // the lock goes with the descriptor when the stream is closed
}

// -----------------------------------------------------------------------------
// File choosers

// The tests' scripted answer in place of the dialog, process-wide as the
// dialog is; set and read on the main thread only.
static NPchooseAnswer s_answer = nullptr;

void npPlatformSetChooseAnswer(NPchooseAnswer answer) { s_answer = answer; }

// GTK is set up once per process, on the main thread, where every dialog runs.
static bool gtkReady() {
    static bool ready = false;
    if (!ready) {
        ready = gtk_init_check(nullptr, nullptr);
        // GTK takes the user's locale for everything; numbers must read and
        // print the same in every locale, so they go back to "C" at once.
        setlocale(LC_NUMERIC, "C");
    }
    return ready;
}

static void gtkPump() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// The folder of `name` exists and is a folder (a new file can be made there).
static bool folderExists(const char* name) {
    std::string folder(name);
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash + 1);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool npPlatformChooseFile(int mode, char* path, size_t capacity) {
    if (!path || capacity == 0) return false;
    path[0] = '\0';
    if (s_answer) return s_answer(mode, path, capacity);
    if (!gtkReady()) return false;  // no display: the same as a cancel

    // The open and save choosers pick an existing file, so the save chooser
    // cannot name a new file and neither ever touches one. Save-as is the real
    // save chooser: a new name is allowed, and replacing a file is asked first.
    const bool save_as = mode == kNPchooseSaveAs;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, save_as ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        mode == kNPchooseOpen ? "_Open" : "_Save", "_Cancel");
    if (save_as) gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    bool chosen = false;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        struct stat st;
        // A path longer than the caller's buffer is refused, as a cut one would
        // name another file.
        bool usable = name && strlen(name) < capacity &&
                      (save_as ? folderExists(name) : stat(name, &st) == 0);
        if (usable) {
            memcpy(path, name, strlen(name) + 1);
            chosen = true;
        }
        g_free(name);
    }
    g_object_unref(chooser);
    gtkPump();  // let the dialog really leave the screen
    return chosen;
}

long long npPlatformNowMs() {
    timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000LL + now.tv_nsec / 1000000L;
}

// -----------------------------------------------------------------------------
// URL opener

// One thread reaps every opener child: it waits while none is running and looks
// at the running ones every 100 ms, reaping only the pids it was given (other
// children of the program are not its business).
namespace {
// Never destroyed: the reaper thread waits on it to the end of the process, and
// a condition variable torn down at exit under a waiter would hang the exit.
struct Reaper {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<pid_t> pids;
    bool started = false;
};
Reaper& reaper() {
    static Reaper* r = new Reaper();
    return *r;
}

void reapLoop() {
    Reaper& r = reaper();
    std::unique_lock<std::mutex> lock(r.mutex);
    for (;;) {
        r.wake.wait(lock, [&r] { return !r.pids.empty(); });
        for (size_t i = 0; i < r.pids.size();) {
            int status = 0;
            pid_t done = waitpid(r.pids[i], &status, WNOHANG);
            if (done == r.pids[i] || (done < 0 && errno == ECHILD)) {
                r.pids[i] = r.pids.back();
                r.pids.pop_back();
            } else {
                i++;
            }
        }
        if (!r.pids.empty()) r.wake.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void reapLater(pid_t pid) {
    Reaper& r = reaper();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.pids.push_back(pid);
    if (!r.started) {
        r.started = true;
        std::thread(reapLoop).detach();
    }
    r.wake.notify_one();
}
}  // namespace

int npPlatformOpenerChildren() {
    Reaper& r = reaper();
    std::lock_guard<std::mutex> lock(r.mutex);
    return (int)r.pids.size();
}

bool npPlatformOpenUrl(const char* url) {
    if (!url) return false;
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(url), nullptr};
    // The program ignores SIGPIPE; the opener and what it starts get the usual
    // default back. Every descriptor of ours is close-on-exec.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    int started = posix_spawnp(&pid, opener, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (started != 0) return false;
    // The opener may wait for the browser; it is reaped off the main thread so
    // the command returns at once and no zombie is left.
    reapLater(pid);
    return true;
}

// -----------------------------------------------------------------------------
// Pictures and movies: names and the umask (their files: files_linux.cpp)

bool npPlatformPathExists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

void npPlatformTimeStamp(char out[16]) {
    time_t now = time(nullptr);
    struct tm local = {};
    if (!localtime_r(&now, &local)) local = {};
    auto field = [](int v, unsigned limit) { return unsigned(v < 0 ? 0 : v) % limit; };
    snprintf(out, 16, "%04u%02u%02u-%02u%02u%02u", field(local.tm_year + 1900, 10000),
             field(local.tm_mon + 1, 100), field(local.tm_mday, 100), field(local.tm_hour, 100),
             field(local.tm_min, 100), field(local.tm_sec, 100));
}

uint32_t npPlatformUmask() {
    // Read where the system shows it, which changes nothing; only where that
    // cannot be read is it set and put back, once, before any writer starts.
    static const uint32_t mask = [] {
        if (FILE* status = fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned value = 0;
            bool found = false;
            while (!found && fgets(line, sizeof line, status))
                found = sscanf(line, "Umask: %o", &value) == 1;
            fclose(status);
            if (found) return (uint32_t)(value & 0777);
        }
        const mode_t m = umask(0);
        umask(m);
        return (uint32_t)m;
    }();
    return mask;
}

// -----------------------------------------------------------------------------
// Child programs fed through a pipe

bool npPlatformFindProgram(const char* name) {
    if (!name || !*name) return false;
    if (strchr(name, '/')) return access(name, X_OK) == 0;
    const char* path = getenv("PATH");
    if (!path) return false;
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        // An empty entry is the working directory.
        std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        std::string candidate = folder + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool npPlatformSpawnPipe(const char* const* argv, int* pid, int* pipe_fd, int pass_fd) {
    if (!argv || !argv[0] || !pid || !pipe_fd) {
        errno = EINVAL;
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so only standard input stays open.
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // A copy above 3 first: a dup2 onto itself would keep close-on-exec set.
    int passed = pass_fd >= 0 ? fcntl(pass_fd, F_DUPFD_CLOEXEC, 10) : -1;
    if (pass_fd >= 0 && passed < 0) {
        int err = errno;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        close(fds[1]);
        errno = err;
        return false;
    }
    if (passed >= 0) posix_spawn_file_actions_adddup2(&actions, passed, 3);
    pid_t child = 0;
    int rc = posix_spawnp(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv),
                          environ);
    posix_spawn_file_actions_destroy(&actions);
    if (passed >= 0) close(passed);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        errno = rc;
        return false;
    }
    *pid = (int)child;
    *pipe_fd = fds[1];
    return true;
}

void npPlatformLowerPriority(int pid, int amount) {
    errno = 0;
    int current = getpriority(PRIO_PROCESS, (id_t)pid);
    if (current == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, (id_t)pid, current + amount);
}

bool npPlatformPipeWrite(int fd, const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        count -= (size_t)n;
    }
    return true;
}

void npPlatformPipeClose(int fd) {
    if (fd >= 0) close(fd);
}

int npPlatformWaitChild(int pid) {
    int status = 0;
    while (waitpid((pid_t)pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// -----------------------------------------------------------------------------
// Signals

void npPlatformIgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }
