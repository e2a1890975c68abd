// SPDX-License-Identifier: MIT
// Makes Vexa's sample files with Vexa's own code: the scene is built in a real
// context through the node store (and, for the slot scenes, the preset commands
// a user would press), written with the node file writer, and read back into the
// context as a check. The channel file is generated from smooth periodic
// functions and checked with the channel parser.
//
// Usage: vexa_make_scenes KIND OUT
//   KIND: demo | slot1 | slot2 | slot3 | channels
// One scene per process: node ids are issued once per process, and the fixed
// roots and preset cameras must keep the ids 1 to 7 that a load matches.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "commands/command.h"
#include "core/console.h"
#include "core/data.h"
#include "core/node_store.h"
#include "io/channel.h"
#include "io/csv.h"
#include "io/file.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The channel file: 600 samples of which playback cycles through samples - 8
// (the last 8 are never played), so every curve has a period of 592 samples
// and the motion loops without a jump.
constexpr int kSamples = 600;
constexpr int kCycle = kSamples - 8;

// Channel numbers of the curves (file column = channel + 1). A node's channel x
// takes three channels in a row (translate x, y, z), channel y one (the scale)
// and channel z one (the colour shift).
enum : int32_t {
    kChCircle = 1,      // 1..3: a circle of radius 12 on the ground
    kChOrbit = 4,       // 4..6: longitude, latitude, height on a sphere
    kChSlide = 7,       // 7..9: up and down along a pin
    kChPulse = 10,      // scale breathing between 0.65 and 1.35
    kChSweep = 11,      // colour shift 0..255 once per cycle
    kChEight = 12,      // 12..14: a figure of eight on the ground
    kChRing = 15,       // 15..17: once around a torus ring
    kChPulse2 = 18,     // the pulse a quarter cycle later
    kChSweepFast = 19,  // colour shift four times per cycle
    kChWave = 20,       // 20..29: sines of 1 to 10 turns per cycle
};

const char* const kChannelHeader =
    "t,circle_x,circle_y,circle_z,orbit_lon,orbit_lat,orbit_height,slide_x,slide_y,slide_z,"
    "pulse,sweep,eight_x,eight_y,eight_z,ring_angle,ring_y,ring_z,pulse2,sweep_fast,"
    "wave1,wave2,wave3,wave4,wave5,wave6,wave7,wave8,wave9,wave10\n";

void channelRow(int i, double v[kNPchannelFileColumns]) {
    double u = (double)(i % kCycle) / kCycle;  // 0..1 over one cycle
    double a = 2.0 * kPi * u;
    v[0] = u;
    v[kChCircle] = 12.0 * cos(a);
    v[kChCircle + 1] = 12.0 * sin(a);
    v[kChCircle + 2] = 0.0;
    v[kChOrbit] = 360.0 * u;
    v[kChOrbit + 1] = 35.0 * sin(2.0 * a);
    v[kChOrbit + 2] = 60.0 + 40.0 * sin(3.0 * a);
    v[kChSlide] = 120.0 * sin(a);
    v[kChSlide + 1] = 0.0;
    v[kChSlide + 2] = 0.0;
    v[kChPulse] = 1.0 + 0.35 * sin(2.0 * a);
    v[kChSweep] = 127.5 + 127.5 * sin(a);
    v[kChEight] = 20.0 * sin(a);
    v[kChEight + 1] = 10.0 * sin(2.0 * a);
    v[kChEight + 2] = 2.0 + 2.0 * sin(a);
    v[kChRing] = 360.0 * u;
    v[kChRing + 1] = 0.0;
    v[kChRing + 2] = 0.0;
    v[kChPulse2] = 1.0 + 0.35 * cos(2.0 * a);
    v[kChSweepFast] = 127.5 + 127.5 * sin(4.0 * a);
    for (int k = 0; k < 10; k++) v[kChWave + k] = 10.0 * sin((k + 1) * a + 0.3 * k);
}

std::string channelText() {
    std::string text = kChannelHeader;
    char field[32];
    for (int i = 0; i < kSamples; i++) {
        double v[kNPchannelFileColumns];
        channelRow(i, v);
        for (int k = 0; k < kNPchannelFileColumns; k++) {
            snprintf(field, sizeof field, k ? ",%.6f" : "%.6f", v[k]);
            text += field;
        }
        text += '\n';
    }
    return text;
}

// ---- building scenes through the node store

NPnode* pin(NPnode* parent, NPdata* data) {
    NPnode* n = npNodeNew(parent, data, kNPnodePin);
    if (!n) {
        fprintf(stderr, "vexa_make_scenes: the node store refused a pin\n");
        exit(1);
    }
    return n;
}

