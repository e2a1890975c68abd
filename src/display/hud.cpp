// SPDX-License-Identifier: MIT
// The on-screen layer (see hud.h): status line, messages, help, and the box about
// the node under the pointer, an overlay of the interface layer drawn with its
// font over the finished frame.
// DEPENDENCIES: the interface layer (its frame and font), freeglut (pointer
// callbacks), the console's recent lines, the key and mouse tables, the extra
// keys, the pick frame (the look under the pointer, the same as a click's) and
// the stereo path's output mode.
#include "display/hud.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/node_view.h"
#include "core/console.h"
#include "core/node_store.h"
#include "display/pick_frame.h"
#include "display/stereo.h"
#include "display/window.h"
#include "input/app_keys.h"
#include "input/help_tables.h"
#include "platform/platform.h"
#include "sdk/ox_stereo_gl.h"
#include "ui/ui.h"

//------------------------------------------------------------------------------
// Fonts, colours and sizes
//------------------------------------------------------------------------------

// The help's font by window size: a small window's help takes the smaller,
// condensed face so that its two columns fit.
static uint8_t helpFontFor(int width, int height) {
    return width < 1000 || height < 900 ? kNPhudFontHelp : kNPhudFontText;
}

ImFont* npHudFont(const NPdata* data, uint8_t font) {
    const NPui* ui = data ? data->ui : nullptr;
    if (!ui || !ui->font) return nullptr;
    return font == kNPhudFontHelp && ui->font_small ? ui->font_small : ui->font;
}

// A line's height: the font's size and a quarter more, in whole pixels.
static int lineHeight(const ImFont* font) { return int(font->FontSize * 1.25f + 0.99f); }

// White and yellow read through both glasses of an anaglyph pair.
static const ImU32 kColors[kNPhudColorCount] = {
    IM_COL32(245, 245, 245, 255),  // white
    IM_COL32(255, 204, 51, 255),   // warning
    IM_COL32(255, 235, 128, 255),  // key labels and titles
    IM_COL32(184, 184, 184, 255),  // dim
};
static constexpr float kBoxAlpha = 0.62f;
// Help covers most of the window and is read for a while: an opaque panel.
static const ImU32 kHelpPanel = IM_COL32(18, 18, 23, 255);
static constexpr int kPad = 4;               // text inside a box
static constexpr int kMargin = 6;            // boxes from the window's edge

//------------------------------------------------------------------------------
// Text helpers
//------------------------------------------------------------------------------

// Appends formatted text; stops at the end of the buffer.
static size_t appendf(char* out, size_t size, size_t used, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
static size_t appendf(char* out, size_t size, size_t used, const char* fmt, ...) {
    if (used >= size) return used;
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(out + used, size - used, fmt, args);
    va_end(args);
    if (n < 0) return used;
    return used + static_cast<size_t>(n) < size ? used + static_cast<size_t>(n) : size - 1;
}

static int textWidth(const ImFont* font, const char* text, size_t length) {
    return int(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text, text + length).x + 0.99f);
}
static int textWidth(const ImFont* font, const char* text) { return textWidth(font, text, strlen(text)); }

// One UTF-8 character at `p` (at most `left` bytes): its length, and its code
// point in *c. A broken sequence counts as one byte of U+FFFD.
static size_t utf8Char(const char* p, size_t left, unsigned int* c) {
    const int n = ImTextCharFromUtf8(c, p, p + left);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

template <int32_t T, int32_t R, int32_t B>
static void blockClear(NPhudBlock<T, R, B>& block) {
    block.text_used = 0;
    block.run_count = 0;
    block.box_count = 0;
}

// Copies `length` bytes of text into the block as one NUL-ended string and
// returns its offset, or -1 when the block is full.
template <int32_t T, int32_t R, int32_t B>
static int32_t blockText(NPhudBlock<T, R, B>& block, const char* text, size_t length) {
    if (block.text_used + static_cast<int32_t>(length) + 1 > T) return -1;
    const int32_t start = block.text_used;
    memcpy(block.text + start, text, length);
    block.text[start + length] = '\0';
    block.text_used += static_cast<int32_t>(length) + 1;
    return start;
}

template <int32_t T, int32_t R, int32_t B>
static void blockRun(NPhudBlock<T, R, B>& block, int x, int y, uint8_t font, uint8_t color,
                     const char* text, size_t length, uint8_t line = 0) {
    if (block.run_count >= R) return;
    const int32_t start = blockText(block, text, length);
    if (start < 0) return;
    block.runs[block.run_count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y), font,
                                     color, line, static_cast<uint16_t>(start)};
}

template <int32_t T, int32_t R, int32_t B>
static void blockBox(NPhudBlock<T, R, B>& block, int x, int y, int w, int h, uint8_t line = 0) {
    if (block.box_count >= B) return;
    block.boxes[block.box_count++] = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                      static_cast<int16_t>(w), static_cast<int16_t>(h), line};
}

// Length of the longest start of `text` (at most `length` bytes) that fits
// `width` pixels, broken after a blank where one exists, never inside a
// character; 0 only for empty text.
static size_t wrapLength(const ImFont* font, const char* text, size_t length, int width) {
    float w = 0.0f;
    size_t last_blank = 0;
    for (size_t i = 0; i < length;) {
        unsigned int c = 0;
        const size_t n = utf8Char(text + i, length - i, &c);
        w += font->GetCharAdvance(static_cast<ImWchar>(c < 0x10000 ? c : 0xFFFD));
        if (w > width) {
            if (last_blank > 0) return last_blank;
            return i > 0 ? i : n;
        }
        i += n;
        if (c == ' ') last_blank = i;
    }
    return length;
}

//------------------------------------------------------------------------------
// Texts
//------------------------------------------------------------------------------

static const char* typeWord(int32_t type) {
    switch (type) {
    case kNPnodeWorld: return "world";
    case kNPnodeCamera: return "camera";
    case kNPnodeType2: return "type-2 node";
    case kNPnodeType3: return "type-3 node";
    case kNPnodeType4: return "type-4 node";
    case kNPnodePin: return "pin";
    case kNPnodeGrid: return "grid";
    default: return "node";
    }
}

