// SPDX-License-Identifier: MIT
// The movie writer: a fixed set of frame buffers, taken by the drawing thread,
// filled, queued, written by the writer thread and given back. Nothing is
// allocated per frame.
#include "io/movie.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <tuple>
#include <utility>

#include "io/png.h"
#include "platform/platform.h"
#include "platform/thread.h"

// Records a movie from frames that the drawing thread fills and a second thread writes, either
// down a pipe to ffmpeg or as numbered PNG files. npMovieStart chooses the output, makes the
// buffers and starts writerMain; the caller then pairs npMovieFrame with npMovieSubmit for each
// picture, and npMovieFinish stops, joins and frees. Slot numbers pass between the threads under
// one mutex, while pixels are filled and written outside it. The first failure sets a flag that
// makes later npMovieFrame calls return NULL.
static constexpr int kMovieEncoderNice = 10;

struct NPmovie {
    NPmovieRequest request;
    std::string path, folder;
    NPplatformFile* out = nullptr;     // the movie file ffmpeg writes, ours until placed
    bool to_folder = false;
    size_t frame_bytes = 0;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<uint8_t> swizzled;     // a B, G, R frame as R, G, B for a PNG; writer thread only

    // Guards free_slots, queued, taken and stopping; changed wakes the writer waiting for work and
    // a drawing thread waiting for a slot.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> free_slots;       // buffers the drawing thread may take
    std::deque<std::pair<int, int>> queued;  // filled slots and their repeats, in order
    int taken = -1;                    // the slot being filled
    bool stopping = false;

    int folder_fd = -1;                // the PNG folder, made by us
    // Set by startFfmpeg before the writer thread exists; once that thread runs, it alone closes
    // the pipe and waits for the child.
    int pid = -1, pipe_fd = -1;
    NPthread writer = {};
    bool writer_started = false;
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
    int64_t written = 0;               // writer thread only, read after it is joined
    std::atomic<int64_t> dropped{0};
    std::string error;                 // writer thread only, read after join
};