void look(NPnode* n, int32_t geometry, int32_t topo, int32_t color_index) {
    n->geometry = geometry;
    n->topo = topo;
    n->color_index = color_index;
}

void at(NPnode* n, float x, float y, float z) { n->translate = {x, y, z}; }

void scaled(NPnode* n, float s) { n->scale = {s, s, s}; }

// Gives every pin its palette colour the way a user would: mark all, colour
// next, colour previous, unmark all (the colour pass of the presets).
void paletteColours(NPdata* data) {
    npCommand(kNPcmdSelectAll, data);
    npCommand(kNPcmdColorNext, data);
    npCommand(kNPcmdColorPrev, data);
    npCommand(kNPcmdSelectAll, data);
}

// Points a camera from `eye` at `target` (heading about z, tilt from straight
// down, as the camera update reads them).
void aim(NPnode* camera, NPfloatXYZ eye, NPfloatXYZ target) {
    double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    double flat = sqrt(dx * dx + dy * dy);
    camera->translate = eye;
    camera->rotate.x = (float)(atan2(flat, -dz) * 180.0 / kPi);
    camera->rotate.y = (float)(atan2(dx, dy) * 180.0 / kPi);
    camera->rotate.z = 0.0f;
    camera->proximity.x = 0.0f;  // not orbiting until the user picks a target
}

// Points the camera root at the pin roots from the front left, far enough back
// to take them all in.
void frameRoots(NPdata* data) {
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int32_t i = 3; i < data->root_count; i++) {
        const NPfloatXYZ& t = data->root_nodes[i]->translate;
        lo[0] = fminf(lo[0], t.x), hi[0] = fmaxf(hi[0], t.x);
        lo[1] = fminf(lo[1], t.y), hi[1] = fmaxf(hi[1], t.y);
    }
    if (data->root_count <= 3) return;
    const float cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const float extent = fmaxf(hi[0] - lo[0], hi[1] - lo[1]) / 2 + 8.0f;
    const float d = extent * 1.6f + 20.0f;
    aim(data->root_nodes[1], {cx - 0.45f * d, cy - 0.75f * d, 0.5f * d}, {cx, cy, 7.0f});
}

void selectLastRoot(NPdata* data) {
    data->root_index = data->pin_root_index = data->root_count - 1;
    data->selected_node = data->selected_pin = data->root_nodes[data->root_index];
}

