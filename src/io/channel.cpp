// SPDX-License-Identifier: MIT
// Channel files: loading ZOD00001.CSV from the program's folder, parsing its
// samples into channel_data, and playing the current sample into nodes.
#include "io/channel.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"
#include "platform/memory.h"
#include "core/palette.h"
#include "io/csv.h"
#include "io/dialog.h"
#include "platform/desktop_dirs.h"
#include "platform/files.h"

static const char* const kChannelFileName = "ZOD00001.CSV";
// The widest field a sample line may carry.
constexpr size_t kFieldMax = 63;

// -----------------------------------------------------------------------------
// Loading

void npChannelFileLoad(NPdata* data) {
    char* buffer = npTextBufferNew(kNPtextBufferSize);
    if (!buffer) {
        npPrintf("err 4214 - malloc failed cannot write file\n");
        return;
    }
    npPrintf("\nOpen File: %s\n", kChannelFileName);
    char path[kNPpathMax];
    int32_t folder_length = 0;
    npGetAppPath(path, &folder_length);
    size_t length = strlen(path) + strlen(kChannelFileName);
    if (length >= (size_t)kNPpathMax) {
        npPrintf("err 8683 - file path too long: %zu characters, max %d\n", length, kNPpathMax - 1);
        npTextBufferFree(buffer);
        return;
    }
    strcat(path, kChannelFileName);
    // Not in the program's folder: where an installed program keeps it.
    const std::string found = npPlatformFindDataFile(std::string(path, strlen(path) - strlen(kChannelFileName)),
                                                     kChannelFileName);
    if (found.size() < (size_t)kNPpathMax) snprintf(path, sizeof path, "%s", found.c_str());

    int refusal = kNPfileOk;
    FILE* file = npPlatformOpenReadStream(path, &refusal);
    if (!file) {
        npSysError("Failed to open/create file");
        npPrintf("err 8686 - cannot open file\n");
        if (refusal != kNPfileSystem) npPrintf("Not loaded: %s %s\n", path, npPlatformRefusalText(refusal));
        npPrintf("\n");
        npTextBufferFree(buffer);
        return;
    }
    size_t got = fread(buffer, 1, kNPtextBufferSize, file);
    int32_t count = (int32_t)got;
    if (count < 1) {
        npPrintf("err 4218 - file read failure, returned: %d\n", count);
        npPrintf("err 8684 - zero bytes read\n");
    } else {
        npPrintf("Channel File Content:\n");
        npPutBytes(buffer, got < 79 ? got : 79);
        npPrintf("\n");
        npChannelParse(buffer, got, data);
        npPrintf("End of File\n");
    }
    int closed = fclose(file);
    if (closed != 0) {
        npPrintf("err 4286 - file close failed, returned: %d\n", closed);
        npPrintf("err 8685 - cannot close file\n");
    } else {
        npPrintf("File Closed\n");
    }
    npPrintf("\n");
    npTextBufferFree(buffer);
}

// -----------------------------------------------------------------------------
// Parsing

static const char* skipLine(const char* p, const char* end) {
    while (p < end && *p != '\n' && *p != '\r') p++;
    if (p >= end) return end;
    if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
    return p + 1;
}

// Scans 30 fields as "%63[^,']" conversions joined by commas: a field is the text
// up to the next comma or apostrophe, line ends included, and holds at most 63
// characters. A longer field among the first 29 stops the scan (its comma does
// not follow); the 30th is cut to 63. Each field's value is its leading number as
// strtof takes it. Returns the fields scanned, or kNPscanEnd when the text ends
// before the first. OUT: values[0 .. fields - 1].
static int32_t scanSample(const char* p, const char* end, float* values) {
    if (p >= end) return kNPscanEnd;
    int32_t count = 0;
    for (int32_t k = 0; k < kNPchannelFileColumns; k++) {
        if (k > 0) {
            if (p >= end || *p != ',') break;
            p++;
            if (p >= end) break;
        }
        const char* start = p;
        const char* limit = (size_t)(end - p) > kFieldMax ? p + kFieldMax : end;
        // The number is read in the same pass: no number holds a comma or an
        // apostrophe, so it ends inside the field.
        const char* q = p;
        bool number = npScanFloat(&q, limit, &values[k]) == kNPscanOk;
        p = number ? q : start;
        while (p < limit && *p != ',' && *p != '\'') p++;
        if (p == start) break;  // an empty field matches nothing
        if (!number) values[k] = npParseFloatPrefix(start, p);
        count++;
    }
    return count;
}

