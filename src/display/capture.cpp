// SPDX-License-Identifier: MIT
// Pictures and movies of the frame just drawn: read back from the back buffers
// before the swap, written as PNG pictures or handed to the movie writer.
// Dependencies: GL read-back and draw-back, GLUT for the window size, the PNG
// and movie writers and the capture names of io/, the extra-key table.
#define GL_GLEXT_PROTOTYPES 1
#include "display/capture.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "io/capture_name.h"
#include "io/movie.h"
#include "io/png.h"
#include "platform/desktop_dirs.h"
#include "platform/platform.h"
#include "platform/thread.h"

static constexpr int kMovieRateDefault = 60;   // frames per second without a known refresh
// How long the reader waits for a frame's drawing to be done before it gives
// the frame up as dropped: 0.1 s at a time, ten times.
static constexpr GLuint64 kReaderWaitNs = 100000000;
static constexpr int kReaderWaits = 10;

// How this recording's frames are read back (chosen at its first frame).
enum ReadPath { kPathDirect, kPathBuffers, kPathThread };

// A movie's frames read on a thread of their own, in a GL context of its own
// on the same window. A software GL converts the back buffer's pixels inside
// the read itself, on the thread that asks, and that conversion was most of
// what recording cost a frame; here the drawing thread only sets a fence and
// hands the frame over. The back buffer stays the frame's until it is read:
// the next frame, a pick and a change of window wait for that first
// (npCaptureSettle). The reader binds the window only while it reads, so a
// window that goes between frames is never one it holds.
struct NPcaptureReader {
    NPplatformGLContext* gl = nullptr;
    NPthread thread = {};
    std::mutex lock;
    std::condition_variable changed;
    int bound = 0;              // 0: not known yet, 1: the thread can read, -1: it cannot
    bool busy = false;          // a frame is handed over and not read yet
    bool quit = false;
    // The frame handed over; written by the main thread only while not busy.
    NPmovie* movie = nullptr;
    uint8_t* frame = nullptr;
    GLsync fence = nullptr;     // set after the frame's drawing; deleted by the main thread
    int repeat = 1;
    GLenum format = GL_RGBA;
    bool pair = false;
    int eye_width = 0, width = 0, height = 0;
};

struct NPcapture {
    bool shot_pending = false;
    bool movie_requested = false;

    // The eyes of the current anaglyph frame, read in full colour.
    bool eyes_latched = false;
    // The output the frame's eyes were drawn with, when they were (a plain path
    // frame may draw the stereo pair too).
    bool output_seen = false;
    NPcaptureOutput frame_output = kNPcaptureMono;
    GLboolean saved_mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    int eye_width = 0, eye_height = 0;

    std::vector<uint8_t> view;   // what the window shows, rows bottom first
    std::vector<uint8_t> pair;   // left eye | right eye, rows bottom first

    NPmovie* movie = nullptr;
    std::string movie_name;      // the file, or the folder with its "/"
    int movie_width = 0, movie_height = 0;
    bool movie_pair = false;     // frames are side-by-side pairs
    GLenum movie_format = GL_RGBA;  // GL_BGRA: the frames are B, G, R
    GLenum read_format = 0;      // the order asked for (tests), 0: the one GL reads best
    bool movie_timed = false;    // frames repeated or skipped to keep real time
    int movie_rate = 0;
    int movie_start_ms = 0;
    int64_t movie_slots = 0;     // frames put into the movie so far

    // A movie's frames read back through two pixel buffer objects taken in
    // turn, where GL has them and fills them on its own time (a GPU's copy):
    // a frame's pixels are asked for at its end and taken into the writer's
    // frame at the end of the next one, so that no frame waits for its own
    // read-back. A software GL copies inside the read itself, so there the
    // pixels are read straight into the writer's frame instead.
    int read_back = kNPcaptureReadAuto;
    bool buffers_checked = false;
    ReadPath path = kPathDirect;
    NPcaptureReader* reader = nullptr;
    GLuint buffer[2] = {0, 0};
    size_t buffer_bytes = 0;
    int buffer_next = 0;
    bool pending = false;        // buffer[pending_index] holds a frame not yet handed over
    int pending_index = 0, pending_repeat = 1;
    int64_t pending_slots = 0;   // movie_slots once that frame is in the movie

    NPmovie* finishing = nullptr;  // stopped, still writing its last frames
    std::string finishing_name;
    int finishing_width = 0, finishing_height = 0;

    bool batch = false;
    std::string batch_shot, batch_movie;
    int32_t batch_frames = 0;
    int32_t frames_drawn = 0;
    bool batch_settled = false;  // the command line's files loaded and updated once
    bool batch_done = false;
    int batch_status = 0;
};