static const char* blendName(int32_t mode) {
    switch (mode) {
    case 0: return "OFF";
    case 2: return "Additive";
    case 3: return "Dark";
    default: return "Subtractive";
    }
}

int32_t npHudMarkedCount(const NPdata* data) {
    if (!data->node_by_id) return 0;
    int32_t marked = 0;
    const int32_t next = npNodeNextId(data);
    const int32_t end = next < kNPnodeMax ? next : kNPnodeMax;
    for (int32_t id = 1; id < end; id++) {
        const NPnode* node = data->node_by_id[id];
        if (node && node->selected) marked++;
    }
    return marked;
}

size_t npHudStatusText(NPdata* data, const char* output, int32_t marked, float fps,
                       float draw_ms, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    size_t n = 0;
    const NPnode* node = data->selected_node;
    if (!node) {
        n = appendf(out, size, n, "nothing selected\n");
    } else if (node->type == kNPnodeCamera) {
        n = appendf(out, size, n, "camera %d\n", node->id);
    } else {
        n = appendf(out, size, n, "%s %d", typeWord(node->type), node->id);
        if (node->record_id != 0) n = appendf(out, size, n, "  record %d", node->record_id);
        n = appendf(out, size, n, "  level %d\n", node->branch_level);
    }
    n = appendf(out, size, n, "marked %d\n", marked);
    if (data->axis_x || data->axis_y || data->axis_z)
        n = appendf(out, size, n, "axes %s%s%s\n", data->axis_x ? "X" : "", data->axis_y ? "Y" : "",
                    data->axis_z ? "Z" : "");
    else
        n = appendf(out, size, n, "axes none\n");
    n = appendf(out, size, n, "blend %s\n", blendName(data->alpha_mode));
    n = appendf(out, size, n, "stereo %s\n", output);
    n = appendf(out, size, n, "%d nodes\n", data->node_count);
    if (fps > 0.0f) n = appendf(out, size, n, "%.0f fps, draw %.1f ms", fps, draw_ms);
    else n = appendf(out, size, n, "-- fps");
    // Playback takes one step per shown frame, so its speed follows the frame
    // rate of the path and output: the line says what it really is.
    if (data->frame_limit > 1) {
        const float rate = data->frame.playback_steps_per_s;
        n = appendf(out, size, n, "\nplaying %d steps: ", data->frame_limit);
        if (rate > 0.0f)
            n = appendf(out, size, n, "%.0f steps/s, %.1f s a loop", rate, data->frame_limit / rate);
        else
            n = appendf(out, size, n, "-- steps/s");
    }
    return n;
}

size_t npHudHoverText(NPdata* data, const NPnode* node, char* out, size_t size) {
    if (size == 0) return 0;
    out[0] = '\0';
    if (!node) return 0;
    size_t n = appendf(out, size, 0, "%s %d", typeWord(node->type), node->id);
    if (node->record_id != 0) n = appendf(out, size, n, "   record %d", node->record_id);
    n = appendf(out, size, n, "   level %d\n", node->branch_level);
    n = appendf(out, size, n, "geometry %d %s   topology %d %s\n", node->geometry,
                npGeometryName(node->geometry), node->topo, npTopologyName(node->topo));
    n = appendf(out, size, n, "colour %d: %d, %d, %d, alpha %d\n", node->color_index,
                node->color.r, node->color.g, node->color.b, node->color.a);
    n = appendf(out, size, n, "position %.2f, %.2f, %.2f\n", node->translate.x,
                node->translate.y, node->translate.z);
    n = appendf(out, size, n, "scale %.2f, %.2f, %.2f\n", node->scale.x, node->scale.y,
                node->scale.z);
    n = appendf(out, size, n, "channels %d, %d, %d", node->channel.x, node->channel.y,
                node->channel.z);
    if (node->hide) n = appendf(out, size, n, "   hidden");
    if (node->freeze) n = appendf(out, size, n, "   frozen");
    if (data->hooks.record_fields && node->record_id != 0) {
        if (const char* fields = data->hooks.record_fields(data, node->table_id, node->record_id)) {
            if (*fields) n = appendf(out, size, n, "\n%s", fields);
        }
    }
    // No empty last line from a record text that ends in a line break.
    while (n > 0 && out[n - 1] == '\n') out[--n] = '\0';
    return n;
}

const char* npHudOutputName(NPdata* data) {
    if (data->display.hud && data->display.hud->stereo_path) {
        NPstereoHolder* holder = npStereoHolderGet();
        NPstereoState* state = holder ? holder->stereo_state : nullptr;
        orrex::stereo::EyeBuffer* buffer =
            state && state->window ? state->window->getEyeBuffer() : nullptr;
        if (buffer) {
            switch (buffer->getOutputMode()) {
            case orrex::stereo::OutputMode::QuadBuffer: return "quad-buffer";
            case orrex::stereo::OutputMode::Anaglyph: return "anaglyph";
            case orrex::stereo::OutputMode::Mono: return "mono";
            }
        }
        return "mono";
    }
    return data->stereo && data->display.gl_stereo_buffers ? "quad-buffer" : "mono";
}

//------------------------------------------------------------------------------
// Lay-out (window pixels, y up, as GL counts them)
//------------------------------------------------------------------------------

// The status items flow left to right over as many lines as they need, in one
// box along the bottom edge.
static void layoutStatus(NPhud* hud, const ImFont* font, int width) {
    auto& block = hud->status;
    blockClear(block);
    const int lh = lineHeight(font);
    const int gap = 3 * int(font->GetCharAdvance(' ')) + 8;

    struct Item { const char* text; size_t length; int x, line; };
    Item items[16];
    int count = 0, lines = 1, x = kMargin + kPad;
    const char* text = hud->status_source;
    for (const char* p = text; *p && count < 16;) {
        const char* end = strchr(p, '\n');
        const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        const int w = textWidth(font, p, length);
        if (x > kMargin + kPad && x + w > width - kMargin - kPad) {
            lines++;
            x = kMargin + kPad;
        }
        items[count++] = {p, length, x, lines - 1};
        x += w + gap;
        p = end ? end + 1 : p + length;
    }
    const int h = lines * lh + 2 * kPad;
    blockBox(block, 0, 0, width, h);
    for (int i = 0; i < count; i++) {
        const int y = h - kPad - (items[i].line + 1) * lh;
        blockRun(block, items[i].x, y, kNPhudFontText, kNPhudWhite, items[i].text, items[i].length);
    }
}

