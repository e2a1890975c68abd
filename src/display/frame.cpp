// SPDX-License-Identifier: MIT
// The per-frame driver, run at the start of every view set-up.
#include "display/frame.h"

#include <cstring>
#include <string>

#include "core/console.h"
#include "commands/mouse_motion.h"
#include "commands/file.h"
#include "io/file.h"
#include "platform/platform.h"
#include "commands/update.h"
#include "display/capture.h"


void npFrameResetFirst(NPdata* data) { data->frame.first_frame_done = 0; }

// A page address longer than record_page_address can hold is refused whole: a cut
// address would open some other page.
static void setPageAddress(NPdata* data, const char* address) {
    size_t length = strlen(address);
    if (length >= (size_t)kNPpageAddressMax) {
        npPrintf("err 4219 - page address too long: %zu characters, max %d\n", length,
                 kNPpageAddressMax - 1);
        return;
    }
    memcpy(data->record_page_address, address, length + 1);
}

// Only a web address is a page address: a file named httpd.csv is a file.
bool npArgIsPageAddress(const char* arg) {
    return strncmp(arg, "http://", 7) == 0 || strncmp(arg, "https://", 8) == 0;
}

// A name typed on the command line means a file from where the user stands,
// not from the program's folder (where the slot keys look).
static void loadArgument(NPdata* data, const char* name) {
    if (strcmp(name, "-") == 0) {
        if (!npFileLoadStandardInput(data)) data->frame.argument_load_failures++;
        return;
    }
    if (name[0] == '/') {
        if (!npFileLoad(name, data)) data->frame.argument_load_failures++;
        return;
    }
    char folder[kNPpathMax];
    int length = npPlatformWorkingDir(folder, (int)sizeof folder);
    if (length <= 0) {
        npSysError("Failed to open/create file");
        npPrintf("err 4288 - cannot open file \n");
        npPrintf("the working directory cannot be read, %s not loaded\n", name);
        data->frame.argument_load_failures++;
        return;
    }
    std::string path = std::string(folder, (size_t)length) + "/" + name;
    if (!npFileLoad(path.c_str(), data)) data->frame.argument_load_failures++;
}

static void processArguments(NPdata* data) {
    for (int32_t i = 1; i < data->argc; i++) {
        const char* arg = data->argv[i];
        if (!arg) continue;
        npPrintf("%s\n", arg);
        bool page = npArgIsPageAddress(arg);
        npPrintf("flag: %d \n", page ? 1 : 0);
        if (page) setPageAddress(data, arg);
        else loadArgument(data, arg);
    }
}

void npFramePlaybackRate(NPdata* data, long long now_us) {
    constexpr long long kSpanUs = 500000;
    if (data->frame_limit <= 1) {
        data->frame.playback_steps_per_s = 0.0f;
        data->frame.playback_rate_us = 0;
        data->frame.playback_rate_steps = 0;
        return;
    }
    if (data->frame.playback_rate_us == 0 || now_us < data->frame.playback_rate_us) {
        data->frame.playback_rate_us = now_us;
        data->frame.playback_rate_steps = 0;
        return;
    }
    data->frame.playback_rate_steps++;
    const long long span = now_us - data->frame.playback_rate_us;
    if (span >= kSpanUs) {
        data->frame.playback_steps_per_s = (float)((double)data->frame.playback_rate_steps * 1e6 / (double)span);
        data->frame.playback_rate_us = now_us;
        data->frame.playback_rate_steps = 0;
    }
}

void npFrameUpdate(NPdata* data) {
    // The last frame's movie read is done before this one draws over it.
    npCaptureSettle(data);
    data->frame_counter++;
    if (data->frame_counter >= data->frame_limit) data->frame_counter = 0;
    npFramePlaybackRate(data, npPlatformNowUs());

    npMouseAverage(data);
    npUpdateNodes(data);
    data->mouse_dx = 0.0f;
    data->mouse_dy = 0.0f;

    if (!data->frame.first_frame_done) {
        data->frame.first_frame_done = 1;
        if (data->argc > 1) processArguments(data);
    }
}