std::vector<std::string> npMovieFfmpegArgs(int width, int height, int rate,
                                           const char* output, bool bgr) {
    char size[32], fps[16];
    snprintf(size, sizeof size, "%dx%d", width, height);
    snprintf(fps, sizeof fps, "%d", rate);
    // The output is named with the file: protocol, so that no name is ever taken
    // for an option or another protocol. GL's rows come bottom first: vflip.
    // ffmpeg takes the pixels in the order they were read (its own swizzle).
    return {kNPmovieProgram, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pixel_format", bgr ? "bgr0" : "rgb0", "-video_size", size,
            "-framerate", fps, "-i", "pipe:0", "-vf", "vflip",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-movflags", "+faststart", "-f", "mp4", std::string("file:") + output};
}

static std::string systemError(const char* what, const std::string& name) {
    return std::string(what) + " " + name + ": " + strerror(errno);
}

// Writes one frame; false (with movie->error) when the file or ffmpeg failed.
static bool writeFrame(NPmovie* movie, const uint8_t* frame) {
    if (movie->to_folder) {
        char name[32];
        snprintf(name, sizeof name, "frame-%06lld.png", (long long)(movie->written + 1));
        // A new file in our own folder, never one found there under that name.
        NPplatformFile* file = npPlatformWriteBeginAt(movie->folder_fd, name);
        if (movie->request.bgr) {
            // The swizzle of a B, G, R frame is done here, on the writer's thread.
            uint8_t* to = movie->swizzled.data();
            for (size_t i = 0; i < movie->frame_bytes; i += kNPmovieBytesPerPixel) {
                to[i] = frame[i + 2];
                to[i + 1] = frame[i + 1];
                to[i + 2] = frame[i];
                to[i + 3] = frame[i + 3];
            }
            frame = to;
        }
        bool ok = file && npPngEncode(file, frame, movie->request.width, movie->request.height,
                                      size_t(movie->request.width) * kNPmovieBytesPerPixel,
                                      kNPmovieBytesPerPixel, true);
        if (file && !ok) npPlatformWriteAbort(file);
        if (ok) ok = npPlatformWriteCommit(file);
        if (!ok) movie->error = systemError("cannot write", movie->folder + "/" + name);
        return ok;
    }
    if (!npPlatformPipeWrite(movie->pipe_fd, frame, movie->frame_bytes)) {
        movie->error = "ffmpeg stopped taking frames";
        return false;
    }
    return true;
}

static bool placeMovie(NPmovie* movie);

// The writer thread: writes what is queued until stopped and the queue is empty,
// then closes the file.
static void* writerMain(void* arg) {
    auto* movie = static_cast<NPmovie*>(arg);
    npThreadBlockBrokenPipe();  // ffmpeg ending early is a failed write, not our end
    for (;;) {
        int slot = -1, repeat = 1;
        {
            std::unique_lock<std::mutex> hold(movie->lock);
            movie->changed.wait(hold, [&] { return !movie->queued.empty() || movie->stopping; });
            if (movie->queued.empty()) break;
            std::tie(slot, repeat) = movie->queued.front();
            movie->queued.pop_front();
        }
        if (movie->to_folder) repeat = 1;
        for (int r = 0; r < repeat && !movie->failed.load(); r++) {
            if (writeFrame(movie, movie->buffers[size_t(slot)].data())) movie->written++;
            else movie->failed.store(true);
        }
        {
            std::lock_guard<std::mutex> hold(movie->lock);
            movie->free_slots.push_back(slot);
        }
        movie->changed.notify_all();
    }
    if (!movie->to_folder) {
        npPlatformPipeClose(movie->pipe_fd);
        movie->pipe_fd = -1;
        int status = npPlatformWaitChild(movie->pid);
        bool ok = !movie->failed.load() && status == 0;
        if (!movie->failed.load() && status != 0) {
            movie->error = "ffmpeg failed (exit status " + std::to_string(status) + ")";
            movie->failed.store(true);
        }
        if (ok) ok = placeMovie(movie);
        else npPlatformWriteAbort(movie->out);
        movie->out = nullptr;
    }
    movie->done.store(true);
    return nullptr;
}

// Gives the finished movie its name: the user's, replacing a regular file
// there, or a fresh one that nothing may have taken meanwhile. Frees the file.
static bool placeMovie(NPmovie* movie) {
    int refusal = kNPfileOk;
    bool ok = false;
    if (movie->request.replace) {
        ok = npPlatformWriteCommit(movie->out, &refusal);
    } else {
        int placed = npPlatformWritePlaceNew(movie->out, movie->path.c_str());
        if (placed == EEXIST) npPlatformWriteAbort(movie->out);
        ok = placed == 0;
        errno = placed;
        refusal = kNPfileSystem;
    }
    if (!ok) {
        movie->error = refusal == kNPfileSystem
                           ? systemError("cannot replace", movie->path)
                           : "the name " + std::string(npPlatformRefusalText(refusal));
        movie->failed.store(true);
    }
    return ok;
}

static bool startFfmpeg(NPmovie* movie, std::string* error) {
    // A new file of ours that ffmpeg writes through its descriptor 3, so no
    // name in the folder is ever opened for it; a name the user gave that may
    // not be replaced is said before the recording, not after it.
    int refusal = kNPfileOk;
    if (movie->request.replace) {
        movie->out = npPlatformWriteBegin(movie->path.c_str(), &refusal);
    } else {
        const size_t slash = movie->path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string()
                                   : slash == 0               ? std::string("/")
                                                              : movie->path.substr(0, slash);
        movie->out = npPlatformWriteBeginNew(folder.c_str());
        refusal = kNPfileSystem;
    }
    if (!movie->out) {
        *error = refusal == kNPfileSystem ? systemError("cannot write", movie->path)
                                          : "the name " + std::string(npPlatformRefusalText(refusal));
        return false;
    }
    std::vector<std::string> args = npMovieFfmpegArgs(movie->request.width, movie->request.height,
                                                      movie->request.rate, "/proc/self/fd/3",
                                                      movie->request.bgr);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    if (!npPlatformSpawnPipe(argv.data(), &movie->pid, &movie->pipe_fd, npPlatformWriteFd(movie->out))) {
        *error = systemError("cannot start", kNPmovieProgram);
        npPlatformWriteAbort(movie->out);
        movie->out = nullptr;
        return false;
    }
    // The encoder gives way to the drawing: when the machine is busy it falls
    // behind and frames are dropped, rather than the view stuttering.
    npPlatformLowerPriority(movie->pid, kMovieEncoderNice);
    return true;
}

NPmovie* npMovieStart(const NPmovieRequest& request, bool* to_folder, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (request.width < 2 || request.height < 2 || request.width > kNPpngMaxSide ||
        request.height > kNPpngMaxSide || request.rate < 1 || !request.path || !request.folder) {
        *error = "no picture to record";
        return nullptr;
    }
    auto* movie = new NPmovie();
    movie->request = request;
    movie->path = request.path;
    movie->folder = request.folder;
    movie->to_folder = request.frames_only || !npPlatformFindProgram(kNPmovieProgram);
    if (!movie->to_folder && (request.width % 2 || request.height % 2)) {
        *error = "the frame size must be even";
        delete movie;
        return nullptr;
    }
    movie->frame_bytes = size_t(request.width) * size_t(request.height) * kNPmovieBytesPerPixel;
    movie->buffers.resize(kNPmovieQueueFrames);
    if (movie->to_folder && request.bgr) movie->swizzled.assign(movie->frame_bytes, 0);
    for (int i = kNPmovieQueueFrames - 1; i >= 0; i--) {
        movie->buffers[size_t(i)].assign(movie->frame_bytes, 0);
        movie->free_slots.push_back(i);
    }
    bool started = movie->to_folder ? npPlatformMakeDir(request.folder, &movie->folder_fd)
                                    : startFfmpeg(movie, error);
    if (movie->to_folder && !started) *error = systemError("cannot make the folder", movie->folder);
    if (started) {
        movie->writer_started = npThreadStart(&movie->writer, writerMain, movie);
        if (!movie->writer_started) {
            *error = "cannot start the writer thread";
            if (!movie->to_folder) {
                npPlatformPipeClose(movie->pipe_fd);
                npPlatformWaitChild(movie->pid);
                npPlatformWriteAbort(movie->out);
                movie->out = nullptr;
            }
            started = false;
        }
    }
    if (!started) {
        if (movie->folder_fd >= 0) npPlatformCloseFolder(movie->folder_fd);
        delete movie;
        return nullptr;
    }
    if (to_folder) *to_folder = movie->to_folder;
    return movie;
}

uint8_t* npMovieFrame(NPmovie* movie) {
    if (!movie || movie->failed.load()) return nullptr;
    std::unique_lock<std::mutex> hold(movie->lock);
    if (movie->stopping) return nullptr;
    // Asking again before submitting returns the same buffer and uses no second slot.
    if (movie->taken >= 0) return movie->buffers[size_t(movie->taken)].data();
    if (movie->free_slots.empty() && movie->request.wait_when_full)
        movie->changed.wait(hold, [&] { return !movie->free_slots.empty() || movie->failed.load(); });
    if (movie->free_slots.empty()) {
        movie->dropped++;
        return nullptr;
    }
    movie->taken = movie->free_slots.back();
    movie->free_slots.pop_back();
    return movie->buffers[size_t(movie->taken)].data();
}

// Moves the taken slot to the queue; from here the writer may be reading the buffer, so the caller
// must no longer write through the pointer from npMovieFrame. Without a taken slot it does
// nothing, and a repeat of 0 or less counts as 1.
void npMovieSubmit(NPmovie* movie, int repeat) {
    if (!movie) return;
    {
        std::lock_guard<std::mutex> hold(movie->lock);
        if (movie->taken < 0) return;
        movie->queued.push_back({movie->taken, repeat < 1 ? 1 : repeat});
        movie->taken = -1;
    }
    movie->changed.notify_all();
}

void npMovieCountDropped(NPmovie* movie) {
    if (movie) movie->dropped++;
}

bool npMovieFailed(NPmovie* movie) { return movie && movie->failed.load(); }

void npMovieStop(NPmovie* movie) {
    if (!movie) return;
    {
        std::lock_guard<std::mutex> hold(movie->lock);
        movie->stopping = true;
        if (movie->taken >= 0) {  // taken but never handed over: not a frame
            movie->free_slots.push_back(movie->taken);
            movie->taken = -1;
        }
    }
    movie->changed.notify_all();
}

bool npMovieDone(NPmovie* movie) { return !movie || movie->done.load(); }

void npMovieFinish(NPmovie* movie, NPmovieResult* result) {
    if (!movie) return;
    npMovieStop(movie);
    if (movie->writer_started) npThreadJoin(&movie->writer);
    if (movie->folder_fd >= 0) npPlatformCloseFolder(movie->folder_fd);
    if (result) {
        result->ok = !movie->failed.load();
        result->to_folder = movie->to_folder;
        result->frames = movie->written;
        result->dropped = movie->dropped.load();
        result->error = movie->error;
    }
    delete movie;
}
