// SPDX-License-Identifier: MIT
// Movies: frames handed over by the drawing thread go through a bounded queue
// to a writer thread, which feeds them to the ffmpeg program (raw RGB on a
// pipe, H.264 in an MP4 file) or, without ffmpeg, writes them as numbered PNG
// pictures into a folder. A full queue drops the frame (counted) rather than
// hold up drawing, unless the recording is asked to wait (batch runs).
#ifndef VEXA_IO_MOVIE_H
#define VEXA_IO_MOVIE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NPmovie;

struct NPmovieRequest {
    const char* path;        // the .mp4 file (ffmpeg)
    const char* folder;      // the PNG folder, used when ffmpeg is not on PATH
    int width, height;       // frame size in pixels; even for ffmpeg
    int rate;                // frames per second
    bool wait_when_full;     // never drop: wait for the writer
    bool frames_only;        // the PNG folder even when ffmpeg is there
    bool replace;            // `path` is a name the user gave: a regular file there is
                             // replaced; otherwise only a name nothing has is taken
    bool bgr = false;        // frames are B, G, R and an unused byte (the order GL reads
                             // fastest on some drivers), not R, G, B
};

struct NPmovieResult {
    bool ok;                 // every frame handed over reached the file
    bool to_folder;          // the frames went to the PNG folder
    int64_t frames;          // frames written (a repeated frame counts each time)
    int64_t dropped;         // frames dropped because the writer was behind
    std::string error;       // why it failed, in plain words
};

constexpr int kNPmovieQueueFrames = 6;       // frames waiting for the writer at most
// Frames are RGBX (or BGRX): GL reads four bytes a pixel faster than three.
constexpr int kNPmovieBytesPerPixel = 4;
constexpr const char* kNPmovieProgram = "ffmpeg";

// Starts a recording. NULL (with the reason in *error) when the file or folder
// cannot be made or the writer cannot start. The PNG folder is made new, closed
// to other users, and each frame is a new file in it; the movie replaces its
// name only by a rename of our own finished file, and a link, FIFO or device
// with that name is refused. OUT: to_folder, whether the frames
// go to the PNG folder.
NPmovie* npMovieStart(const NPmovieRequest& request, bool* to_folder, std::string* error);
// A free frame of width * height * kNPmovieBytesPerPixel bytes to fill (rows
// bottom first, each pixel R, G, B, or B, G, R for a `bgr` request, and a
// byte that is not used), or NULL
// when the writer is behind (the frame is counted as dropped) or has failed.
uint8_t* npMovieFrame(NPmovie* movie);
// Hands the frame last returned by npMovieFrame to the writer, to be shown
// `repeat` times in the movie (a frame that stayed on the screen for several of
// the movie's frame times); a folder of PNG frames gets it once.
void npMovieSubmit(NPmovie* movie, int repeat = 1);
// Counts a frame that was to be handed over and never was (its pixels could
// not be read back) among the dropped ones.
void npMovieCountDropped(NPmovie* movie);
// True once the writer has failed (ffmpeg ended, the disk is full).
bool npMovieFailed(NPmovie* movie);
// Asks the writer to finish the frames it has and close the file; returns at once.
void npMovieStop(NPmovie* movie);
// True when a stopped recording has finished writing.
bool npMovieDone(NPmovie* movie);
// Stops if needed, waits for the writer and frees the recording. OUT: result.
void npMovieFinish(NPmovie* movie, NPmovieResult* result);

// The arguments ffmpeg is started with (argv[0] is "ffmpeg"), for a recording
// of width x height at rate into `output`, of frames in B, G, R order (`bgr`)
// or R, G, B.
std::vector<std::string> npMovieFfmpegArgs(int width, int height, int rate,
                                           const char* output, bool bgr = false);

#endif
