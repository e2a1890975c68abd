// SPDX-License-Identifier: MIT
// Pictures and movies of what the window shows. F12 saves the next drawn frame
// as a PNG; in stereo also the two eyes side by side (left eye on the left).
// Shift+F12 starts and stops a movie of every drawn frame (side by side in
// stereo). The display paths call in at each eye and just before the swap, so
// the pictures are read back from the frame just drawn, never a pick frame.
#ifndef VEXA_DISPLAY_CAPTURE_H
#define VEXA_DISPLAY_CAPTURE_H

#include <cstdint>

#include "core/data.h"

// How a frame's eyes reach the screen.
enum NPcaptureOutput : int32_t {
    kNPcaptureMono = 0,          // one picture in GL_BACK
    kNPcaptureQuadBuffer = 1,    // GL_BACK_LEFT and GL_BACK_RIGHT
    kNPcaptureAnaglyph = 2,      // both eyes into GL_BACK through the colour mask
};

// Makes the capture state and installs F12 and Shift+F12. A recording still
// running when the process exits is finished first.
void npCaptureInstall(NPdata* data);
// Ends a recording (waiting for it) and frees the capture state.
void npCaptureFree(NPdata* data);

// F12: the next drawn frame is saved. Shift+F12: recording on or off.
void npCaptureShot(NPdata* data);
void npCaptureMovieToggle(NPdata* data);
bool npCaptureRecording(NPdata* data);

// The display paths. An anaglyph frame that is captured draws each eye in full
// colour and reads it back (the side-by-side pair), then puts the left eye's
// red back under the right eye, so the screen shows the anaglyph as ever.
// EyeBegin comes after the eye's buffer is selected, EyeEnd after its drawing.
void npCaptureEyeBegin(NPdata* data, int eye, NPcaptureOutput output);
void npCaptureEyeEnd(NPdata* data, int eye, NPcaptureOutput output);
// Just before the swap, after everything shown is drawn. `output` is the path's
// own; when the frame's eyes went through EyeBegin, their output counts.
void npCaptureFrameEnd(NPdata* data, NPcaptureOutput output);

// Batch runs: after `frames` drawn frames the picture goes to `shot_path` (when
// given) and the movie of those frames to `movie_path` (when given; it never
// drops frames). Prints the recording line for the movie.
void npCaptureBatch(NPdata* data, const char* shot_path, const char* movie_path, int32_t frames);
// True once a batch run has written everything; OUT: 0, or 1 when a file failed.
bool npCaptureBatchDone(NPdata* data, int* status);

// A movie's frame may still be being read from the back buffer after the
// frame's end (on a software GL, by a thread of the capture's own). Whatever
// draws into the back buffer or changes the window first calls this: it waits
// until that read is done. The frame driver calls it before a frame is drawn;
// so do the pick frame and the window changes.
void npCaptureSettle(NPdata* data);

// ---- implementation helpers, public for tests
// How a movie's frames are read back: auto (through pixel buffer objects where
// GL has them and is not a software renderer; on a reader thread of its own
// under a software GL), always through buffer objects where GL has them,
// always straight into the writer's frame, or always on the reader thread
// (straight into the writer's frame when it cannot start).
enum : int {
    kNPcaptureReadAuto = 0,
    kNPcaptureReadBuffers = 1,
    kNPcaptureReadDirect = 2,
    kNPcaptureReadThread = 3,
};
void npCaptureSetReadBack(NPdata* data, int read_back);
// The order a recording's frames are read in: GL_RGBA or GL_BGRA, else (0)
// the one GL says it reads best. Taken at the next recording's start.
void npCaptureSetReadFormat(NPdata* data, unsigned format);
// True while a recording's frames are read on the reader thread.
bool npCaptureReaderRunning(NPdata* data);
// Real time in a movie: a recording at `rate` frames per second that has put
// `*slots` frames into the movie gets a frame drawn `elapsed_ms` after its first
// one `repeat` times, the frame times that have passed since the last one (0:
// drawn faster than the rate, not needed). After a long pause (a modal dialog)
// at most one second of repeats is made and the rest is forgotten. Advances
// *slots by the repeats.
int npCaptureMovieRepeat(int64_t elapsed_ms, int rate, int64_t* slots);

#endif