//------------------------------------------------------------------------------
// GL read-back and draw-back
//------------------------------------------------------------------------------

// Reads width x height pixels of `buffer` (GL_RGB: 3 bytes, GL_RGBA: 4) into
// `out`, rows `row_pixels` pixels apart. The read buffer and pixel-store state
// are left as they were.
static void readPixels(GLenum buffer, int width, int height, int row_pixels, GLenum format,
                       uint8_t* out) {
    GLint previous = GL_BACK;
    glGetIntegerv(GL_READ_BUFFER, &previous);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, row_pixels);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(buffer);
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, out);
    glPopClientAttrib();
    glReadBuffer(GLenum(previous));
}

// Reads a movie's frame in `format` (GL_RGBA or GL_BGRA) into `out`, w x h:
// the picture, or the eyes side by side, each `eye_width` wide. `out` may be
// an offset into a bound pixel buffer object.
static void readMovieFrame(GLenum format, bool pair, int eye_width, int w, int h, uint8_t* out) {
    if (pair) {
        readPixels(GL_BACK_LEFT, eye_width, h, w, format, out);
        readPixels(GL_BACK_RIGHT, eye_width, h, w, format, out + size_t(eye_width) * kNPmovieBytesPerPixel);
    } else {
        readPixels(GL_BACK, w, h, w, format, out);
    }
}

// Writes the red of the left eye (the pair's left half) back into GL_BACK, as
// the anaglyph's left pass would have left it.
static void drawLeftRed(const NPcapture* cap) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    for (GLenum cap_bit : {GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_TEXTURE_2D, GL_FOG,
                           GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST})
        glDisable(cap_bit);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, cap->eye_width * 2);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1.0f, 1.0f);
    glWindowPos2i(0, 0);
    glDrawPixels(cap->eye_width, cap->eye_height, GL_RGB, GL_UNSIGNED_BYTE, cap->pair.data());
    glPopClientAttrib();
    glPopAttrib();
}

// Whether GL has pixel buffer objects (2.1, or the extension).
static bool hasBuffers() {
    const char* version = (const char*)glGetString(GL_VERSION);
    const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
    return (version && (atoi(version) > 2 || (atoi(version) == 2 && strchr(version, '.') &&
                                              atoi(strchr(version, '.') + 1) >= 1))) ||
           (extensions && strstr(extensions, "GL_ARB_pixel_buffer_object"));
}

// Whether GL is a software renderer, which copies inside glReadPixels, buffer
// object or not.
static bool softwareGL() {
    std::string renderer = glGetString(GL_RENDERER) ? (const char*)glGetString(GL_RENDERER) : "";
    for (char& c : renderer) c = char(tolower((unsigned char)c));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (renderer.find(soft) != std::string::npos) return true;
    return false;
}

// How frames are read, unless asked for one way: through buffer objects where
// GL has them and fills them on its own time (a GPU's copy), on the reader
// thread under a software GL, else straight into the writer's frame. The
// reader is only said to be wanted here; whether it starts is seen then.
static ReadPath readPathWanted(int read_back) {
    switch (read_back) {
    case kNPcaptureReadDirect: return kPathDirect;
    case kNPcaptureReadBuffers: return hasBuffers() ? kPathBuffers : kPathDirect;
    case kNPcaptureReadThread: return kPathThread;
    default: break;
    }
    if (softwareGL()) return kPathThread;
    return hasBuffers() ? kPathBuffers : kPathDirect;
}

static void freeBuffers(NPcapture* cap) {
    if (cap->buffer[0]) glDeleteBuffers(2, cap->buffer);
    cap->buffer[0] = cap->buffer[1] = 0;
    cap->buffer_bytes = 0;
    cap->pending = false;
}

// The two buffers for frames of `bytes`; false when GL cannot make them.
static bool makeBuffers(NPcapture* cap, size_t bytes) {
    if (cap->buffer[0] && cap->buffer_bytes == bytes) return true;
    freeBuffers(cap);
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {}  // earlier errors are not ours
    glGenBuffers(2, cap->buffer);
    for (GLuint b : cap->buffer) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(bound));
    if (glGetError() != GL_NO_ERROR || !cap->buffer[0]) {
        freeBuffers(cap);
        return false;
    }
    cap->buffer_bytes = bytes;
    return true;
}

// Asks GL for this frame's pixels in buffer k: the picture, or the eyes side by
// side (each `eye_width` wide), `width` x `height` from the bottom left.
static void readIntoBuffer(NPcapture* cap, int k, bool pair, int eye_width, int width, int height) {
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, cap->buffer[k]);
    // In a bound buffer the "pointer" is an offset into it.
    auto at = [](size_t offset) { return reinterpret_cast<uint8_t*>(uintptr_t(offset)); };
    readMovieFrame(cap->movie_format, pair, eye_width, width, height, at(0));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(bound));
}

