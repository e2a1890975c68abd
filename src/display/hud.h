// SPDX-License-Identifier: MIT
// The on-screen layer: text drawn over the finished frame in window pixels.
//   - messages: the last six console lines, newest at the bottom, each fading out
//     after six seconds, errors and warnings in yellow;
//   - the status line: selection, marked nodes, axes, blending, stereo output,
//     node count, frame rate and draw time;
//   - help (F1): the key and mouse tables, in two columns;
//   - the node under the pointer: after 0.3 s of rest, a box with its fields.
// F2 hides or shows all of it, the interface layer's panels included. It is an
// overlay of the interface layer (ui/ui.h), drawn in its frame with its font
// (UTF-8 text in every script the fonts have), under the panels: once per
// displayed frame into every back buffer at once (both eyes, no parallax),
// never in a pick frame. Text is laid out only when it changes.
#ifndef VEXA_DISPLAY_HUD_H
#define VEXA_DISPLAY_HUD_H

#include <cstddef>
#include <cstdint>

#include "core/data.h"

constexpr int32_t kNPhudMessageLines = 6;
constexpr int64_t kNPhudMessageHoldUs = 6000000;   // fully shown
constexpr int64_t kNPhudMessageFadeUs = 1000000;   // then fading out
constexpr int64_t kNPhudHoverRestUs = 300000;      // pointer at rest before a look
constexpr int64_t kNPhudHoverRepeatUs = 300000;    // at most one look per interval
constexpr int64_t kNPhudFiguresUs = 500000;        // frame figures refreshed this often
constexpr int32_t kNPhudFrameStamps = 32;

// A piece of laid-out text: drawn from (x, y), the bottom of its line, in
// window pixels from the bottom left.
struct NPhudRun {
    int16_t x, y;
    uint8_t font;                            // NPhudFont
    uint8_t color;                           // NPhudColor
    uint8_t line;                            // message slot (fading), else 0
    uint16_t start;                          // offset in the block's text, NUL-ended
};

// A backing box in window pixels.
struct NPhudBox {
    int16_t x, y, w, h;
    uint8_t line;                            // message slot (fading), else 0
};

// One laid-out block of text with its boxes; fixed sizes, filled on change.
template <int32_t kText, int32_t kRuns, int32_t kBoxes>
struct NPhudBlock {
    char text[kText];
    int32_t text_used;
    NPhudRun runs[kRuns];
    int32_t run_count;
    NPhudBox boxes[kBoxes];
    int32_t box_count;
};

enum NPhudFont : uint8_t { kNPhudFontText = 0, kNPhudFontHelp = 1, kNPhudFontCount };
enum NPhudColor : uint8_t {
    kNPhudWhite = 0, kNPhudWarning, kNPhudKey, kNPhudDim, kNPhudColorCount
};

// The help panel as it was last drawn, copied from the frame into a texture of
// the context it was drawn in: while nothing on it changes, a frame draws that
// one image instead of its few thousand characters (a software renderer spends
// milliseconds on those). One for each context the panel was drawn in (the
// window and the full screen keep theirs).
struct NPhudPanelCopy {
    const void* context;                     // npPlatformCurrentGLContext; NULL: a free slot
    uint32_t texture;                        // 0 when none was made
    int32_t tex_w, tex_h;                    // the texture's size
    int32_t x, y, w, h;                      // the panel in window pixels (y up), as copied
    uint8_t ready;                           // it holds the panel as laid out now
};
constexpr int32_t kNPhudPanelCopies = 4;

// The layer's state: a plain record, allocated zero-filled and freed with free()
// (the context frees it with everything else).
struct NPhud {
    uint8_t visible;                         // F2 [1]
    uint8_t help;                            // F1 [0]
    int32_t help_page;
    int32_t help_pages;

    // The pointer, from GLUT's passive motion (window pixels, y down).
    uint8_t pointer_in;
    int32_t pointer_x, pointer_y;
    int64_t pointer_moved_us;
    int64_t hover_look_us;                   // time of the last look under the pointer
    int32_t hover_id;                        // node found there, 0 for none
    int32_t hover_x, hover_y;                // where that look was made