static int statusHeight(const NPhud* hud) {
    return hud->status.box_count > 0 ? hud->status.boxes[0].h : 0;
}

// The last lines of the console above the status box, newest at the bottom,
// each in a box of its own width; slot 0 is the newest.
static void layoutMessages(NPhud* hud, const ImFont* font, int width) {
    auto& block = hud->messages;
    blockClear(block);
    const int lh = lineHeight(font);
    const int bottom = statusHeight(hud) + kMargin;
    const uint64_t count = npConsoleLineCount();
    const int max_w = width - 2 * kMargin - 2 * kPad;
    for (int slot = 0; slot < kNPhudMessageLines; slot++) {
        hud->message_time_us[slot] = 0;
        if (static_cast<uint64_t>(slot) >= count) continue;
        const NPconsoleLine* line = npConsoleLineAt(count - 1 - static_cast<uint64_t>(slot));
        if (!line) continue;
        char text[kNPconsoleLineMax + 4];
        size_t length = static_cast<size_t>(line->length);
        if (length > kNPconsoleLineMax) length = kNPconsoleLineMax;
        memcpy(text, line->text, length);
        text[length] = '\0';
        // Control characters would draw as boxes: a blank for each.
        for (size_t i = 0; i < length; i++)
            if (static_cast<unsigned char>(text[i]) < 0x20) text[i] = ' ';
        if (textWidth(font, text, length) > max_w) {
            // Too long for the window: its beginning and an ellipsis.
            length = wrapLength(font, text, length, max_w - textWidth(font, "..."));
            memcpy(text + length, "...", 4);
            length += 3;
        }
        hud->message_time_us[slot] = line->time_us;
        const int y = bottom + slot * (lh + 4);
        blockBox(block, kMargin, y, textWidth(font, text, length) + 2 * kPad, lh + 2,
                 static_cast<uint8_t>(slot));
        blockRun(block, kMargin + kPad, y + 1, kNPhudFontText,
                 line->warning ? kNPhudWarning : kNPhudWhite, text, length,
                 static_cast<uint8_t>(slot));
    }
}

// The box about the node under the pointer: below and to the right of the
// pointer, moved to stay inside the window and above the status box.
static void layoutHover(NPhud* hud, const ImFont* font, int width, int height) {
    auto& block = hud->hover;
    blockClear(block);
    if (!hud->hover_id || !hud->hover_source[0]) return;
    const int lh = lineHeight(font);
    // Lines: widths first, for the box.
    const char* starts[48];
    size_t lengths[48];
    int lines = 0, w = 0;
    const char* text = hud->hover_source;
    for (const char* p = text; *p && lines < 48;) {
        const char* end = strchr(p, '\n');
        const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        const int lw = textWidth(font, p, length);
        if (lw > w) w = lw;
        starts[lines] = p;
        lengths[lines++] = length;
        p = end ? end + 1 : p + length;
    }
    const int box_w = w + 2 * kPad, box_h = lines * lh + 2 * kPad;
    const int px = hud->hover_x, py = height - 1 - hud->hover_y;  // pointer, y up
    int x = px + 16, top = py - 12;
    if (x + box_w > width - kMargin) x = px - 12 - box_w;
    if (x < kMargin) x = kMargin;
    const int floor = statusHeight(hud) + kMargin;
    if (top - box_h < floor) top = floor + box_h;
    if (top > height - kMargin) top = height - kMargin;
    blockBox(block, x, top - box_h, box_w, box_h);
    for (int i = 0; i < lines; i++)
        blockRun(block, x + kPad, top - kPad - (i + 1) * lh, kNPhudFontText,
                 i == 0 ? kNPhudKey : kNPhudWhite, starts[i], lengths[i]);
}

// One line of the help before it is placed: a label in the label column (or
// none) and the text beside it.
struct HelpLine {
    const char* label;                       // NULL: none
    const char* text;
    uint8_t color;                           // of the text
    uint8_t heading;                         // keep with the next line; 2: a blank before
    int16_t indent;                          // text indent in pixels beyond the label column
    uint8_t spans;                           // the text starts at the label column
    uint8_t entry_lines;                     // on an entry's first line: its lines
};

struct HelpLines {
    HelpLine line[512];
    int count;
    char text[24576];
    size_t used;
};

static const char* helpStore(HelpLines& lines, const char* text, size_t length) {
    if (lines.used + length + 1 > sizeof lines.text) return "";
    char* out = lines.text + lines.used;
    memcpy(out, text, length);
    out[length] = '\0';
    lines.used += length + 1;
    return out;
}

static void helpAdd(HelpLines& lines, const HelpLine& line) {
    if (lines.count < 512) lines.line[lines.count++] = line;
}

// Adds `text` wrapped to `width`, the first line with the label.
static void helpWrapped(HelpLines& lines, const ImFont* font, const char* label, const char* text,
                        int width, uint8_t color, int16_t indent, uint8_t spans) {
    size_t left = strlen(text);
    const char* p = text;
    bool first = true;
    const int first_index = lines.count;
    do {
        const size_t take = wrapLength(font, p, left, width - indent);
        size_t shown = take;
        while (shown > 0 && p[shown - 1] == ' ') shown--;
        helpAdd(lines, {first ? label : nullptr, helpStore(lines, p, shown), color, 0,
                        static_cast<int16_t>(first ? indent : indent + 8), spans, 0});
        p += take;
        left -= take;
        first = false;
    } while (left > 0);
    if (first_index < lines.count)
        lines.line[first_index].entry_lines = static_cast<uint8_t>(lines.count - first_index);
}

