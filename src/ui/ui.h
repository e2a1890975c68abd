// SPDX-License-Identifier: MIT
// The interface layer: everything drawn over the scene in window pixels (the
// status line, messages, help, the box about the node under the pointer, the
// panels) goes through one Dear ImGui frame per displayed frame, with one font
// atlas that the tower labels use as well. Main thread only: ImGui's context
// and the GL context are current there.
//   - Fonts: DejaVu Sans found through fontconfig, with Noto Sans CJK merged in
//     for the scripts it lacks when it is installed, at the size the screen's
//     density asks for. Text is UTF-8 throughout.
//   - Panels: a registry of draw functions. Overlays (the status line and the
//     rest of the on-screen layer) are drawn whenever the layer is; the others
//     are panels a user opens and closes, all shown or hidden at once by F10,
//     and which of them are open is kept in vexa.conf ("panels",
//     "panels_open").
//   - Events: app's callbacks offer every keyboard and mouse event here
//     first. Keys go on to the scene unless a text field of the layer has the
//     focus (then they go to the field, and Escape leaves it); a click or the wheel
//     over a panel goes to the panel. A press that went one way sends its
//     release the same way.
// The frame is drawn once after the scene into every back buffer (both eyes
// get the same picture, on the screen plane) and never in a pick frame.
#ifndef VEXA_UI_UI_H
#define VEXA_UI_UI_H

#include <imgui.h>

#include <cstddef>
#include <cstdint>

#include "core/data.h"

constexpr int32_t kNPuiPanelMax = 24;
constexpr int32_t kNPuiEventMax = 256;
constexpr int32_t kNPuiTextureMax = 8;

// Draws one panel's ImGui windows inside the layer's frame. `open` comes in
// true; a panel that sets it false (its window's close box) is closed.
using NPuiDrawFn = void (*)(NPdata* data, bool* open);

enum NPuiPanelFlag : uint32_t {
    kNPuiPanelOverlay = 1,   // part of the on-screen layer: drawn whenever the layer is, not by F10
};

struct NPuiPanel {
    char name[32];           // its word in vexa.conf's panels_open: [a-z0-9_]
    NPuiDrawFn draw;
    uint32_t flags;          // NPuiPanelFlag
    uint8_t open;
};

// One input event waiting for the next ImGui frame. ImGui reads the state of
// keys and buttons once a frame, so a press and its release that arrive
// between two frames are handed over one frame apart, or the click is lost.
struct NPuiEvent {
    uint8_t kind;            // NPuiEventKind
    int32_t a, b;
};
enum NPuiEventKind : uint8_t {
    kNPuiEventPointer = 1,   // a: x, b: y (window pixels, y down); x < 0: the pointer left
    kNPuiEventButton,        // a: ImGui button 0..2, b: down
    kNPuiEventWheel,         // a: notches, up positive
    kNPuiEventKey,           // a: ImGui key index (GLUT character, special key + 256), b: down
    kNPuiEventChar,          // a: code point
    kNPuiEventModifiers,     // a: GLUT mask (1 Shift, 2 Ctrl, 4 Alt)
};

// The font atlas's texture in one GL context.
struct NPuiTexture {
    const void* context;     // npPlatformCurrentGLContext; NULL: a free slot
    uint32_t texture;
    uint32_t generation;     // the atlas it holds
};

struct NPui {
    ImGuiContext* imgui;
    ImFont* font;            // the text font (every script the fonts have)
    ImFont* font_small;      // a narrower, smaller one for long tables (help); European scripts
    float font_px;           // its size in pixels
    float dpi;               // the density it was sized for
    uint8_t have_cjk;        // the CJK font was found and merged
    uint32_t atlas_generation;

    NPuiPanel panels[kNPuiPanelMax];
    int32_t panel_count;
    uint8_t shown;           // F10: the panels shown
    uint8_t hidden;          // the whole layer hidden (F2)
    uint8_t persist;         // changes to panels are written to vexa.conf

    NPuiEvent events[kNPuiEventMax];
    int32_t event_count;
    uint8_t key_taken[512];  // the press of this key went to the layer
    uint8_t button_taken[8]; // the press of this GLUT button went to the layer
    uint8_t wants_text;      // a text field has the focus (as of the last frame)
    uint8_t wants_mouse;     // the pointer is over the layer (as of the last frame)
    uint16_t field_fkeys;    // bit k: F(k+1) goes to a focused field (npUiFieldKey)
    int64_t last_frame_us;

