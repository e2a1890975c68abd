// SPDX-License-Identifier: MIT
#include "io/capture_name.h"

#include "platform/platform.h"

// Builds capture names by probing the disk for a free stem, and frame folder names from the movie
// path's text alone.
std::string npCaptureStem(const char* stamp, std::initializer_list<const char*> suffixes,
                          const std::string& folder) {
    const std::string base = folder + "vexa-" + (stamp ? stamp : "");
    for (int n = 1;; n++) {
        std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
        bool taken = false;
        // One existing file rejects the stem for all suffixes.
        for (const char* suffix : suffixes)
            if (npPlatformPathExists((stem + suffix).c_str())) taken = true;
        if (!taken) return stem;
    }
}

std::string npCaptureFramesFolder(const std::string& movie_path) {
    std::string stem = movie_path;
    const std::string ext = ".mp4";
    // The strict > keeps a bare ".mp4" whole, giving ".mp4-frames"; case counts, so "a.MP4" gives
    // "a.MP4-frames".
    if (stem.size() > ext.size() && stem.compare(stem.size() - ext.size(), ext.size(), ext) == 0)
        stem.resize(stem.size() - ext.size());
    return stem + "-frames";
}