// Where the help stands: its font, the panel's edges and its two columns.
struct HelpFrame {
    const ImFont* font;
    int lh;                                  // line height
    int x0, x1, top, bottom;                 // the panel, y up
    int column_w;
    int label_w;                             // the key labels' column within a column
};
constexpr int kHelpGutter = 16;              // between the two columns

// The panel's place in a window of `width` x `height`: a column each side of
// the gutter, no wider than a comfortable line (on a wide screen the panel
// stands in the middle). False when the window has no room for it.
static bool helpFrame(NPdata* data, NPhud* hud, int width, int height, HelpFrame* f) {
    hud->help_font = helpFontFor(width, height);
    f->font = npHudFont(data, hud->help_font);
    if (!f->font) return false;
    f->lh = lineHeight(f->font);
    f->x0 = kMargin;
    f->x1 = width - kMargin;
    f->top = height - kMargin;
    f->bottom = statusHeight(hud) + kMargin;
    if (f->x1 - f->x0 < 100 || f->top - f->bottom < 4 * f->lh) return false;
    f->column_w = (f->x1 - f->x0 - 2 * kPad - kHelpGutter) / 2;
    const int column_max = int(90 * f->font->GetCharAdvance('n'));
    if (f->column_w > column_max) {
        f->column_w = column_max;
        const int panel_w = 2 * f->column_w + kHelpGutter + 2 * kPad;
        f->x0 = (width - panel_w) / 2;
        f->x1 = f->x0 + panel_w;
    }
    return true;
}

// The rows of the binding table, each key named by what its place gives on
// the user's layout; returns how many.
static int32_t helpKeyRows(NPdata* data, NPkeyTableRow keys[kNPkeyMax]) {
    const int32_t key_count = npKeyTableRows(data, keys);
    for (int32_t i = 0; i < key_count; i++) {
        char label[sizeof keys[i].label];
        npKeyTableLayoutLabel(keys[i], label, sizeof label);
        memcpy(keys[i].label, label, sizeof label);
    }
    return key_count;
}

// The label column: as wide as the widest key label of either key table, and
// two spaces more.
static int helpLabelWidth(const ImFont* font, const NPkeyTableRow* keys, int32_t key_count,
                          const NPappKeyRow* extra, int32_t extra_count) {
    int label_w = 0;
    for (int32_t i = 0; i < key_count; i++) label_w = std::max(label_w, textWidth(font, keys[i].label));
    for (int32_t i = 0; i < extra_count; i++) label_w = std::max(label_w, textWidth(font, extra[i].label));
    return label_w + 2 * int(font->GetCharAdvance(' ')) + 4;
}

// Every line of the help in reading order, wrapped to the columns: the keys,
// the keys beyond the table, the mouse and the closing notes.
static void helpLinesCollect(HelpLines& lines, const HelpFrame& f, const NPkeyTableRow* keys,
                             int32_t key_count, const NPappKeyRow* extra, int32_t extra_count) {
    const int text_w = f.column_w - f.label_w;
    helpAdd(lines, {nullptr, "Keys", kNPhudKey, 1, 0, 1, 1});
    for (int32_t i = 0; i < key_count; i++)
        helpWrapped(lines, f.font, helpStore(lines, keys[i].label, strlen(keys[i].label)),
                    keys[i].what ? keys[i].what : "?", text_w, kNPhudWhite, 0, 0);
    helpAdd(lines, {nullptr, "More keys", kNPhudKey, 2, 0, 1, 1});
    for (int32_t i = 0; i < extra_count; i++)
        helpWrapped(lines, f.font, extra[i].label, extra[i].what, text_w, kNPhudWhite, 0, 0);
    helpAdd(lines, {nullptr, "Mouse", kNPhudKey, 2, 0, 1, 1});
    int32_t mouse_count = 0;
    const NPmouseTableRow* mouse = npMouseTableRows(&mouse_count);
    char buffer[512];
    for (int32_t i = 0; i < mouse_count; i++) {
        helpAdd(lines, {nullptr, mouse[i].action, kNPhudKey, 1, 0, 1, 1});
        snprintf(buffer, sizeof buffer, "on a node: %s", mouse[i].over_node);
        helpWrapped(lines, f.font, nullptr, buffer, f.column_w, kNPhudWhite, 8, 1);
        snprintf(buffer, sizeof buffer, "on empty space: %s", mouse[i].over_empty);
        helpWrapped(lines, f.font, nullptr, buffer, f.column_w, kNPhudWhite, 8, 1);
    }
    helpWrapped(lines, f.font, nullptr, kNPmouseTableNote, f.column_w, kNPhudDim, 0, 1);
    helpWrapped(lines, f.font, nullptr,
                "Rest the pointer on a glyph to see its fields. F2 hides all of this layer.",
                f.column_w, kNPhudDim, 0, 1);
}

// Height of the title above the columns.
static int helpTitleHeight(const HelpFrame& f) { return f.lh + 6; }

// Places the lines down the first column of `rows` rows, then the second, then
// the next page. A heading never ends a column, and no column starts with a
// blank. Returns the number of pages; with `block`, lays out the lines of page
// `shown` into it and sets *rows_used to the longest column's rows.
template <int32_t T, int32_t R, int32_t B>
static int helpPlace(const HelpLines& lines, const HelpFrame& f, int rows, uint8_t font,
                     NPhudBlock<T, R, B>* block, int shown, int* rows_used) {
    int page = 0, column = 0, row = 0;
    for (int i = 0; i < lines.count; i++) {
        const HelpLine& line = lines.line[i];
        if (line.heading == 2 && row > 0) row++;  // a section starts after a blank
        // A wrapped entry stays in one column; a heading stays with what follows.
        const int keep = line.heading ? 2 : (line.entry_lines > 1 ? line.entry_lines : 1);
        if (row >= rows || (row > 0 && row + keep > rows)) {
            row = 0;
            if (++column == 2) {
                column = 0;
                page++;
            }
        }
        if (block && page == shown) {
            const int cx = f.x0 + kPad + column * (f.column_w + kHelpGutter);
            const int y = f.top - kPad - helpTitleHeight(f) - (row + 1) * f.lh;
            if (line.label) blockRun(*block, cx, y, font, kNPhudKey, line.label, strlen(line.label));
            const int tx = cx + (line.spans ? 0 : f.label_w) + line.indent;
            blockRun(*block, tx, y, font, line.color, line.text, strlen(line.text));
            if (row + 1 > *rows_used) *rows_used = row + 1;
        }
        row++;
    }
    return page + 1;
}

