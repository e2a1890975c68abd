// Batch runs: the option reader and the frame driver of a hidden window.
#include "app/batch.h"

#include <GL/freeglut.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "display/capture.h"
#include "display/stereo.h"

// "--name=value" or "--name value": the value, or NULL when the argument is not
// this option. *used is the number of arguments it takes.
static const char* optionValue(int argc, char** argv, int i, const char* name, int* used,
                               bool* missing) {
    const std::string_view arg = argv[i];
    const size_t n = strlen(name);
    // A prefix match alone is not enough: "--sizes" passes this test for "--size" and is turned
    // away further down, as its next character is not '='.
    if (arg.substr(0, n) != name) return nullptr;
    if (arg.size() > n && arg[n] == '=') {
        *used = 1;
        // The value points into argv, so nothing is allocated. "--movie=" gives an empty string,
        // not NULL, and so still counts as this option.
        return argv[i] + n + 1;
    }
    if (arg.size() != n) return nullptr;
    *used = 2;
    if (i + 1 >= argc) {
        *missing = true;
        return nullptr;
    }
    return argv[i + 1];
}

// from_chars stops at the first character that does not fit a number, so "12a" fails on the end
// test; a number too large for int32_t comes back as an error. *out changes only on success.
static bool parseInt(std::string_view text, int32_t low, int32_t high, int32_t* out) {
    int32_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (err != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Splits at the first 'x': "640x480x2" leaves "480x2" for the height and fails. *width may be set
// already when the height is refused.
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

int npBatchOptionsTake(int* argc, char** argv, NPbatchOptions* options, FILE* errors) {
    *options = {false, nullptr, nullptr, 1280, 720, 1, false};
    // The fields already hold defaults, so only these flags tell a given --size 1280x720 from
    // none.
    bool size_given = false, frames_given = false;
    // The vector changes only when every option is right.
    std::vector<char*> kept = {argv[0]};
    int i = 1;
    for (; i < *argc; i++) {
        const char* arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            i++;  // the rest are files, whatever they look like
            break;
        }
        int used = 0;
        bool missing = false;
        const char* value = nullptr;
        const char* name = nullptr;
        // A missing value ends the search too: optionValue returns NULL then, and the option must
        // not pass for an unknown one.
        for (const char* candidate : {"--screenshot", "--movie", "--size", "--frames"}) {
            value = optionValue(*argc, argv, i, candidate, &used, &missing);
            if (value || missing) {
                name = candidate;
                break;
            }
        }
        if (!name && strcmp(arg, "--play") == 0) {
            options->play = true;
            continue;
        }
        if (!name) {
            kept.push_back(argv[i]);
            continue;
        }
        if (missing) {
            say(errors, "vexa: %s needs a value\n", name);
            return kNPbatchUsageStatus;
        }
        // The character after the dashes picks the field, 's' for --screenshot; when an option is
        // repeated, the last value holds.
        if (strcmp(name, "--screenshot") == 0 || strcmp(name, "--movie") == 0) {
            if (!*value) {
                say(errors, "vexa: %s needs a file name\n", name);
                return kNPbatchUsageStatus;
            }
            (name[2] == 's' ? options->screenshot : options->movie) = value;
        } else if (strcmp(name, "--size") == 0) {
            if (!parseSize(value, &options->width, &options->height)) {
                say(errors, "vexa: --size wants WIDTHxHEIGHT, each from %d to %d pixels, not \"%s\"\n",
                         kNPbatchSideMin, kNPbatchSideMax, value);
                return kNPbatchUsageStatus;
            }
            size_given = true;
        } else {
            if (!parseInt(value, 1, kNPbatchFramesMax, &options->frames)) {
                say(errors, "vexa: --frames wants a whole number from 1 to %d, not \"%s\"\n",
                         kNPbatchFramesMax, value);
                return kNPbatchUsageStatus;
            }
            frames_given = true;
        }
        // A separate value took two arguments: one step here, the other from the loop's i++. With
        // '=' nothing is added.
        i += used - 1;
    }
    for (; i < *argc; i++) kept.push_back(argv[i]);

    options->active = options->screenshot || options->movie;
    if (!options->active && (size_given || frames_given || options->play)) {
        say(errors, "vexa: --size, --frames and --play need --screenshot or --movie\n");
        return kNPbatchUsageStatus;
    }
    // kept is never longer than the old argument list, so it fits in place. "vexa --size 640x480
    // --movie a.mp4 b.csv" goes from six arguments to two, with NULL in argv[2].
    for (size_t k = 0; k < kept.size(); k++) argv[k] = kept[k];
    argv[kept.size()] = nullptr;
    *argc = int(kept.size());
    return 0;
}

//------------------------------------------------------------------------------
// The frame driver
//------------------------------------------------------------------------------

// A hidden window gets no display callbacks: the idle callback draws itself.
static void batchDisplay() {}

// One call is one frame: the stereo idle step, the drawing, then the question to the capture code,
// which therefore comes after the frame is drawn.
static void batchIdle() {
    NPdata* data = npGetData();
    npStereoIdle();
    npStereoDisplay();
    int status = 0;
    if (npCaptureBatchDone(data, &status)) exit(status);
}

void npBatchStart(NPdata* data, const NPbatchOptions& options) {
    if (!data) return;
    npStereoReshape(options.width, options.height);
    npCaptureBatch(data, options.screenshot, options.movie, options.frames);
    if (options.play) npCommand(kNPcmdOpenChannels, data);
    // GLUT wants a display callback for a window even if it draws nothing. With an empty one, a
    // stray redisplay adds no frame beyond those batchIdle draws.
    glutDisplayFunc(batchDisplay);
    glutIdleFunc(batchIdle);
}