static void printSix(const float* channel0, int32_t sample) {
    const float* c = channel0 + sample;
    const int32_t n = kNPchannelSampleMax;
    npPrintf("%f %f %f %f %f %f\n", c[0], c[n], c[2 * n], c[3 * n], c[4 * n], c[5 * n]);
}

void npChannelParse(const char* text, size_t length, NPdata* data) {
    data->io.channel_data_dirty = 1;
    const char* end = text + length;
    const char* p = text;
    float values[kNPchannelFileColumns];
    int32_t samples = 0;
    bool full = false;
    for (;;) {
        p = skipLine(p, end);
        int32_t count = scanSample(p, end, values);
        if (count == kNPchannelFileColumns) {
            // The table holds 65,535 samples per channel; the rest of a longer
            // file is not read.
            if (samples >= kNPchannelSampleMax) {
                full = true;
                break;
            }
            for (int32_t k = 0; k < kNPchannelFileColumns; k++)
                data->channel_data[k * kNPchannelSampleMax + samples] = values[k];
            if (samples < 5) printSix(data->channel_data, samples);
            samples++;
        } else if (count == kNPscanEnd) {
            break;
        } else {
            npPrintf("WARNING: Bad Format\n");
        }
        if (p >= end) break;
    }
    if (full)
        npPrintf("warning 8687 - more than %d samples, the rest of the file is ignored\n",
                 kNPchannelSampleMax);
    npPrintf("Last Cycle:\n");
    if (samples > 0) printSix(data->channel_data, samples - 1);
    else npPrintf("%f %f %f %f %f %f\n", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    npPrintf("Sample Count: %d\n", samples);
    data->frame_limit = samples - 8 < 1 ? 1 : samples - 8;
    data->frame_counter = 0;
}

// -----------------------------------------------------------------------------
// Playback

// Sample s of channel k, or NULL when k (or s) lies outside the table: a node file
// may carry any channel number, and such a channel drives nothing.
static const float* sampleAt(const NPdata* data, int64_t k, int32_t s) {
    if (k < 0 || k >= kNPchannelMax || s < 0 || s >= kNPchannelSampleMax) return nullptr;
    return &data->channel_data[(size_t)k * kNPchannelSampleMax + (size_t)s];
}

// Truncated toward zero and clamped to 0..255 (NaN gives 0).
static int32_t colorLevel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return (int32_t)v;
}

void npChannelPlay(NPnode* node, NPdata* data) {
    if (node->freeze) return;
    int32_t s = data->frame_counter;

    if (node->channel.x != 0) {
        int64_t k = node->channel.x;  // k + 2 must not overflow for any file value
        const float* x = sampleAt(data, k, s);
        const float* z = sampleAt(data, k + 2, s);
        if (x && z) {
            node->translate.x = *x;
            node->translate.y = *sampleAt(data, k + 1, s);
            node->translate.z = *z;
        }
    }
    if (node->channel.y != 0) {
        if (const float* v = sampleAt(data, node->channel.y, s))
            node->scale.x = node->scale.y = node->scale.z = *v;
    }
    if (node->channel.z != 0) {
        const float* v = sampleAt(data, node->channel.z, s);
        if (v) {
            npPaletteColor(&node->color_index, &node->color);
            float x = (float)colorLevel(*v) / 255.0f;
            float r = node->color.r, g = node->color.g, b = node->color.b;
            node->color.r = (uint8_t)(x * g + (1.0f - x) * r);
            node->color.g = (uint8_t)(x * b + (1.0f - x) * g);
            node->color.b = (uint8_t)(x * r + (1.0f - x) * b);
        }
    }
}