// Counts the pages, keeps the page shown among them, and lays it out: when
// all fits on one page, in the shortest columns that still hold it, so both
// are used. Returns the rows of the longest column shown.
static int helpPages(NPhud* hud, const HelpLines& lines, const HelpFrame& f) {
    using Block = decltype(hud->help_block);
    const int max_rows = (f.top - f.bottom - 2 * kPad - helpTitleHeight(f)) / f.lh;
    hud->help_pages = helpPlace<>(lines, f, max_rows, hud->help_font, static_cast<Block*>(nullptr), 0, nullptr);
    if (hud->help_page >= hud->help_pages) hud->help_page = hud->help_pages - 1;
    int rows = max_rows;
    if (hud->help_pages == 1)
        while (rows > 4 && helpPlace(lines, f, rows - 1, hud->help_font, static_cast<Block*>(nullptr), 0, nullptr) == 1)
            rows--;
    int rows_used = 0;
    helpPlace(lines, f, rows, hud->help_font, &hud->help_block, hud->help_page, &rows_used);
    return rows_used;
}

// The title (what this is and what F1 does next) and the panel's box, which
// ends below the longest column.
static void helpTitleAndBox(NPhud* hud, const HelpFrame& f, int rows_used) {
    auto& block = hud->help_block;
    const int lh = f.lh;
    const int needed = f.top - 2 * kPad - helpTitleHeight(f) - rows_used * lh - lh / 2;
    const int bottom = std::max(f.bottom, needed);
    const int ty = f.top - kPad - lh - 2;
    blockRun(block, f.x0 + kPad, ty, hud->help_font, kNPhudKey, "Vexa keys and mouse", 19);
    char hint[64];
    const int hn = hud->help_pages > 1
        ? snprintf(hint, sizeof hint, "page %d of %d   F1: %s", hud->help_page + 1,
                   hud->help_pages, hud->help_page + 1 < hud->help_pages ? "next page" : "close")
        : snprintf(hint, sizeof hint, "F1: close");
    blockRun(block, f.x1 - kPad - textWidth(f.font, hint), ty, hud->help_font, kNPhudDim, hint,
             static_cast<size_t>(hn));
    blockBox(block, f.x0, bottom, f.x1 - f.x0, f.top - bottom);
}

static void layoutHelp(NPdata* data, NPhud* hud, int width, int height) {
    blockClear(hud->help_block);
    HelpFrame frame;
    if (!helpFrame(data, hud, width, height, &frame)) return;
    NPkeyTableRow keys[kNPkeyMax];
    const int32_t key_count = helpKeyRows(data, keys);
    int32_t extra_count = 0;
    const NPappKeyRow* extra = npAppKeyRows(&extra_count);
    frame.label_w = helpLabelWidth(frame.font, keys, key_count, extra, extra_count);
    // The lines, on the heap once per lay-out: too large for the stack of a callback.
    HelpLines* lines = static_cast<HelpLines*>(calloc(1, sizeof(HelpLines)));
    if (!lines) return;
    helpLinesCollect(*lines, frame, keys, key_count, extra, extra_count);
    const int rows_used = helpPages(hud, *lines, frame);
    free(lines);
    helpTitleAndBox(hud, frame, rows_used);
}

//------------------------------------------------------------------------------
// Drawing (into the interface layer's frame, under its panels)
//------------------------------------------------------------------------------

static float fadeAlpha(int64_t now_us, int64_t time_us) {
    if (time_us == 0) return 0.0f;
    const int64_t age = now_us - time_us;
    if (age < kNPhudMessageHoldUs) return 1.0f;
    if (age >= kNPhudMessageHoldUs + kNPhudMessageFadeUs) return 0.0f;
    return 1.0f - static_cast<float>(age - kNPhudMessageHoldUs) / kNPhudMessageFadeUs;
}

static ImU32 withAlpha(ImU32 color, float alpha) {
    const unsigned a = unsigned(((color >> IM_COL32_A_SHIFT) & 0xFF) * alpha + 0.5f);
    return (color & ~IM_COL32_A_MASK) | (ImU32(a) << IM_COL32_A_SHIFT);
}

// A block's boxes and text on the draw list: GL's y up turned ImGui's y down.
template <int32_t T, int32_t R, int32_t B>
static void drawBlock(NPdata* data, ImDrawList* list, const NPhudBlock<T, R, B>& block, int height,
                      const float* alpha, ImU32 box_color) {
    for (int32_t i = 0; i < block.box_count; i++) {
        const NPhudBox& b = block.boxes[i];
        const float a = alpha ? alpha[b.line] : 1.0f;
        if (a <= 0.0f) continue;
        const ImU32 color = box_color ? box_color : IM_COL32(0, 0, 0, int(255 * kBoxAlpha * a + 0.5f));
        list->AddRectFilled(ImVec2(float(b.x), float(height - b.y - b.h)),
                            ImVec2(float(b.x + b.w), float(height - b.y)), color);
    }
    for (int32_t i = 0; i < block.run_count; i++) {
        const NPhudRun& run = block.runs[i];
        const float a = alpha ? alpha[run.line] : 1.0f;
        if (a <= 0.0f) continue;
        ImFont* font = npHudFont(data, run.font);
        if (!font) return;
        const int lh = lineHeight(font);
        const float top = float(height - run.y - lh) + float(int((lh - font->FontSize) / 2.0f));
        const char* text = block.text + run.start;
        list->AddText(font, font->FontSize, ImVec2(float(run.x), top), withAlpha(kColors[run.color], a), text);
    }
}