// Copies buffer k's pixels into a movie frame; false when GL cannot map it.
static bool takeBuffer(const NPcapture* cap, int k, uint8_t* frame) {
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, cap->buffer[k]);
    const void* pixels = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (pixels) memcpy(frame, pixels, cap->buffer_bytes);
    const bool ok = pixels && glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(bound));
    return ok;
}

// The reader thread: reads each frame handed over once its drawing is done,
// gives it to the writer (or counts it dropped when it cannot be read), and
// says it is done with the back buffer.
static void* readerMain(void* arg) {
    auto* r = static_cast<NPcaptureReader*>(arg);
    const bool can = npPlatformGLContextBind(r->gl);
    if (can) npPlatformGLContextUnbind(r->gl);
    {
        std::lock_guard<std::mutex> hold(r->lock);
        r->bound = can ? 1 : -1;
    }
    r->changed.notify_all();
    if (!can) return nullptr;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(r->lock);
            r->changed.wait(hold, [&] { return r->busy || r->quit; });
            if (!r->busy) break;
        }
        bool read = npPlatformGLContextBind(r->gl);
        if (read) {
            GLenum waited = GL_TIMEOUT_EXPIRED;
            for (int i = 0; i < kReaderWaits && waited == GL_TIMEOUT_EXPIRED; i++)
                waited = glClientWaitSync(r->fence, 0, kReaderWaitNs);
            read = waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
            if (read) {
                while (glGetError() != GL_NO_ERROR) {}
                readMovieFrame(r->format, r->pair, r->eye_width, r->width, r->height, r->frame);
                read = glGetError() == GL_NO_ERROR;
            }
            npPlatformGLContextUnbind(r->gl);
        }
        if (read) npMovieSubmit(r->movie, r->repeat);
        else npMovieCountDropped(r->movie);
        {
            std::lock_guard<std::mutex> hold(r->lock);
            r->busy = false;
        }
        r->changed.notify_all();
    }
    return nullptr;
}

// Waits until the reader is done with the frame it was handed; with a GL
// context current, deletes that frame's fence.
static void settleReader(NPcaptureReader* r) {
    if (!r) return;
    {
        std::unique_lock<std::mutex> hold(r->lock);
        r->changed.wait(hold, [&] { return !r->busy; });
    }
    if (r->fence && npPlatformCurrentGLContext()) {
        glDeleteSync(r->fence);
        r->fence = nullptr;
    }
}

// Ends the reader thread. `gl`: a GL context is current, and the reader's own
// context is freed too (at the process's exit GLUT may have closed the display
// already, and the context is left to the exit).
static void endReader(NPcapture* cap, bool gl) {
    NPcaptureReader* r = cap->reader;
    if (!r) return;
    settleReader(r);
    {
        std::lock_guard<std::mutex> hold(r->lock);
        r->quit = true;
    }
    r->changed.notify_all();
    npThreadJoin(&r->thread);
    if (!gl) return;
    npPlatformGLContextFree(r->gl);
    delete r;
    cap->reader = nullptr;
}

// Starts the reader for the window current now; false when it cannot read
// there (no context of its own, or it cannot be bound), and nothing is left.
static bool startReader(NPcapture* cap) {
    auto* r = new NPcaptureReader();
    r->gl = npPlatformGLContextShared();
    bool started = r->gl && npThreadStart(&r->thread, readerMain, r);
    if (started) {
        std::unique_lock<std::mutex> hold(r->lock);
        r->changed.wait(hold, [&] { return r->bound != 0; });
        if (r->bound < 0) {
            hold.unlock();
            npThreadJoin(&r->thread);
            started = false;
        }
    }
    if (!started) {
        npPlatformGLContextFree(r->gl);
        delete r;
        return false;
    }
    cap->reader = r;
    return true;
}

// Hands this frame to the reader: the writer's `frame`, read once the drawing
// so far is done. False when GL gives no fence (the frame is then read here).
static bool handToReader(NPcapture* cap, uint8_t* frame, int repeat, bool pair, int eye_width,
                         int width, int height) {
    NPcaptureReader* r = cap->reader;
    settleReader(r);
    npPlatformGLContextFollow(r->gl);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return false;
    glFlush();  // the fence reaches GL, so that the reader's wait for it ends
    {
        std::lock_guard<std::mutex> hold(r->lock);
        r->movie = cap->movie;
        r->frame = frame;
        r->fence = fence;
        r->repeat = repeat;
        r->format = cap->movie_format;
        r->pair = pair;
        r->eye_width = eye_width;
        r->width = width;
        r->height = height;
        r->busy = true;
    }
    r->changed.notify_all();
    return true;
}