// The demo: six towers, one of each way children stand on a parent, around a
// walker that follows a channel, on the textured ground with a textured wall.
void buildDemo(NPdata* data) {
    NPnode* grid = data->root_nodes[2];
    grid->texture_id = 1;  // terrain

    // A wall behind the towers, textured with the rings.
    NPnode* wall = npNodeNew(grid, data, kNPnodeGrid);
    if (!wall) exit(1);
    wall->texture_id = 3;
    wall->segments = {10, 2, 0};
    wall->rotate = {90.0f, 0.0f, 0.0f};
    at(wall, 0.0f, 75.0f, 30.0f);
    wall->color = {255, 180, 66, 120};

    // 1 cube: a child on each face, each carrying a small dodecahedron.
    NPnode* cube = pin(nullptr, data);
    look(cube, kNPgeoCube, kNPtopoCube, 12);
    at(cube, -32.0f, 28.0f, 0.0f);
    scaled(cube, 4.0f);
    const int32_t face_colors[6] = {2, 4, 1, 6, 7, 8};
    for (int f = 1; f <= 6; f++) {
        NPnode* c = pin(cube, data);
        look(c, f % 2 ? kNPgeoSphere : kNPgeoOcta, kNPtopoSphere, face_colors[f - 1]);
        c->facet = f;
        at(c, 0.0f, 0.0f, 90.0f);
        scaled(c, 0.6f);
        NPnode* g = pin(c, data);
        look(g, kNPgeoDodeca, kNPtopoDefault, 19);
        at(g, 0.0f, 90.0f, 0.0f);
        scaled(g, 0.8f);
    }

    // 2 sphere: a ring of cubes on the equator, a cone on the pole and a moon
    // that orbits on channel 4 once the channel file is loaded.
    NPnode* sphere = pin(nullptr, data);
    look(sphere, kNPgeoSphere, kNPtopoSphere, 3);
    at(sphere, -11.0f, 32.0f, 0.0f);
    scaled(sphere, 4.0f);
    for (int i = 0; i < 8; i++) {
        NPnode* c = pin(sphere, data);
        look(c, kNPgeoCube, kNPtopoCube, i % 2 ? 4 : 6);
        at(c, 45.0f * i, 0.0f, 0.0f);
        scaled(c, 0.6f);
    }
    NPnode* pole = pin(sphere, data);
    look(pole, kNPgeoCone, kNPtopoDefault, 2);
    at(pole, 0.0f, 90.0f, 0.0f);
    NPnode* moon = pin(sphere, data);
    look(moon, kNPgeoIcosa, kNPtopoDefault, 19);
    at(moon, 0.0f, 30.0f, 120.0f);
    scaled(moon, 1.2f);
    moon->channel = {kChOrbit, 0, kChSweep};

    // 3 torus: shapes threaded on the ring, one riding round it on channel 15.
    NPnode* torus = pin(nullptr, data);
    look(torus, kNPgeoTorus, kNPtopoTorus, 13);
    at(torus, 12.0f, 32.0f, 0.0f);
    scaled(torus, 3.5f);
    torus->ratio = 0.2f;
    torus->rotate = {70.0f, 0.0f, 0.0f};  // stood up, facing the camera
    const int32_t ring_geo[5] = {kNPgeoTetra, kNPgeoOcta, kNPgeoDodeca, kNPgeoIcosa, kNPgeoCube};
    for (int i = 0; i < 5; i++) {
        NPnode* c = pin(torus, data);
        look(c, ring_geo[i], kNPtopoPin, 5 + i);
        at(c, 72.0f * i, 0.0f, 0.0f);
    }
    NPnode* rider = pin(torus, data);
    look(rider, kNPgeoSphere, kNPtopoPin, 19);
    scaled(rider, 1.6f);
    rider->channel = {kChRing, 0, kChSweepFast};

    // 4 pin: a tall pin with shapes stacked along it, one sliding on channel 7.
    NPnode* tall = pin(nullptr, data);
    look(tall, kNPgeoPin, kNPtopoPin, 10);
    at(tall, 32.0f, 28.0f, 0.0f);
    scaled(tall, 3.0f);
    const int32_t stack_geo[4] = {kNPgeoTorus, kNPgeoOcta, kNPgeoCube, kNPgeoTeapot};
    for (int i = 0; i < 4; i++) {
        NPnode* c = pin(tall, data);
        look(c, stack_geo[i], kNPtopoDefault, 1 + i);
        at(c, -160.0f + 80.0f * i, 0.0f, 0.0f);
        scaled(c, i == 3 ? 0.4f : 0.6f);
    }
    NPnode* slider = pin(tall, data);
    look(slider, kNPgeoTorus, kNPtopoDefault, 19);
    slider->ratio = 0.3f;
    slider->channel = {kChSlide, 0, kChSweep};

    // 5 default: the classic stack of rings, two levels deep, one ring breathing
    // on channel 10 and turning.
    NPnode* stack = pin(nullptr, data);
    look(stack, kNPgeoPin, kNPtopoDefault, 0);
    at(stack, 21.0f, -12.0f, 0.0f);
    scaled(stack, 2.5f);
    const int32_t ring_colors[4] = {14, 1, 2, 12};
    for (int i = 0; i < 4; i++) {
        NPnode* c = pin(stack, data);
        c->color_index = ring_colors[i];
        at(c, -90.0f + 60.0f * i, 0.0f, 0.0f);
        for (int j = 0; j < 3; j++) {
            NPnode* g = pin(c, data);
            g->color_index = (ring_colors[i] + 3 + j) % 20;
            at(g, 120.0f * j, 0.0f, 0.0f);
        }
    }
    stack->children[1]->rotate_rate = {0.0f, 0.0f, 0.5f};
    stack->children[3]->channel = {0, kChPulse2, kChSweep};

    // 6 mixed: a teapot on a pin with a grid-topology tray of shapes.
    NPnode* tray = pin(nullptr, data);
    look(tray, kNPgeoIcosaWire, kNPtopoGrid, 16);
    at(tray, -21.0f, -12.0f, 0.0f);
    scaled(tray, 3.0f);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            NPnode* c = pin(tray, data);
            static const int32_t geos[3] = {kNPgeoTeapot, kNPgeoTetra, kNPgeoCone};
            look(c, geos[(i + j) % 3], kNPtopoPin, (i * 3 + j) % 20);
            at(c, 8.0f * (i - 1), 8.0f * (j - 1), -1.0f);
            scaled(c, 0.2f);
        }
    }

    // The walker in the middle: a small tower that walks a circle (channel 1).
    NPnode* walker = pin(nullptr, data);
    look(walker, kNPgeoPin, kNPtopoDefault, 9);
    scaled(walker, 1.2f);
    walker->channel = {kChCircle, 0, 0};
    NPnode* w1 = pin(walker, data);
    w1->color_index = 4;
    NPnode* w2 = pin(w1, data);
    w2->color_index = 19;
    w2->rotate_rate = {0.0f, 0.0f, 1.0f};

    paletteColours(data);
    aim(data->root_nodes[1], {-4.0f, -72.0f, 38.0f}, {0.0f, 24.0f, 3.0f});
    // The camera root is the one in use; look from there.
    data->selected_camera = data->root_nodes[1];
    selectLastRoot(data);
}