// Brings every block up to date with the state; each is laid out again only
// when what it shows, or the window size, changed.
static void layoutChanged(NPdata* data, NPhud* hud, int width, int height, int64_t now_us) {
    const ImFont* font = npHudFont(data, kNPhudFontText);
    if (!font) return;
    const bool resized = width != hud->layout_width || height != hud->layout_height;
    hud->layout_width = width;
    hud->layout_height = height;

    // The marked count walks the store, so it is taken again only when a line
    // was printed (every marking command prints one) or now and then.
    if (npConsoleLineCount() != hud->marked_lines || now_us - hud->marked_us >= kNPhudFiguresUs ||
        hud->marked_us == 0) {
        hud->marked = npHudMarkedCount(data);
        hud->marked_lines = npConsoleLineCount();
        hud->marked_us = now_us;
    }
    char status[sizeof hud->status_source];
    npHudStatusText(data, npHudOutputName(data), hud->marked, hud->fps, hud->draw_ms, status,
                    sizeof status);
    const bool status_changed = strcmp(status, hud->status_source) != 0;
    if (status_changed || resized) {
        memcpy(hud->status_source, status, sizeof status);
        layoutStatus(hud, font, width);
    }
    // The others sit on the status box, so its height moves them too.
    const bool moved = resized || status_changed;
    if (moved || npConsoleLineCount() != hud->message_last) {
        hud->message_last = npConsoleLineCount();
        layoutMessages(hud, font, width);
    }
    if (moved || hud->hover_dirty) {
        hud->hover_dirty = 0;
        layoutHover(hud, font, width, height);
    }
    // The help depends on the status box's height alone, not on its text,
    // which changes with the frame figures twice a second.
    if (hud->help && (resized || hud->help_dirty || statusHeight(hud) != hud->help_status_h)) {
        hud->help_dirty = 0;
        hud->help_status_h = statusHeight(hud);
        layoutHelp(data, hud, width, height);
        for (NPhudPanelCopy& copy : hud->help_copies) copy.ready = 0;
    }
}

//------------------------------------------------------------------------------
// The help panel's copy
//------------------------------------------------------------------------------
// The panel is opaque and every character lies on it, so the pixels inside its
// box are the panel's alone: drawn once straight into the frame before the
// layer's own frame and copied, they are drawn again as one image while nothing
// on it changes. A panel the copy cannot hold (a character off the box, a
// texture too large or not to be had) is drawn in full every frame until it is
// laid out again.

static NPhudPanelCopy* copyFor(NPhud* hud, const void* context) {
    for (NPhudPanelCopy& copy : hud->help_copies)
        if (copy.context && copy.context == context) return &copy;
    return nullptr;
}

const NPhudPanelCopy* npHudHelpCopy(const NPhud* hud) {
    return hud ? copyFor(const_cast<NPhud*>(hud), npPlatformCurrentGLContext()) : nullptr;
}

// Whether the copy's texture is still ours: a context gone and another made at
// the same address has others under its name.
static bool copyIsOurs(const NPhudPanelCopy& copy) {
    if (copy.tex_w <= 0 || copy.context != npPlatformCurrentGLContext() || !glIsTexture(copy.texture))
        return false;
    GLint width = 0, height = 0, format = 0, bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, copy.texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return width == copy.tex_w && height == copy.tex_h && format == GL_RGB8;
}

static const NPhudPanelCopy* readyCopy(NPhud* hud) {
    const NPhudPanelCopy* copy = copyFor(hud, npPlatformCurrentGLContext());
    return copy && copy->ready ? copy : nullptr;
}

static int powerOfTwo(int n) {
    int p = 64;
    while (p < n) p *= 2;
    return p;
}

// The copy slot of `context`: its own, else a free one, else the oldest's,
// which gives way (its context is likely gone).
static NPhudPanelCopy* copySlot(NPhud* hud, const void* context) {
    if (NPhudPanelCopy* own = copyFor(hud, context)) return own;
    for (NPhudPanelCopy& copy : hud->help_copies)
        if (!copy.context) return &copy;
    memmove(&hud->help_copies[0], &hud->help_copies[1], sizeof hud->help_copies - sizeof hud->help_copies[0]);
    NPhudPanelCopy* slot = &hud->help_copies[kNPhudPanelCopies - 1];
    *slot = NPhudPanelCopy{};
    return slot;
}