static void windowSize(int* width, int* height) {
    *width = glutGet(GLUT_WINDOW_WIDTH);
    *height = glutGet(GLUT_WINDOW_HEIGHT);
}

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------

// Says why a picture was not saved: the refusal of its name, or the system's words.
static void pictureNotSaved(const std::string& name, int refusal) {
    if (refusal != kNPfileOk && refusal != kNPfileSystem)
        npPrintf("Picture not saved: %s %s\n", name.c_str(), npPlatformRefusalText(refusal));
    else
        npPrintf("Picture not saved: %s: %s\n", name.c_str(),
                 errno ? strerror(errno) : "the picture could not be encoded");
}

// Writes one picture under the name the user gave and says so; false when it
// could not be written. A regular file there is replaced whole; a link, FIFO or
// device is left alone.
static bool savePicture(const std::string& name, const std::vector<uint8_t>& pixels, int width,
                        int height) {
    errno = 0;
    int refusal = kNPfileOk;
    if (!npPngWrite(name.c_str(), pixels.data(), width, height, size_t(width) * 3, 3, false,
                    &refusal)) {
        pictureNotSaved(name, refusal);
        return false;
    }
    npPrintf("Picture saved: %s (%dx%d)\n", name.c_str(), width, height);
    return true;
}

// Writes one picture under a name nothing has yet: `first` when it is still
// free at the moment the finished file takes it, else the next free stem for
// `suffix` (a name taken in between is never written over). OUT: the name.
static bool saveNewPicture(const std::string& first, const std::string& folder_of_ours,
                           const char* stamp, const char* suffix,
                           const std::vector<uint8_t>& pixels, int width, int height,
                           std::string* name) {
    *name = first + suffix;
    const size_t slash = name->rfind('/');
    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? std::string("/")
                                                          : name->substr(0, slash);
    errno = 0;
    NPplatformFile* file = npPlatformWriteBeginNew(folder.c_str());
    if (!file || !npPngEncode(file, pixels.data(), width, height, size_t(width) * 3, 3, false)) {
        if (file) npPlatformWriteAbort(file);
        pictureNotSaved(*name, kNPfileSystem);
        return false;
    }
    int placed = npPlatformWritePlaceNew(file, name->c_str());
    for (int tries = 0; placed == EEXIST && tries < 1000; tries++) {
        *name = npCaptureStem(stamp, {suffix}, folder_of_ours) + suffix;
        placed = npPlatformWritePlaceNew(file, name->c_str());
    }
    if (placed != 0) {
        if (placed == EEXIST) npPlatformWriteAbort(file);
        errno = placed;
        pictureNotSaved(*name, kNPfileSystem);
        return false;
    }
    npPrintf("Picture saved: %s (%dx%d)\n", name->c_str(), width, height);
    return true;
}

// Where the desktop keeps pictures or videos (XDG_PICTURES_DIR/Vexa/, made when
// missing), or "" for the working directory when it names no such folder.
static std::string saveFolder(const char* kind) {
    std::string problem;
    std::string folder = npPlatformSaveFolder(kind, &problem);
    if (!problem.empty()) fprintf(stderr, "vexa: %s; saving in the working directory\n", problem.c_str());
    return folder;
}

// The pending picture of this frame: the view, and the pair in stereo.
static bool saveShot(NPcapture* cap, bool with_view, bool with_pair, int width, int height) {
    if (cap->batch && !cap->batch_shot.empty()) {
        // A batch run names one file: the view, or the pair when that is all there is.
        if (with_view) return savePicture(cap->batch_shot, cap->view, width, height);
        return !with_pair || savePicture(cap->batch_shot, cap->pair, width * 2, height);
    }
    char stamp[16];
    npPlatformTimeStamp(stamp);
    const std::string folder = saveFolder("PICTURES");
    const std::string stem = with_view && with_pair ? npCaptureStem(stamp, {".png", "-sbs.png"}, folder)
                             : with_pair            ? npCaptureStem(stamp, {"-sbs.png"}, folder)
                                                    : npCaptureStem(stamp, {".png"}, folder);
    std::string view_name, pair_name;
    bool ok = true;
    if (with_view)
        ok = saveNewPicture(stem, folder, stamp, ".png", cap->view, width, height, &view_name) && ok;
    if (with_pair)
        ok = saveNewPicture(stem, folder, stamp, "-sbs.png", cap->pair, width * 2, height, &pair_name) &&
             ok;
    return ok;
}

