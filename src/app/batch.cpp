// SPDX-License-Identifier: MIT
// Batch runs: the option reader and the frame driver of a hidden window.
#include "app/batch.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/callbacks.h"
#include "commands/command.h"
#include "display/capture.h"
#include "display/stereo.h"

// Reads the batch options and then drives the frames of a batch run from the idle callback.
// npBatchOptionSet takes the values one at a time, and npBatchOptionsCheck judges the combination
// once all are in, so their order on the command line does not matter. npBatchStart hands the
// output names and frame count to the capture and installs batchIdle, which ends the process
// through exit(), so a batch run does not come back to npAppRun.
static bool parseInt(std::string_view text, int32_t low, int32_t high, int32_t* out) {
    int32_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so "12px" is refused by the end test;
    // *out keeps its old value on failure.
    if (err != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Splits at the first 'x': "640x480" gives 640 and 480, while "1x2x3" fails because "2x3" is not a
// whole number. A good width is stored even when the height is then refused.
static bool parseSize(std::string_view text, int32_t* width, int32_t* height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    return parseInt(text.substr(0, x), kNPbatchSideMin, kNPbatchSideMax, width) &&
           parseInt(text.substr(x + 1), kNPbatchSideMin, kNPbatchSideMax, height);
}

// A message about the options, when there is somewhere to say it.
static void say(FILE* errors, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
static void say(FILE* errors, const char* fmt, ...) {
    if (!errors) return;
    va_list args;
    va_start(args, fmt);
    vfprintf(errors, fmt, args);
    va_end(args);
}

// The values follow the field order of NPbatchOptions, so a field added there needs its value at
// the same place here.
void npBatchOptionsDefault(NPbatchOptions* options) {
    *options = {false, nullptr, nullptr, 1280, 720, 1, false, false, false};
}

// A repeated option overwrites the earlier value. A name not listed here changes nothing and
// returns 0.
int npBatchOptionSet(NPbatchOptions* options, const char* name, const char* value, FILE* errors) {
    const std::string_view option = name;
    if (option == "play") {
        options->play = true;
    } else if (option == "screenshot" || option == "movie") {
        // Only the pointer is kept, so the string must outlive the options.
        if (!value || !*value) {
            say(errors, "vexa: --%s needs a file name\n", name);
            return kNPbatchUsageStatus;
        }
        (option == "screenshot" ? options->screenshot : options->movie) = value;
    } else if (option == "size") {
        if (!value || !parseSize(value, &options->width, &options->height)) {
            say(errors, "vexa: --size wants WIDTHxHEIGHT, each from %d to %d pixels, not \"%s\"\n",
                kNPbatchSideMin, kNPbatchSideMax, value ? value : "");
            return kNPbatchUsageStatus;
        }
        // Noted apart from the numbers, since a typed 1280x720 equals the default and
        // npBatchOptionsCheck could not tell them apart.
        options->size_given = true;
    } else if (option == "frames") {
        if (!value || !parseInt(value, 1, kNPbatchFramesMax, &options->frames)) {
            say(errors, "vexa: --frames wants a whole number from 1 to %d, not \"%s\"\n",
                kNPbatchFramesMax, value ? value : "");
            return kNPbatchUsageStatus;
        }
        options->frames_given = true;
    }
    return 0;
}

int npBatchOptionsCheck(NPbatchOptions* options, FILE* errors) {
    options->active = options->screenshot || options->movie;
    if (!options->active && (options->size_given || options->frames_given || options->play)) {
        say(errors, "vexa: --size, --frames and --play need --screenshot or --movie\n");
        return kNPbatchUsageStatus;
    }
    return 0;
}

//------------------------------------------------------------------------------
// The frame driver
//------------------------------------------------------------------------------

// A hidden window gets no display callbacks: the idle callback draws itself.
static void batchDisplay() {}

// A batch run shows what it was given: without it the picture would be of
// something else, so the run ends unsuccessfully once the files were read.
static void endIfInputFailed(NPdata* data) {
    if (!data || data->frame.argument_load_failures == 0) return;
    fprintf(stderr, "vexa: %d of the files given could not be loaded\n",
            int(data->frame.argument_load_failures));
    exit(1);
}

static void batchIdle() {
    NPdata* data = npGetData();
    npStereoIdle();
    // Tested before drawing and again after it, ahead of the capture's own exit, so a failed load
    // ends with status 1 whichever call counted it.
    endIfInputFailed(data);
    npStereoDisplay();
    endIfInputFailed(data);
    int status = 0;
    if (npCaptureBatchDone(data, &status)) exit(status);
}

void npBatchStart(NPdata* data, const NPbatchOptions& options) {
    if (!data) return;
    // Called directly, so the view has its size before the first idle call draws.
    npStereoReshape(options.width, options.height);
    npCaptureBatch(data, options.screenshot, options.movie, options.frames);
    if (options.play) npCommand(kNPcmdOpenChannels, data);
    // A copy of the stereo handlers that keeps their reshape; batchIdle replaces their idle and so
    // calls npStereoIdle itself.
    NPviewHandlers view = npStereoHandlers();
    view.display = batchDisplay;
    view.idle = batchIdle;
    npAppRegisterView(view);
}