// Whether the panel can be copied: its box inside the viewport of `width` x
// `height`, every character inside the box, and a texture of `tw` x `th` within
// what GL takes.
template <int32_t T, int32_t R, int32_t B>
static bool helpCopyFits(const NPhudBlock<T, R, B>& block, const ImFont* font, int width, int height, int tw, int th) {
    const NPhudBox& box = block.boxes[0];
    if (box.w <= 0 || box.h <= 0 || box.x < 0 || box.y < 0 || box.x + box.w > width || box.y + box.h > height)
        return false;
    const int lh = lineHeight(font);
    for (int32_t i = 0; i < block.run_count; i++) {
        const NPhudRun& run = block.runs[i];
        if (run.x < box.x || run.y < box.y || run.x + textWidth(font, block.text + run.start) > box.x + box.w ||
            run.y + lh > box.y + box.h)
            return false;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    return tw <= max_size && th <= max_size;
}

// Draws the panel's box and its characters straight into every back buffer,
// where the layer's frame would put them, in a projection of window pixels
// (y up) pushed on both stacks with every attribute; the caller pops them.
template <int32_t T, int32_t R, int32_t B>
static void drawHelpStraight(NPdata* data, const NPhudBlock<T, R, B>& block, const ImFont* font, int width, int height) {
    const NPhudBox& box = block.boxes[0];
    const int lh = lineHeight(font);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glColor4ub(18, 18, 23, 255);
    glRecti(box.x, box.y, box.x + box.w, box.y + box.h);
    for (int32_t i = 0; i < block.run_count; i++) {
        const NPhudRun& run = block.runs[i];
        const ImU32 c = kColors[run.color];
        const uint8_t rgba[4] = {uint8_t(c >> IM_COL32_R_SHIFT), uint8_t(c >> IM_COL32_G_SHIFT),
                                 uint8_t(c >> IM_COL32_B_SHIFT), 255};
        // Where the layer's frame would put it: the line's top, then the font's ascent.
        const float top = float(run.y + lh) - float(int((lh - font->FontSize) / 2.0f));
        npUiDrawText(data, float(run.x), top - font->Ascent, block.text + run.start, rgba, font);
    }
}

static void popHelpStraight() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// Copies the `box` of the viewport `vp` into the copy's texture of `tw` x `th`
// (made, or made again at that size, when it is not ours or not that size).
// False when GL refused any of it.
static bool copyBoxToTexture(NPhudPanelCopy& copy, const void* context, const NPhudBox& box, const GLint vp[4],
                             int tw, int th) {
    if (!copyIsOurs(copy)) {
        GLuint name = 0;
        glGenTextures(1, &name);
        copy = NPhudPanelCopy{context, name, 0, 0, 0, 0, 0, 0, 0};
    }
    if (copy.texture == 0) return false;
    glBindTexture(GL_TEXTURE_2D, copy.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++) {}  // only the copy's own errors below
    if (tw != copy.tex_w || th != copy.tex_h) {
        // RGB: the copy draws opaque whatever alpha the frame holds.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        copy.tex_w = tw;
        copy.tex_h = th;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vp[0] + box.x, vp[1] + box.y, box.w, box.h);
    return glGetError() == GL_NO_ERROR;
}

// Draws the help block straight into every back buffer and copies its box
// into this context's texture.
static void makeHelpCopy(NPdata* data, NPhud* hud, const GLint vp[4]) {
    const void* context = npPlatformCurrentGLContext();
    const auto& block = hud->help_block;
    if (!context || block.box_count != 1) return;
    NPhudPanelCopy& copy = *copySlot(hud, context);
    copy.context = context;
    copy.ready = 0;
    const NPhudBox& box = block.boxes[0];
    const int width = vp[2], height = vp[3];
    const ImFont* font = npHudFont(data, hud->help_font);
    const int tw = powerOfTwo(box.w), th = powerOfTwo(box.h);
    if (!font || !helpCopyFits(block, font, width, height, tw, th)) return;
    drawHelpStraight(data, block, font, width, height);
    const bool good = copyBoxToTexture(copy, context, box, vp, tw, th);
    popHelpStraight();
    if (!good) {
        if (copy.texture) glDeleteTextures(1, &copy.texture);
        copy = NPhudPanelCopy{context, 0, 0, 0, 0, 0, 0, 0, 0};
        return;
    }
    copy.x = box.x;
    copy.y = box.y;
    copy.w = box.w;
    copy.h = box.h;
    copy.ready = 1;
}

// Inside the layer's frame, in its projection (window pixels, y down).
static void drawCopyCallback(const ImDrawList*, const ImDrawCmd* command) {
    const NPhudPanelCopy* copy = static_cast<const NPhudPanelCopy*>(command->UserCallbackData);
    const NPdata* data = npGetData();
    const int height = data && data->display.hud ? data->display.hud->draw_height : 0;
    if (!copy || !copy->texture || height <= 0) return;
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, copy->texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float s = float(copy->w) / copy->tex_w, t = float(copy->h) / copy->tex_h;
    const float x0 = float(copy->x), x1 = float(copy->x + copy->w);
    const float y0 = float(height - copy->y - copy->h), y1 = float(height - copy->y);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, t); glVertex2f(x0, y0);
    glTexCoord2f(0.0f, 0.0f); glVertex2f(x0, y1);
    glTexCoord2f(s, 0.0f); glVertex2f(x1, y1);
    glTexCoord2f(s, t); glVertex2f(x1, y0);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
}

// The overlay's draw function in the interface layer's frame.
static void drawOverlay(NPdata* data, bool*) {
    NPhud* hud = data->display.hud;
    if (!hud || !hud->visible) return;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const int width = int(size.x), height = int(size.y);
    if (width <= 0 || height <= 0) return;
    const int64_t now_us = hud->draw_now_us ? hud->draw_now_us : npPlatformNowUs();
    if (!hud->draw_now_us) layoutChanged(data, hud, width, height, now_us);
    // Under every panel: the background list is drawn before any window.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    if (!hud->help) {
        float alpha[kNPhudMessageLines];
        for (int slot = 0; slot < kNPhudMessageLines; slot++)
            alpha[slot] = fadeAlpha(now_us, hud->message_time_us[slot]);
        drawBlock(data, list, hud->messages, height, alpha, 0);
        if (hud->hover_id) drawBlock(data, list, hud->hover, height, nullptr, 0);
    } else if (const NPhudPanelCopy* copy = readyCopy(hud)) {
        // The panel's pixels, texel for pixel, with no blending (it is opaque:
        // blending would double what a software renderer does for it).
        hud->draw_height = height;
        // (The callback gives back the state it changes: this back-end's own
        // reset pushes its matrices a second time.)
        list->AddCallback(drawCopyCallback, const_cast<NPhudPanelCopy*>(copy));
    } else {
        drawBlock(data, list, hud->help_block, height, nullptr, kHelpPanel);
    }
    drawBlock(data, list, hud->status, height, nullptr, 0);
}

void npHudPrepareGL(NPdata* data) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud || !hud->visible) return;
    (void)npUiFontTexture(data);
}