//------------------------------------------------------------------------------
// Movies
//------------------------------------------------------------------------------

static void reportMovie(const std::string& name, int width, int height,
                        const NPmovieResult& result, NPcapture* cap) {
    const long long frames = result.frames, dropped = result.dropped;
    const char* s = frames == 1 ? "" : "s";
    if (!result.ok) {
        npPrintf("Recording failed: %s: %s (%lld frame%s written, %lld dropped)\n", name.c_str(),
                 result.error.c_str(), frames, s, dropped);
        if (cap->batch) cap->batch_status = 1;
    } else if (result.to_folder) {
        npPrintf("Frames saved: %s (%lld picture%s of %dx%d, %lld dropped)\n", name.c_str(),
                 frames, s, width, height, dropped);
    } else {
        npPrintf("Movie saved: %s (%dx%d, %lld frame%s, %lld dropped)\n", name.c_str(), width,
                 height, frames, s, dropped);
    }
}

// Waits for the recording that is finishing, if any, and reports it.
static void finishFinishing(NPcapture* cap) {
    if (!cap->finishing) return;
    NPmovieResult result;
    npMovieFinish(cap->finishing, &result);
    cap->finishing = nullptr;
    reportMovie(cap->finishing_name, cap->finishing_width, cap->finishing_height, result, cap);
}

// The frame waiting in its buffer, given its place in the writer: taken in
// two steps, so that the next frame's read is asked for in between.
struct Waiting {
    uint8_t* frame = nullptr;  // the writer's frame it goes to; NULL: none waits, or dropped
    int index = 0, repeat = 1;
};

// Takes the writer's frame for the waiting one and puts it in the movie's
// time; when the writer is behind it is dropped (and counted), and the next
// frame taken fills its time.
static Waiting takeWaiting(NPcapture* cap) {
    Waiting w;
    if (!cap->pending) return w;
    cap->pending = false;
    w.frame = npMovieFrame(cap->movie);
    if (!w.frame) return w;
    cap->movie_slots = cap->pending_slots;
    w.index = cap->pending_index;
    w.repeat = cap->pending_repeat;
    return w;
}

// Copies the waiting frame out of its buffer and hands it to the writer (one
// GL could not give back is dropped, and the writer's frame filled next time).
static void handOver(NPcapture* cap, const Waiting& w) {
    if (!w.frame) return;
    if (takeBuffer(cap, w.index, w.frame)) npMovieSubmit(cap->movie, w.repeat);
    else npMovieCountDropped(cap->movie);
}

// Stops the recording; it finishes writing in the background (or now, `wait`).
// With `gl` (a GL context current, as in the frame and the key handlers) the
// frame still in its buffer goes into the movie first; without, it is dropped.
static void stopMovie(NPcapture* cap, bool wait, bool gl = true) {
    cap->movie_requested = false;
    if (!cap->movie) return;
    finishFinishing(cap);
    // A frame with the reader is read into the movie, GL or not: the reader
    // has a context of its own.
    endReader(cap, gl);
    if (gl) {
        handOver(cap, takeWaiting(cap));
        freeBuffers(cap);
    } else if (cap->pending) {
        cap->pending = false;
        npMovieCountDropped(cap->movie);
    }
    npMovieStop(cap->movie);
    cap->finishing = cap->movie;
    cap->finishing_name = cap->movie_name;
    cap->finishing_width = cap->movie_width;
    cap->finishing_height = cap->movie_height;
    cap->movie = nullptr;
    if (wait) finishFinishing(cap);
}

// The order of a movie's pixels: the one GL says it reads best
// (IMPLEMENTATION_COLOR_READ), B, G, R where that is it, else R, G, B; ffmpeg
// takes either, and PNG frames are put in order on the writer's thread.
static GLenum movieFormat(const NPcapture* cap) {
    if (cap->read_format == GL_RGBA || cap->read_format == GL_BGRA) return cap->read_format;
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {}  // earlier errors are not ours
    GLint format = 0, type = 0;
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &format);
    glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &type);
    if (glGetError() != GL_NO_ERROR) return GL_RGBA;  // a GL that does not say
    const bool bytes = type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_INT_8_8_8_8_REV;
    return format == GL_BGRA && bytes ? GL_BGRA : GL_RGBA;
}

