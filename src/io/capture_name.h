// Names of pictures and movies in the working directory: "vexa-YYYYMMDD-HHMMSS",
// with "-2", "-3" ... when that name is taken, so nothing is ever written over.
#ifndef VEXA_IO_CAPTURE_NAME_H
#define VEXA_IO_CAPTURE_NAME_H

#include <initializer_list>
#include <string>

// The first stem "vexa-<stamp>[-N]" for which no stem + suffix exists, for every
// suffix given (".png" and "-sbs.png" share their stem). `stamp` is the time as
// npPlatformTimeStamp gives it.
std::string npCaptureStem(const char* stamp, std::initializer_list<const char*> suffixes);

// The PNG folder of a movie file: its name without ".mp4", then "-frames".
std::string npCaptureFramesFolder(const std::string& movie_path);

#endif