    NPuiTexture textures[kNPuiTextureMax];
    const ImFont* text_font;  // between npUiTextBegin and npUiTextEnd

    void* panel_state;        // the panels' own (ui/panels.cpp), freed by hooks.panels_free
};

// Start-up: the layer's state in data->ui, its ImGui context and fonts, sized
// for `dpi` (0: the screen's own). The panels' shown state comes from the
// settings (data->core.settings.panels). Returns false when the memory
// cannot be had or no font is found (no layer then). Safe to call again.
bool npUiInit(NPdata* data, float dpi = 0.0f);
// The text size for a density: 13 pixels at 96 dpi, in proportion above.
float npUiFontPixels(float dpi);

// ---- panels

// Registers a panel; its open state is read from the settings' panels_open.
// Returns its index, or -1 when the registry is full or the name is not a
// word. A name registered again replaces its draw function.
int32_t npUiPanelAdd(NPdata* data, const char* name, NPuiDrawFn draw, uint32_t flags = 0);
int32_t npUiPanelFind(const NPdata* data, const char* name);
// Opens or closes a panel (and writes the open ones to vexa.conf when the layer persists).
void npUiPanelSetOpen(NPdata* data, int32_t panel, bool open);
bool npUiPanelIsOpen(const NPdata* data, int32_t panel);
// F10: every panel shown or hidden (written to vexa.conf when the layer persists).
void npUiTogglePanels(NPdata* data);
// The open panels as vexa.conf lists them ("find, inspector").
size_t npUiOpenPanelsText(const NPdata* data, char* out, size_t size);

// Function keys are the program's own even while a text field has the focus
// (a field types nothing with them), except those a panel's field uses
// itself, named here (the find field's F3, the next match).
void npUiFieldKey(NPdata* data, int32_t glut_special_key);

// ---- the frame

// One ImGui frame over what is drawn now: the overlays, then the open panels
// when shown, into every back buffer at once, in the current viewport. Does
// nothing with the layer hidden or in the pick pass.
void npUiFrame(NPdata* data);
// Hides or shows the whole layer (F2).
void npUiSetHidden(NPdata* data, bool hidden);
// The atlas texture of the current GL context, made or refreshed when needed
// (0 when it cannot be made). Binds nothing.
uint32_t npUiFontTexture(NPdata* data);

// ---- text with the layer's font, outside its frame (tower labels)

// Width in pixels of UTF-8 text in the layer's font; 0 without a layer.
float npUiTextWidth(const NPdata* data, const char* text);
// Line height in pixels; 0 without a layer.
float npUiLineHeight(const NPdata* data);
// Draws UTF-8 text starting at (x, baseline y) in the current GL matrices, y
// up (window pixels in an orthographic view), from the atlas texture of this
// context, in `rgba`, in `font` (one of the layer's; NULL: its text font).
// Sets and gives back what it needs of the GL state.
void npUiDrawText(NPdata* data, float x, float y, const char* text, const uint8_t rgba[4],
                  const ImFont* font = nullptr);

// The same for many pieces of text at once: Begin sets the state up (false:
// nothing can be drawn, and no End is due), each Add draws one, End gives the
// state back. No other GL call may come between them.
bool npUiTextBegin(NPdata* data, const ImFont* font = nullptr);
void npUiTextAdd(NPdata* data, float x, float y, const char* text, const uint8_t rgba[4]);
void npUiTextEnd(NPdata* data);

// ---- events

// One key event offered to the layer: the focused text field takes it (and the
// release of a key whose press it took). `modifiers` as npKeyEvent takes them.
// Returns true when the layer took it; otherwise the event is untouched and the
// caller's to hand to the scene (npKeyEvent).
bool npUiKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind);
// Whether the layer takes this key event now (a text field has the focus, or
// the event is the release of a key whose press it took).
bool npUiTakesKey(const NPdata* data, int32_t key, int32_t kind);
// One button event (GLUT's numbering): to a panel under the pointer, else on
// to the scene through `scene` when one is given (GLUT's arguments). Returns
// true when the layer took it.
bool npUiMouseButtonEvent(NPdata* data, int button, int state, int x, int y,
                          void (*scene)(int button, int state, int x, int y));
// The pointer moved (buttons held or not); false when the motion belongs to
// a press the layer took and must not reach the scene.
bool npUiPointerEvent(NPdata* data, int x, int y);
// The pointer left the window.
void npUiPointerLeft(NPdata* data);

#endif