static void startMovie(NPdata* data, NPcapture* cap, int width, int height, bool pair) {
    cap->movie_requested = false;
    const int movie_width = width & ~1, movie_height = height & ~1;  // H.264 wants even sides
    std::string path, folder;
    if (cap->batch && !cap->batch_movie.empty()) {
        path = cap->batch_movie;
        folder = npCaptureFramesFolder(path);
    } else {
        char stamp[16];
        npPlatformTimeStamp(stamp);
        std::string stem = npCaptureStem(stamp, {".mp4", "-frames"}, saveFolder("VIDEOS"));
        path = stem + ".mp4";
        folder = stem + "-frames";
    }
    const int rate =
        data->refresh_rate >= 1.0f ? int(std::lround(data->refresh_rate)) : kMovieRateDefault;
    // A batch run's movie has the name the user gave; F12's takes a free one.
    NPmovieRequest request = {path.c_str(), folder.c_str(), movie_width, movie_height, rate,
                              cap->batch, false, cap->batch && !cap->batch_movie.empty()};
    // An anaglyph's pair is converted from RGB pictures here; either order will do.
    cap->movie_format = movieFormat(cap);
    request.bgr = cap->movie_format == GL_BGRA;
    bool to_folder = false;
    std::string error;
    cap->movie = npMovieStart(request, &to_folder, &error);
    if (!cap->movie) {
        npPrintf("Recording not started: %s: %s\n", path.c_str(), error.c_str());
        if (cap->batch) cap->batch_status = 1;
        return;
    }
    // A movie plays at its rate in real time; the folder and batch runs keep
    // every drawn frame once.
    cap->movie_timed = !to_folder && !cap->batch;
    cap->movie_rate = rate;
    cap->movie_start_ms = glutGet(GLUT_ELAPSED_TIME);
    cap->movie_slots = 0;
    cap->pending = false;
    cap->movie_name = to_folder ? folder + "/" : path;
    cap->movie_width = movie_width;
    cap->movie_height = movie_height;
    cap->movie_pair = pair;
    if (to_folder)
        npPrintf("%s is not on PATH: the frames go to %s as PNG pictures\n", kNPmovieProgram,
                 cap->movie_name.c_str());
    npPrintf("Recording %s (%dx%d, %d frames per second%s)\n", cap->movie_name.c_str(),
             movie_width, movie_height, rate, cap->batch ? "" : "; Shift+F12 stops");
}

// Hands this frame to the recording: the bottom rows and left columns of an
// odd-sized picture, so that every frame has the recording's even size. The
// frame before, waiting in its buffer, goes first. This one is asked for in a
// buffer, to be taken at the next frame's end, or (a software GL, no buffer
// objects, an anaglyph's pair read at its eyes' ends) read straight into the
// writer's frame.
static void recordFrame(NPcapture* cap, NPcaptureOutput output, bool pair, int width,
                        int height) {
    const Waiting before = takeWaiting(cap);
    if (npMovieFailed(cap->movie)) {
        handOver(cap, before);
        stopMovie(cap, false);
        return;
    }
    const int picture_width = pair ? width * 2 : width;
    if ((picture_width & ~1) != cap->movie_width || (height & ~1) != cap->movie_height ||
        pair != cap->movie_pair) {
        handOver(cap, before);
        npPrintf("Recording stopped: the picture changed size\n");
        stopMovie(cap, false);
        return;
    }
    int repeat = 1;
    int64_t slots = cap->movie_slots;
    if (cap->movie_timed) {
        repeat = npCaptureMovieRepeat(glutGet(GLUT_ELAPSED_TIME) - cap->movie_start_ms,
                                      cap->movie_rate, &slots);
        if (repeat < 1) {  // drawn faster than the movie's rate
            handOver(cap, before);
            return;
        }
    }
    const int w = cap->movie_width, h = cap->movie_height;
    if (!(pair && output == kNPcaptureAnaglyph)) {
        if (!cap->buffers_checked) {
            cap->buffers_checked = true;
            cap->path = readPathWanted(cap->read_back);
        }
        if (cap->path == kPathThread && !cap->reader && !startReader(cap)) cap->path = kPathDirect;
        if (cap->path == kPathThread) {
            handOver(cap, before);
            // The last frame is with the writer before the next one is taken:
            // the writer hands out one frame to fill at a time.
            settleReader(cap->reader);
            uint8_t* frame = npMovieFrame(cap->movie);
            if (!frame) return;  // the writer is behind: dropped, and counted
            cap->movie_slots = slots;
            if (handToReader(cap, frame, repeat, pair, width, w, h)) return;
            readMovieFrame(cap->movie_format, pair, width, w, h, frame);
            npMovieSubmit(cap->movie, repeat);
            return;
        }
        if (cap->path == kPathBuffers && makeBuffers(cap, size_t(w) * size_t(h) * kNPmovieBytesPerPixel)) {
            const int k = cap->buffer_next;
            cap->buffer_next ^= 1;
            readIntoBuffer(cap, k, pair, width, w, h);
            handOver(cap, before);
            cap->pending = true;
            cap->pending_index = k;
            cap->pending_repeat = repeat;
            cap->pending_slots = slots;
            return;
        }
    }
    handOver(cap, before);
    uint8_t* frame = npMovieFrame(cap->movie);
    // The writer is behind: the frame is dropped (and counted), and the next one
    // taken fills its time.
    if (!frame) return;
    cap->movie_slots = slots;
    constexpr int kPixel = kNPmovieBytesPerPixel;
    // Which of R, G, B is the frame's first byte (and the third the last).
    const int first = cap->movie_format == GL_BGRA ? 2 : 0;
    if (pair && output == kNPcaptureAnaglyph) {
        // The eyes were read at their ends, as RGB.
        for (int y = 0; y < h; y++) {
            const uint8_t* from = cap->pair.data() + size_t(y) * size_t(w) * 3;
            uint8_t* to = frame + size_t(y) * size_t(w) * kPixel;
            for (int x = 0; x < w; x++, from += 3, to += kPixel) {
                to[0] = from[first];
                to[1] = from[1];
                to[2] = from[2 - first];
            }
        }
    } else {
        readMovieFrame(cap->movie_format, pair, width, w, h, frame);
    }
    npMovieSubmit(cap->movie, repeat);
}

