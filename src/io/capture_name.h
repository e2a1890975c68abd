// SPDX-License-Identifier: MIT
// Names of pictures and movies: "vexa-YYYYMMDD-HHMMSS" in the folder they go to
// (the working directory when none), with "-2", "-3" ... when that name is
// taken, so nothing is ever written over.
#ifndef VEXA_IO_CAPTURE_NAME_H
#define VEXA_IO_CAPTURE_NAME_H

#include <initializer_list>
#include <string>

// The first stem "vexa-<stamp>[-N]" for which no stem + suffix exists, for every
// suffix given (".png" and "-sbs.png" share their stem). `stamp` is the time as
// npPlatformTimeStamp gives it; `folder` ("" or ending in '/') comes first.
std::string npCaptureStem(const char* stamp, std::initializer_list<const char*> suffixes,
                          const std::string& folder = std::string());

// The PNG folder of a movie file: its name without ".mp4", then "-frames".
std::string npCaptureFramesFolder(const std::string& movie_path);

#endif