void npHudDraw(NPdata* data, int64_t now_us) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud || data->pick_pass) return;
    npUiSetHidden(data, !hud->visible);
    if (!hud->visible) return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0 || !npHudFont(data, kNPhudFontText)) return;
    // Laid out first: the help's copy is made from its lay-out before the frame.
    layoutChanged(data, hud, vp[2], vp[3], now_us);
    if (hud->help) {
        const NPhudPanelCopy* copy = copyFor(hud, npPlatformCurrentGLContext());
        if (!copy || !copy->ready || !copyIsOurs(*copy)) makeHelpCopy(data, hud, vp);
    }
    hud->draw_now_us = now_us;
    npUiFrame(data);
    hud->draw_now_us = 0;
}

//------------------------------------------------------------------------------
// The node under the pointer
//------------------------------------------------------------------------------

void npHudPointer(NPdata* data, int x, int y, int64_t now_us) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return;
    if (!hud->pointer_in || x != hud->pointer_x || y != hud->pointer_y) {
        hud->pointer_moved_us = now_us;
        hud->hover_id = 0;  // the box waits for the pointer to rest again
    }
    hud->pointer_in = 1;
    hud->pointer_x = x;
    hud->pointer_y = y;
}

bool npHudHoverUpdate(NPdata* data, int64_t now_us) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return false;
    if (!hud->visible || hud->help || !hud->pointer_in) {
        hud->hover_id = 0;
        return false;
    }
    if (data->mouse_left_down || data->mouse_right_down) {
        // A drag moves the pointer through the button callbacks, not ours.
        hud->pointer_x = data->mouse_x;
        hud->pointer_y = data->mouse_y;
        hud->pointer_moved_us = now_us;
        hud->hover_id = 0;
        return false;
    }
    if (now_us - hud->pointer_moved_us < kNPhudHoverRestUs) return false;
    if (hud->hover_look_us != 0 && now_us - hud->hover_look_us < kNPhudHoverRepeatUs) return false;

    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    // The same pick frame as a click's, drawn from the state as it is: no node
    // moves, no channel advances and the mouse history is untouched.
    const int32_t id = npPickFrame(data, hud->pointer_x, vp[3] - 1 - hud->pointer_y);
    hud->hover_look_us = now_us;
    const NPnode* node = id > 0 && id <= kNPnodeIdMax ? data->node_by_id[id] : nullptr;
    char text[sizeof hud->hover_source];
    npHudHoverText(data, node, text, sizeof text);
    const int32_t shown = node ? id : 0;
    if (shown != hud->hover_id || hud->hover_x != hud->pointer_x ||
        hud->hover_y != hud->pointer_y || strcmp(text, hud->hover_source) != 0) {
        memcpy(hud->hover_source, text, sizeof text);
        hud->hover_dirty = 1;
    }
    hud->hover_id = shown;
    hud->hover_x = hud->pointer_x;
    hud->hover_y = hud->pointer_y;
    return true;
}

//------------------------------------------------------------------------------
// Frame hooks, callbacks and keys
//------------------------------------------------------------------------------

void npHudFrameBegin(NPdata* data, bool stereo_path) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return;
    const int64_t now = npPlatformNowUs();
    hud->stereo_path = stereo_path ? 1 : 0;
    hud->frame_begin_us = now;
    npHudPrepareGL(data);
    npHudHoverUpdate(data, now);
}

void npHudFrameEnd(NPdata* data) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return;
    const int64_t now = npPlatformNowUs();
    npHudDraw(data, now);

    const int64_t end = npPlatformNowUs();
    if (hud->frame_begin_us != 0) {
        hud->draw_us_sum += end - hud->frame_begin_us;
        hud->draw_us_frames++;
    }
    if (hud->frame_stamp_count == kNPhudFrameStamps) {
        memmove(hud->frame_stamps, hud->frame_stamps + 1,
                sizeof hud->frame_stamps - sizeof hud->frame_stamps[0]);
        hud->frame_stamp_count--;
    }
    hud->frame_stamps[hud->frame_stamp_count++] = end;
    // The figures change twice a second, so the status line stays put in between.
    if (hud->figures_us == 0) hud->figures_us = end;
    if (end - hud->figures_us >= kNPhudFiguresUs && hud->frame_stamp_count > 1) {
        const int64_t span = hud->frame_stamps[hud->frame_stamp_count - 1] - hud->frame_stamps[0];
        hud->fps = span > 0 ? static_cast<float>(hud->frame_stamp_count - 1) * 1e6f / span : 0.0f;
        hud->draw_ms = hud->draw_us_frames > 0
            ? static_cast<float>(hud->draw_us_sum) / hud->draw_us_frames / 1000.0f : 0.0f;
        hud->draw_us_sum = 0;
        hud->draw_us_frames = 0;
        hud->figures_us = end;
    }
}

void npHudPassiveMotion(int x, int y) { npHudPointer(npGetData(), x, y, npPlatformNowUs()); }

void npHudEntry(int state) {
    NPdata* data = npGetData();
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud || state != GLUT_LEFT) return;
    hud->pointer_in = 0;
    hud->hover_id = 0;
}

void npHudToggleHelp(NPdata* data) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return;
    if (!hud->help) {
        hud->help = 1;
        hud->help_page = 0;
        hud->hover_id = 0;
    } else if (hud->help_page + 1 < hud->help_pages) {
        hud->help_page++;
    } else {
        hud->help = 0;
    }
    hud->help_dirty = 1;
}

void npHudToggleLayer(NPdata* data) {
    NPhud* hud = data ? data->display.hud : nullptr;
    if (!hud) return;
    hud->visible = hud->visible ? 0 : 1;
    hud->hover_id = 0;
    npUiSetHidden(data, !hud->visible);
    npPrintf(hud->visible ? "On-screen layer on\n" : "On-screen layer off\n");
}

bool npHudInit(NPdata* data) {
    if (!data) return false;
    if (!data->display.hud) data->display.hud = static_cast<NPhud*>(calloc(1, sizeof(NPhud)));
    if (!data->display.hud) return false;
    data->display.hud->visible = 1;
    data->display.hud->help_pages = 1;
    // Without the interface layer (no font to be had) the layer stays blank.
    if (data->ui || npUiInit(data)) npUiPanelAdd(data, "hud", drawOverlay, kNPuiPanelOverlay);
    return true;
}