int npCaptureMovieRepeat(int64_t elapsed_ms, int rate, int64_t* slots) {
    if (rate < 1 || elapsed_ms < 0) return 0;
    // Frame k of the movie covers the time from k / rate on: this frame is due
    // for every slot that has begun since the last one was filled.
    const int64_t due = elapsed_ms * rate / 1000 + 1;
    if (due - *slots > rate) *slots = due - rate;
    const int64_t repeat = due - *slots;
    if (repeat < 1) return 0;
    *slots = due;
    return int(repeat);
}

//------------------------------------------------------------------------------
// Keys and state
//------------------------------------------------------------------------------

static void finishAtExit() {
    NPdata* data = npGetData();
    if (data && data->display.capture) {
        stopMovie(data->display.capture, true, false);  // GL may be gone by now
        finishFinishing(data->display.capture);
    }
}

void npCaptureInstall(NPdata* data) {
    if (!data) return;
    if (!data->display.capture) data->display.capture = new NPcapture();
    // Closing the window ends the process from inside GLUT: the movie being
    // recorded is finished on the way out rather than lost.
    // Once per process, as atexit is; start-up runs on the main thread.
    static bool registered = false;
    if (!registered) registered = atexit(finishAtExit) == 0;
}

void npCaptureFree(NPdata* data) {
    if (!data || !data->display.capture) return;
    stopMovie(data->display.capture, true);
    finishFinishing(data->display.capture);
    freeBuffers(data->display.capture);
    delete data->display.capture;
    data->display.capture = nullptr;
}

void npCaptureShot(NPdata* data) {
    if (data && data->display.capture) data->display.capture->shot_pending = true;
}

void npCaptureMovieToggle(NPdata* data) {
    NPcapture* cap = data ? data->display.capture : nullptr;
    if (!cap) return;
    if (cap->movie || cap->movie_requested) stopMovie(cap, false);
    else cap->movie_requested = true;
}

void npCaptureSettle(NPdata* data) {
    if (data && data->display.capture) settleReader(data->display.capture->reader);
}

void npCaptureSetReadFormat(NPdata* data, unsigned format) {
    if (data && data->display.capture) data->display.capture->read_format = GLenum(format);
}

bool npCaptureReaderRunning(NPdata* data) {
    return data && data->display.capture && data->display.capture->reader;
}

void npCaptureSetReadBack(NPdata* data, int read_back) {
    if (!data || !data->display.capture) return;
    data->display.capture->read_back = read_back;
    data->display.capture->buffers_checked = false;
}

bool npCaptureRecording(NPdata* data) {
    const NPcapture* cap = data ? data->display.capture : nullptr;
    return cap && (cap->movie || cap->movie_requested);
}

//------------------------------------------------------------------------------
// Display paths
//------------------------------------------------------------------------------

static bool wantsFrame(const NPcapture* cap) {
    return cap->shot_pending || cap->movie_requested || cap->movie;
}