// Slot 1: the decorated tree, the starting point for editing one record.
void buildSlot1(NPdata* data) {
    npCommand(kNPcmdPreset1, data);
    frameRoots(data);
}

// Slot 2: the 6 x 6 array of sample trees, a whole table of records.
void buildSlot2(NPdata* data) {
    data->alt_down = 1;  // laid out around the origin
    npCommand(kNPcmdPreset2, data);
    data->alt_down = 0;
    paletteColours(data);
    frameRoots(data);
}

// Slot 3: five turning trees.
void buildSlot3(NPdata* data) {
    npCommand(kNPcmdPreset3, data);
    frameRoots(data);
}

bool writeFile(const char* path, const char* text, size_t length) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        perror(path);
        return false;
    }
    bool ok = fwrite(text, 1, length, f) == length;
    ok = (fclose(f) == 0) && ok;
    if (!ok) fprintf(stderr, "vexa_make_scenes: cannot write %s\n", path);
    return ok;
}

// Builds the scene, writes it and reads it back; returns the text or "" on failure.
std::string sceneText(NPdata* data, const std::string& kind) {
    if (kind == "demo") buildDemo(data);
    else if (kind == "slot1") buildSlot1(data);
    else if (kind == "slot2") buildSlot2(data);
    else if (kind == "slot3") buildSlot3(data);
    else {
        fprintf(stderr, "vexa_make_scenes: unknown kind %s\n", kind.c_str());
        return "";
    }

    // Pins below the fixed roots and grids below the grid root: the nodes a
    // load creates (the fixed roots and preset cameras are reused).
    int32_t created = data->node_count - 7;
    std::string text((size_t)(data->node_count + 2) * kNPcsvLineMax, '\0');
    int length = npCSVWriteSceneSized(data, text.data(), text.size());
    if (length <= 0) {
        fprintf(stderr, "vexa_make_scenes: the scene did not fit\n");
        return "";
    }
    text.resize((size_t)length);

    // Check: the text loads back with every line giving a node and no orphan.
    int32_t before = data->node_count;
    int32_t made = npCSVReadScene(data, text.data(), text.size());
    int32_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (made != lines - 1 || data->node_count - before != created || data->orphan_count != 0) {
        fprintf(stderr, "vexa_make_scenes: %s reads back as %d of %d lines, %d new nodes of %d\n",
                kind.c_str(), made, lines - 1, data->node_count - before, created);
        return "";
    }
    return text;
}

int makeScene(const std::string& kind, const char* out) {
    npAppInstallHooks();
    NPdata* data = npDataNew();
    if (!data) return 1;
    std::string text = sceneText(data, kind);
    npDataFree(data);
    return !text.empty() && writeFile(out, text.data(), text.size()) ? 0 : 1;
}

int makeChannels(const char* out) {
    std::string text = channelText();
    npAppInstallHooks();
    NPdata* data = npDataNew();
    if (!data) return 1;
    npChannelParse(text.data(), text.size(), data);
    // Sample 0 of the circle sits at (12, 0); a quarter cycle on, at (0, 12).
    const float* ch = data->channel_data;
    float x0 = ch[kChCircle * kNPchannelSampleMax];
    float y148 = ch[(kChCircle + 1) * kNPchannelSampleMax + kCycle / 4];
    bool ok = data->frame_limit == kCycle && fabsf(x0 - 12.0f) < 1e-4f && fabsf(y148 - 12.0f) < 1e-4f;
    if (!ok) fprintf(stderr, "vexa_make_scenes: the channel text parses wrong (cycle %d)\n", data->frame_limit);
    npDataFree(data);
    return ok && writeFile(out, text.data(), text.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vexa_make_scenes demo|slot1|slot2|slot3|channels OUT\n");
        return 2;
    }
    npConsoleMute(true);  // the store, commands and loader narrate every node
    std::string kind = argv[1];
    int status = kind == "channels" ? makeChannels(argv[2]) : makeScene(kind, argv[2]);
    npConsoleMute(false);
    return status;
}
