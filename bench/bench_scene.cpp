// SPDX-License-Identifier: MIT
// Generated benchmark inputs: pin scenes, their node-file text, channel texts.
#include "bench_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "core/console.h"
#include "core/node_store.h"
#include "import/import.h"
#include "io/csv.h"

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

namespace {
// A small, fast, seeded generator (xorshift32).
struct Random {
    // Must never be 0: shifts and xors of zero give zero, so every later draw would be 0 too. The
    // builders here turn a seed of 0 into 1.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in [lo, hi).
    float range(float lo, float hi) {
        // The top 24 of the 32 bits fit a float exactly, and the last factor is 2^-24. A draw of
        // 8388608, half of 2^24, makes range(0, 40) return 20.
        return lo + (hi - lo) * (float)(next() >> 8) * (1.0f / 16777216.0f);
    }
    // The remainder is taken unsigned, so a draw with its high bit set can't give a negative
    // index. n must be above 0.
    int32_t below(int32_t n) { return (int32_t)(next() % (uint32_t)n); }
    bool chance(int32_t percent) { return below(100) < percent; }
};

// Values of one record as a data set gives them: a height, a size, an angle now
// and then, a category colour, the source record; a few nodes move.
void vary(NPnode* n, Random* rnd, bool root) {
    // The draws share one sequence, so adding, dropping or reordering one changes the values of
    // all that follow, and with them the measured scene. Braced lists keep their draws in
    // left-to-right order.
    n->translate.z = rnd->range(0.0f, 40.0f);
    // Shifts a root by up to 7 from the place npNodeNew gave it; children keep their x and y.
    if (root) {
        n->translate.x += rnd->range(-7.0f, 7.0f);
        n->translate.y += rnd->range(-7.0f, 7.0f);
    }
    float s = rnd->range(0.25f, 3.0f);
    // Three nodes in ten get a height scale of their own; the others are scaled evenly.
    n->scale = {s, s, rnd->chance(30) ? rnd->range(0.25f, 3.0f) : s};
    if (rnd->chance(40)) n->rotate = {rnd->range(0.0f, 180.0f), rnd->range(0.0f, 360.0f), 0.0f};
    if (rnd->chance(10)) n->rotate_rate.y = rnd->range(-1.0f, 1.0f);
    if (rnd->chance(5)) n->translate_rate.x = rnd->range(-0.2f, 0.2f);
    n->color_index = rnd->below(20);
    // The fourth component stays within 128 to 255.
    n->color = {(uint8_t)rnd->below(256), (uint8_t)rnd->below(256), (uint8_t)rnd->below(256),
                (uint8_t)(128 + rnd->below(128))};
    n->channel_index = {rnd->below(30), rnd->below(30), rnd->below(30)};
    n->value = rnd->below(100000);
    n->format_id = 1 + rnd->below(4);
    n->table_id = 1 + rnd->below(12);
    n->record_id = 1 + rnd->below(10000000);
}
}  // namespace

//------------------------------------------------------------------------------
// Contexts and scenes
//------------------------------------------------------------------------------

NPdata* benchNewContext() {
    npConsoleMute(true);
    npAppInstallHooks();
    NPdata* data = npDataNew();
    npConsoleMute(false);
    // Ends the process instead of returning null, so callers use the context unchecked.
    if (!data) {
        fprintf(stderr, "cannot create a context\n");
        exit(1);
    }
    return data;
}

void benchFreeContext(NPdata* data) { npDataFree(data); }

int32_t benchBuildPinScene(NPdata* data, int32_t roots, int32_t children, uint32_t seed) {
    Random rnd{seed ? seed : 1u};
    int32_t made = 0;
    npConsoleMute(true);
    for (int32_t r = 0; r < roots; r++) {
        // A refused root ends the build, while a refused child only ends that root's family. The
        // return value therefore counts nodes really made: 10 roots of 4 children give 50 at best.
        NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
        if (!root) break;
        vary(root, &rnd, true);
        made++;
        for (int32_t c = 0; c < children; c++) {
            NPnode* child = npNodeNew(root, data, kNPnodePin);
            if (!child) break;
            vary(child, &rnd, false);
            made++;
        }
    }
    npConsoleMute(false);
    return made;
}