void npCaptureEyeBegin(NPdata* data, int eye, NPcaptureOutput output) {
    NPcapture* cap = data ? data->display.capture : nullptr;
    if (!cap) return;
    if (eye == 0) {
        cap->output_seen = true;
        cap->frame_output = output;
    }
    if (output != kNPcaptureAnaglyph) return;
    if (eye == 0) cap->eyes_latched = wantsFrame(cap);
    if (!cap->eyes_latched) return;
    glGetBooleanv(GL_COLOR_WRITEMASK, cap->saved_mask);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void npCaptureEyeEnd(NPdata* data, int eye, NPcaptureOutput output) {
    NPcapture* cap = data ? data->display.capture : nullptr;
    if (!cap || output != kNPcaptureAnaglyph || !cap->eyes_latched) return;
    int width = 0, height = 0;
    windowSize(&width, &height);
    if (eye == 0) {
        cap->eye_width = width;
        cap->eye_height = height;
        if (width > 0 && height > 0) cap->pair.resize(size_t(width) * size_t(height) * 6);
    }
    const bool usable = width > 0 && height > 0 && width == cap->eye_width &&
                        height == cap->eye_height && (eye == 0 || eye == 1);
    if (usable) {
        readPixels(GL_BACK, width, height, width * 2, GL_RGB,
                   cap->pair.data() + size_t(eye) * width * 3);
        if (eye == 1) drawLeftRed(cap);
    } else {
        cap->eyes_latched = false;
    }
    glColorMask(cap->saved_mask[0], cap->saved_mask[1], cap->saved_mask[2], cap->saved_mask[3]);
}

void npCaptureFrameEnd(NPdata* data, NPcaptureOutput output) {
    NPcapture* cap = data ? data->display.capture : nullptr;
    if (!cap) return;
    if (cap->finishing && npMovieDone(cap->finishing)) finishFinishing(cap);
    // A batch run counts its frames from the scene a user first sees: the frame
    // that loads the command line's files draws it before its first update and
    // camera move (a black picture), so that frame is drawn but not counted.
    if (cap->batch && !cap->batch_settled) {
        cap->batch_settled = data->frame.first_frame_done != 0;
        cap->eyes_latched = false;
        cap->output_seen = false;
        return;
    }
    cap->frames_drawn++;
    const bool last_batch_frame = cap->batch && !cap->batch_done &&
                                  cap->frames_drawn >= cap->batch_frames;
    if (last_batch_frame && !cap->batch_shot.empty()) cap->shot_pending = true;

    const bool latched = cap->eyes_latched;
    cap->eyes_latched = false;
    if (cap->output_seen) output = cap->frame_output;
    cap->output_seen = false;
    int width = 0, height = 0;
    if (wantsFrame(cap)) windowSize(&width, &height);
    if (width > 0 && height > 0) {
        const bool pair = output == kNPcaptureQuadBuffer ||
                          (output == kNPcaptureAnaglyph && latched && width == cap->eye_width &&
                           height == cap->eye_height);
        if (cap->shot_pending) {
            cap->shot_pending = false;
            const bool view = output != kNPcaptureQuadBuffer;
            if (view) {
                cap->view.resize(size_t(width) * size_t(height) * 3);
                readPixels(GL_BACK, width, height, width, GL_RGB, cap->view.data());
            }
            if (output == kNPcaptureQuadBuffer) {
                cap->pair.resize(size_t(width) * size_t(height) * 6);
                readPixels(GL_BACK_LEFT, width, height, width * 2, GL_RGB, cap->pair.data());
                readPixels(GL_BACK_RIGHT, width, height, width * 2, GL_RGB,
                           cap->pair.data() + size_t(width) * 3);
            }
            if (!saveShot(cap, view, pair, width, height) && cap->batch) cap->batch_status = 1;
        }
        if (cap->movie_requested && !cap->movie)
            startMovie(data, cap, pair ? width * 2 : width, height, pair);
        if (cap->movie) recordFrame(cap, output, pair, width, height);
    }
    if (last_batch_frame) {
        stopMovie(cap, true);
        cap->batch_done = true;
    }
}

//------------------------------------------------------------------------------
// Batch runs
//------------------------------------------------------------------------------

void npCaptureBatch(NPdata* data, const char* shot_path, const char* movie_path, int32_t frames) {
    if (!data) return;
    if (!data->display.capture) data->display.capture = new NPcapture();
    NPcapture* cap = data->display.capture;
    cap->batch = true;
    cap->batch_shot = shot_path ? shot_path : "";
    cap->batch_movie = movie_path ? movie_path : "";
    cap->batch_frames = frames < 1 ? 1 : frames;
    cap->frames_drawn = 0;
    cap->batch_settled = false;
    cap->batch_done = false;
    cap->batch_status = 0;
    cap->movie_requested = !cap->batch_movie.empty();
}

bool npCaptureBatchDone(NPdata* data, int* status) {
    NPcapture* cap = data ? data->display.capture : nullptr;
    if (!cap || !cap->batch || !cap->batch_done) return false;
    if (status) *status = cap->batch_status;
    return true;
}