    // Frame clock.
    int64_t frame_begin_us;
    int64_t frame_stamps[kNPhudFrameStamps]; // ends of the last frames
    int32_t frame_stamp_count;
    int64_t draw_us_sum;                     // draw times since the last figures
    int32_t draw_us_frames;
    int64_t figures_us;                      // when fps and draw_ms were last set
    float fps;
    float draw_ms;
    uint8_t stereo_path;                     // the frame came from the stereo path

    // What the laid-out blocks were made from, to tell when they change.
    int32_t layout_width, layout_height;
    char status_source[512];
    uint64_t message_last;                   // console line count at the last lay-out
    char hover_source[2048];
    uint8_t hover_dirty;                     // hover_source changed since its lay-out
    uint8_t help_dirty;                      // help opened or paged since its lay-out
    int32_t help_status_h;                   // the status box's height at that lay-out
    int32_t marked;                          // marked nodes at the last count
    uint64_t marked_lines;                   // console line count at that count
    int64_t marked_us;                       // and its time

    uint8_t help_font;                       // NPhudFont the help was laid out in
    int64_t draw_now_us;                     // the time of the frame being drawn
    int32_t draw_height;                     // and its height in pixels

    NPhudBlock<1024, 32, 1> status;
    NPhudBlock<kNPhudMessageLines * 164, kNPhudMessageLines, kNPhudMessageLines> messages;
    int64_t message_time_us[kNPhudMessageLines];  // per slot, for the fade
    NPhudBlock<2048, 48, 1> hover;
    NPhudBlock<12288, 640, 1> help_block;
    NPhudPanelCopy help_copies[kNPhudPanelCopies];
};

// Start-up: the layer's state in data->display.hud (shown, help closed), the F1 and
// F2 handlers, and its overlay in the interface layer (made here when the
// program has not made it yet). Returns false when the memory cannot be had
// (no layer then).
bool npHudInit(NPdata* data);

// Frame hooks of the display paths. Begin: at the start of a displayed frame,
// before the scene (takes the look under the pointer when it is due). End: after
// the scene, before the swap; draws the layer into every back buffer.
void npHudFrameBegin(NPdata* data, bool stereo_path);
void npHudFrameEnd(NPdata* data);

// The pointer without a button held, and the pointer leaving or entering the
// window, as GLUT reports them (the program's callbacks hand them on).
void npHudPassiveMotion(int x, int y);
void npHudEntry(int state);

// F1 (help on, next page when there is one, off) and F2 (layer on or off).
void npHudToggleHelp(NPdata* data);
void npHudToggleLayer(NPdata* data);

// ---- parts, public for tests and the benchmark (`now_us`: npPlatformNowUs)

// The status items, one per line: selection, marked, axes, blending, stereo
// output, node count, frame figures (fps 0: not measured yet). Returns the
// length written.
size_t npHudStatusText(NPdata* data, const char* output, int32_t marked, float fps,
                       float draw_ms, char* out, size_t size);
// Nodes marked (selected set) in the whole store.
int32_t npHudMarkedCount(const NPdata* data);
// The lines of the box about a node (and its source record's lines when the
// record hook gives any). Returns the length written.
size_t npHudHoverText(NPdata* data, const NPnode* node, char* out, size_t size);
// The stereo output the frame is drawn with: "quad-buffer", "anaglyph", "mono".
const char* npHudOutputName(NPdata* data);
// Records the pointer at rest-or-moving, as the passive motion callback does.
void npHudPointer(NPdata* data, int x, int y, int64_t now_us);
// The look under the pointer when it is due; returns whether one was made.
bool npHudHoverUpdate(NPdata* data, int64_t now_us);
// Makes the font texture in the current GL context when it is missing, before
// a frame's scene (npHudFrameBegin does it).
void npHudPrepareGL(NPdata* data);
// Lays out what changed and draws the layer now, with the interface layer's
// frame (its panels too), over whatever is in the current draw buffers.
void npHudDraw(NPdata* data, int64_t now_us);
// The help panel's copy in the current GL context, NULL when it has none.
const NPhudPanelCopy* npHudHelpCopy(const NPhud* hud);
// The font a block is drawn in (NPhudFont), NULL without the interface layer.
struct ImFont* npHudFont(const NPdata* data, uint8_t font);

#endif