void benchViewWhole(NPdata* data) {
    float lo_x = 1e30f, hi_x = -1e30f, lo_y = 1e30f, hi_y = -1e30f;
    // The bounds leave out roots 0 to 2, so at least one root must exist from index 3 on.
    for (int32_t i = 3; i < data->root_count; i++) {
        const NPnode* r = data->root_nodes[i];
        lo_x = fminf(lo_x, r->translate.x); hi_x = fmaxf(hi_x, r->translate.x);
        lo_y = fminf(lo_y, r->translate.y); hi_y = fmaxf(hi_y, r->translate.y);
    }
    NPnode* camera = data->selected_camera;
    // The whole spread of the roots plus a margin fills the 35-degree view.
    const float extent = fmaxf(hi_x - lo_x, hi_y - lo_y) + 40.0f;
    // Half the extent over the tangent of half the view angle is the height at which the extent
    // just fills the view; a tenth is added. A spread of 200 gives an extent of 240, so 120 /
    // 0.315 * 1.1, about 419. The shift in y goes with the tilt set next.
    camera->translate = {(lo_x + hi_x) * 0.5f, (lo_y + hi_y) * 0.5f - extent * 0.15f,
                         extent * 0.5f / tanf(17.5f * 3.14159265f / 180.0f) * 1.1f};
    camera->rotate = {10.0f, 0.0f, 0.0f};
    // Any motion left in the camera would change the view from one timed frame to the next.
    camera->rotate_rate = camera->translate_rate = camera->scale_rate = {0.0f, 0.0f, 0.0f};
    camera->proximity.x = 0.0f;
    data->orbit_gliding = 0;
    data->mouse_mode = 0;
}

void benchMixScene(NPdata* data, const int32_t* texture_names, int32_t count) {
    for (int32_t id = 1; id < kNPnodeMax; id++) {
        NPnode* n = data->node_by_id[id];
        if (!n || n->type != kNPnodePin) continue;
        n->geometry = (id * 7) % kNPgeoCount;
        // Dividing the id by 3 steps through the names one at a time: with two names, ids 3, 6 and
        // 9 take names 1, 0 and 1. A count of 0 is caught before the remainder, and pins without a
        // texture are reset to 0.
        n->texture_id = (id % 3 == 0 && count > 0) ? texture_names[(id / 3) % count] : 0;
    }
}

void benchHalfBehind(NPdata* data) {
    // Place the camera first: the mirror depends on its eye, and benchViewWhole called afterwards
    // would include the mirrored roots in its bounds.
    const NPfloatXYZ eye = data->selected_camera->translate;
    for (int32_t i = 3; i < data->root_count; i += 2) {
        NPnode* r = data->root_nodes[i];
        // With the eye at z 400, a root at 20 goes to 780, still 380 away.
        r->translate = {2.0f * eye.x - r->translate.x, 2.0f * eye.y - r->translate.y,
                        2.0f * eye.z - r->translate.z};
        // No lower limit: the mirrored roots stay where they were put.
        r->trigger_lo = {0, 0, 0};
    }
}

std::string benchSceneText(NPdata* data) {
    char* buffer = (char*)malloc(kNPtextBufferSize);
    if (!buffer) return {};
    int length = npCSVWriteScene(data, buffer);
    std::string text;
    if (length > 0) text.assign(buffer, (size_t)length);
    free(buffer);
    // Leaves the context no pointer into the buffer just freed.
    data->write_cursor = data->io.write_end = nullptr;
    return text;
}

std::string benchChannelText(int32_t samples, uint32_t seed) {
    Random rnd{seed ? seed : 1u};
    std::string text = "ch1";
    for (int k = 2; k <= kNPchannelFileColumns; k++) text += ",ch" + std::to_string(k);
    text += '\n';
    // Recorded signals: a slow drift per channel plus noise, six decimals each.
    float level[kNPchannelFileColumns];
    for (float& v : level) v = rnd.range(-100.0f, 100.0f);
    char field[64];
    for (int32_t s = 0; s < samples; s++) {
        for (int k = 0; k < kNPchannelFileColumns; k++) {
            // Each value builds on the channel's last one, moving by at most 1 per sample, so
            // neighbouring lines stay close as in a recording.
            level[k] += rnd.range(-1.0f, 1.0f);
            int n = snprintf(field, sizeof field, k + 1 < kNPchannelFileColumns ? "%f," : "%f\n",
                             (double)level[k]);
            text.append(field, (size_t)n);
        }
    }
    return text;
}

void benchImportTable(NPdata* data, const std::string& text, const char* label, const char* who) {
    NPimportOptions o;
    o.input = "people.csv";
    o.label = label;
    NPimportResult result;
    std::string error;
    npConsoleMute(true);
    // The table is handed over in memory, unlike in the import benchmark, which passes null and
    // names a file on disk.
    const bool ok = npImportRun(data, o, text.data(), text.size(), &result, &error);
    npConsoleMute(false);
    if (!ok) {
        fprintf(stderr, "%s: %s\n", who, error.c_str());
        exit(1);
    }
}
