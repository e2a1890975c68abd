// SPDX-License-Identifier: MIT
// The interface layer (see ui.h): the ImGui context, its fonts and their
// texture in each GL context, the panel registry, the frame and the routing of
// events between the layer and the scene.
// DEPENDENCIES: Dear ImGui with its GLUT and OpenGL2 back-ends and the FreeType
// font builder; fontconfig and the screen's density (platform); the keyboard
// and mouse callbacks of the scene (input); the settings file (core).
#include "ui/ui.h"

#include <GL/freeglut.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>  // ImTextCharFromUtf8
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/settings.h"
#include "input/keyboard.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

constexpr size_t kFontFileMax = 64u << 20;  // a CJK collection is some 20 MiB

// Latin with its extensions, Greek, Cyrillic, punctuation, arrows and the
// replacement character: what DejaVu Sans covers for European text.
const ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x206F,
    0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2500, 0x257F,
    0x25A0, 0x25FF, 0xFFFD, 0xFFFD, 0,
};

// Reads a font file whole through the safe file service; ImGui is handed a
// copy it owns (it frees it with the atlas).
void* readFont(const std::string& path, size_t* size) {
    char* bytes = nullptr;
    int refusal = 0;
    if (!npPlatformReadFile(path.c_str(), kFontFileMax, &bytes, size, &refusal)) return nullptr;
    void* owned = IM_ALLOC(*size);
    if (owned) memcpy(owned, bytes, *size);
    free(bytes);
    return owned;
}

bool buildFonts(NPui* ui) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    // Alpha only, so glyph edges keep the text's colour; one texel of padding is enough.
    atlas->TexGlyphPadding = 1;
    ui->font = nullptr;
    ui->have_cjk = 0;

    std::string path;
    int index = 0;
    size_t size = 0;
    if (npPlatformFontFind("DejaVu Sans", 'A', &path, &index)) {
        if (void* bytes = readFont(path, &size)) {
            ImFontConfig config;
            config.FontNo = index;
            config.OversampleH = config.OversampleV = 1;
            config.PixelSnapH = true;
            snprintf(config.Name, sizeof config.Name, "DejaVu Sans");
            ui->font = atlas->AddFontFromMemoryTTF(bytes, static_cast<int>(size), ui->font_px, &config,
                                                   kTextRanges);
        }
    }
    if (!ui->font) {
        npPrintf("Interface layer: DejaVu Sans not found through fontconfig; install fonts-dejavu-core\n");
        return false;
    }
    // East Asian text from the CJK font where it is installed: kana, the common
    // ideographs of Japanese and of simplified Chinese, and full-width forms.
    static const uint32_t kCjkSample = 0x6771;  // an ideograph every CJK face has
    const char* const kCjkFamilies[] = {"Noto Sans CJK JP", "Noto Sans CJK SC", "Noto Sans CJK TC",
                                        "Noto Sans CJK KR"};
    for (const char* family : kCjkFamilies) {
        if (!npPlatformFontFind(family, kCjkSample, &path, &index)) continue;
        void* bytes = readFont(path, &size);
        if (!bytes) continue;
        // The atlas keeps a pointer to the ranges until it is built, so they live
        // as long as the process; made once, on the main thread, the same for
        // every context.
        static ImVector<ImWchar> ranges;
        if (ranges.empty()) {
            ImFontGlyphRangesBuilder builder;
            builder.AddRanges(atlas->GetGlyphRangesJapanese());
            builder.AddRanges(atlas->GetGlyphRangesChineseSimplifiedCommon());
            builder.BuildRanges(&ranges);
        }
        ImFontConfig config;
        config.FontNo = index;
        config.MergeMode = true;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        snprintf(config.Name, sizeof config.Name, "%s", family);
        if (atlas->AddFontFromMemoryTTF(bytes, static_cast<int>(size), ui->font_px, &config, ranges.Data)) {
            ui->have_cjk = 1;
            break;
        }
    }
    // The help's tables on a small window: condensed and a little smaller.
    ui->font_small = nullptr;
    const char* const kSmallFamilies[] = {"DejaVu Sans Condensed", "DejaVu Sans"};
    for (const char* family : kSmallFamilies) {
        if (!npPlatformFontFind(family, 'A', &path, &index)) continue;
        void* bytes = readFont(path, &size);
        if (!bytes) continue;
        ImFontConfig config;
        config.FontNo = index;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        snprintf(config.Name, sizeof config.Name, "%s small", family);
        ui->font_small = atlas->AddFontFromMemoryTTF(bytes, static_cast<int>(size),
                                                     float(int(ui->font_px * 0.85f + 0.5f)), &config, kTextRanges);
        if (ui->font_small) break;
    }
    if (!ui->font_small) ui->font_small = ui->font;
    if (!atlas->Build()) {
        npPrintf("Interface layer: the font atlas could not be made\n");
        ui->font = nullptr;
        return false;
    }
    ui->atlas_generation++;
    return true;
}

void freeUi(NPdata* data) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui) return;
    if (ui->imgui) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(ui->imgui);
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplGLUT_Shutdown();
        ImGui::DestroyContext(ui->imgui);
        ImGui::SetCurrentContext(previous == ui->imgui ? nullptr : previous);
    }
    // Texture names belong to their GL contexts, which may be gone: left to them.
    free(ui);
    data->ui = nullptr;
    data->hooks.ui_free = nullptr;
}

// The layer's ImGui context is made current at every entry: tests and the
// program may hold several of our contexts, each with its own layer.
NPui* enter(const NPdata* data) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui || !ui->imgui) return nullptr;
    ImGui::SetCurrentContext(ui->imgui);
    return ui;
}

bool wordName(const char* name) {
    if (!name || !*name || strlen(name) >= sizeof(NPuiPanel{}.name)) return false;
    for (const char* c = name; *c; c++)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')) return false;
    return true;
}

// Whether `word` is one of the comma-separated names of `list`.
bool listHas(const char* list, const char* word) {
    const size_t n = strlen(word);
    for (const char* p = list; *p;) {
        while (*p == ' ' || *p == ',') p++;
        const char* end = p;
        while (*end && *end != ',' && *end != ' ') end++;
        if (static_cast<size_t>(end - p) == n && strncmp(p, word, n) == 0) return true;
        p = end;
    }
    return false;
}

void persist(NPdata* data) {
    NPui* ui = data->ui;
    char open[kNPsettingWordsMax];
    npUiOpenPanelsText(data, open, sizeof open);
    snprintf(data->core.settings.panels_open, sizeof data->core.settings.panels_open, "%s", open);
    data->core.settings.panels = ui->shown;
    if (!ui->persist) return;
    const char* names[] = {"panels", "panels_open"};
    const char* values[] = {ui->shown ? "on" : "off", open};
    npSettingsFileWrite(names, values, 2);
}

//------------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------------

void queue(NPui* ui, uint8_t kind, int32_t a, int32_t b = 0) {
    if (ui->event_count == kNPuiEventMax) {
        // Nobody drew a frame for a long while: the oldest events are history.
        memmove(ui->events, ui->events + 1, sizeof ui->events - sizeof ui->events[0]);
        ui->event_count--;
    }
    ui->events[ui->event_count++] = {kind, a, b};
}

// Hands ImGui the events of one frame: in order, up to the first that would
// change a key or button already changed in this frame (or move the pointer
// after a button changed), which waits for the next frame.
void applyEvents(NPui* ui) {
    ImGuiIO& io = ImGui::GetIO();
    uint8_t keys[512] = {};
    uint8_t buttons[8] = {};
    bool button_changed = false;
    int32_t i = 0;
    for (; i < ui->event_count; i++) {
        const NPuiEvent& e = ui->events[i];
        bool stop = false;
        switch (e.kind) {
        case kNPuiEventPointer:
            if (button_changed) { stop = true; break; }
            io.MousePos = e.a < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(float(e.a), float(e.b));
            break;
        case kNPuiEventButton:
            if (e.a < 0 || e.a >= 5) break;
            if (buttons[e.a]) { stop = true; break; }
            buttons[e.a] = 1;
            button_changed = true;
            io.MouseDown[e.a] = e.b != 0;
            break;
        case kNPuiEventWheel:
            io.MouseWheel += float(e.a);
            break;
        case kNPuiEventKey:
            if (e.a < 0 || e.a >= 512) break;
            if (keys[e.a]) { stop = true; break; }
            keys[e.a] = 1;
            io.KeysDown[e.a] = e.b != 0;
            break;
        case kNPuiEventChar:
            io.AddInputCharacter(static_cast<unsigned int>(e.a));
            break;
        case kNPuiEventModifiers:
            io.KeyShift = (e.a & GLUT_ACTIVE_SHIFT) != 0;
            io.KeyCtrl = (e.a & GLUT_ACTIVE_CTRL) != 0;
            io.KeyAlt = (e.a & GLUT_ACTIVE_ALT) != 0;
            break;
        }
        if (stop) break;
    }
    memmove(ui->events, ui->events + i, sizeof(NPuiEvent) * static_cast<size_t>(ui->event_count - i));
    ui->event_count -= i;
}

// ImGui's key index for a GLUT key: the character (both cases of a letter, and
// Ctrl+letter's control character, name the same key, as GLUT's back-end has
// them), or the special key + 256.
int32_t keySlot(int32_t key, int32_t kind) {
    const bool special = kind == kNPspecialDown || kind == kNPspecialUp;
    if (special) return key >= 0 && key + 256 < 512 ? key + 256 : -1;
    return key >= 0 && key < 256 ? key : -1;
}

void queueKey(NPui* ui, int32_t modifiers, int32_t key, int32_t kind) {
    const bool press = kind == kNPkeyDown || kind == kNPspecialDown;
    const bool special = kind == kNPspecialDown || kind == kNPspecialUp;
    const int32_t slot = keySlot(key, kind);
    queue(ui, kNPuiEventModifiers, modifiers);
    if (slot < 0) return;
    // Letters reach ImGui's shortcuts (Ctrl+A, C, V, X, Y, Z) in upper case.
    int32_t slots[3] = {slot, -1, -1};
    if (!special && key >= 1 && key <= 26) {
        slots[1] = key - 1 + 'a';
        slots[2] = key - 1 + 'A';
    } else if (!special && key >= 'a' && key <= 'z') {
        slots[1] = key - 'a' + 'A';
    } else if (!special && key >= 'A' && key <= 'Z') {
        slots[1] = key - 'A' + 'a';
    }
    for (int32_t s : slots)
        if (s >= 0) queue(ui, kNPuiEventKey, s, press ? 1 : 0);
    if (press && !special && key >= 32 && key != 127 && !(modifiers & (GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT)))
        queue(ui, kNPuiEventChar, key);
}

int imguiButton(int button) {
    switch (button) {
    case GLUT_LEFT_BUTTON: return 0;
    case GLUT_RIGHT_BUTTON: return 1;
    case GLUT_MIDDLE_BUTTON: return 2;
    default: return -1;
    }
}

}  // namespace

//------------------------------------------------------------------------------
// Start-up
//------------------------------------------------------------------------------

float npUiFontPixels(float dpi) {
    if (!(dpi > 0.0f)) dpi = 96.0f;
    const float px = 13.0f * dpi / 96.0f;
    return px < 10.0f ? 10.0f : float(int(px + 0.5f));
}

bool npUiInit(NPdata* data, float dpi) {
    if (!data) return false;
    if (data->ui) return true;
    NPui* ui = static_cast<NPui*>(calloc(1, sizeof(NPui)));
    if (!ui) return false;
    data->ui = ui;
    data->hooks.ui_free = freeUi;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ui->imgui = ImGui::CreateContext();
    if (!ui->imgui) {
        freeUi(data);
        return false;
    }
    ImGui::SetCurrentContext(ui->imgui);
    ImGuiIO& io = ImGui::GetIO();
    // No imgui.ini beside the scene: where panels stand is not worth a file of its own.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    ImGui_ImplGLUT_Init();       // the key map of GLUT's characters and special keys
    ImGui_ImplOpenGL2_Init();
    ImGui::StyleColorsDark();
    ui->dpi = dpi > 0.0f ? dpi : npPlatformScreenDpi(0, 0);
    ui->font_px = npUiFontPixels(ui->dpi);
    ImGui::GetStyle().ScaleAllSizes(ui->font_px / 13.0f);
    if (!buildFonts(ui)) {
        freeUi(data);
        if (previous) ImGui::SetCurrentContext(previous);
        return false;
    }
    io.FontDefault = ui->font;
    ui->shown = data->core.settings.panels;
    return true;
}

//------------------------------------------------------------------------------
// Panels
//------------------------------------------------------------------------------

int32_t npUiPanelFind(const NPdata* data, const char* name) {
    const NPui* ui = data ? data->ui : nullptr;
    if (!ui || !name) return -1;
    for (int32_t i = 0; i < ui->panel_count; i++)
        if (strcmp(ui->panels[i].name, name) == 0) return i;
    return -1;
}

int32_t npUiPanelAdd(NPdata* data, const char* name, NPuiDrawFn draw, uint32_t flags) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui || !draw || !wordName(name)) return -1;
    int32_t index = npUiPanelFind(data, name);
    if (index < 0) {
        if (ui->panel_count == kNPuiPanelMax) return -1;
        index = ui->panel_count++;
        NPuiPanel& panel = ui->panels[index];
        snprintf(panel.name, sizeof panel.name, "%s", name);
        panel.open = (flags & kNPuiPanelOverlay) || listHas(data->core.settings.panels_open, name);
    }
    ui->panels[index].draw = draw;
    ui->panels[index].flags = flags;
    return index;
}

void npUiPanelSetOpen(NPdata* data, int32_t panel, bool open) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui || panel < 0 || panel >= ui->panel_count) return;
    NPuiPanel& p = ui->panels[panel];
    if ((p.open != 0) == open) return;
    p.open = open ? 1 : 0;
    if (!(p.flags & kNPuiPanelOverlay)) persist(data);
}

bool npUiPanelIsOpen(const NPdata* data, int32_t panel) {
    const NPui* ui = data ? data->ui : nullptr;
    return ui && panel >= 0 && panel < ui->panel_count && ui->panels[panel].open;
}

void npUiTogglePanels(NPdata* data) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui) return;
    ui->shown = ui->shown ? 0 : 1;
    npPrintf(ui->shown ? "Panels shown\n" : "Panels hidden\n");
    persist(data);
}

size_t npUiOpenPanelsText(const NPdata* data, char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    const NPui* ui = data ? data->ui : nullptr;
    if (!ui) return 0;
    size_t n = 0;
    for (int32_t i = 0; i < ui->panel_count; i++) {
        const NPuiPanel& p = ui->panels[i];
        if (!p.open || (p.flags & kNPuiPanelOverlay)) continue;
        const int w = snprintf(out + n, size - n, "%s%s", n ? ", " : "", p.name);
        if (w < 0 || static_cast<size_t>(w) >= size - n) break;
        n += static_cast<size_t>(w);
    }
    out[n] = '\0';
    return n;
}

//------------------------------------------------------------------------------
// Font texture and text outside the frame
//------------------------------------------------------------------------------

uint32_t npUiFontTexture(NPdata* data) {
    NPui* ui = enter(data);
    if (!ui) return 0;
    const void* context = npPlatformCurrentGLContext();
    if (!context) return 0;
    NPuiTexture* slot = nullptr;
    for (NPuiTexture& t : ui->textures)
        if (t.context == context) slot = &t;
    // A context gone and another made at the same address has others under
    // our name: the texture is ours only while it still has the atlas's size.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    if (!pixels) return 0;
    if (slot && slot->texture && glIsTexture(slot->texture)) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, slot->texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glBindTexture(GL_TEXTURE_2D, 0);
        if (w == width && h == height && slot->generation == ui->atlas_generation) return slot->texture;
        if (w != width || h != height) slot->texture = 0;  // not ours any more
    } else if (slot) {
        slot->texture = 0;
    }
    if (!slot) {
        for (NPuiTexture& t : ui->textures)
            if (!t.context) { slot = &t; break; }
        if (!slot) {
            // Every slot used: the oldest gives way (its context is likely gone).
            memmove(&ui->textures[0], &ui->textures[1], sizeof ui->textures - sizeof ui->textures[0]);
            slot = &ui->textures[kNPuiTextureMax - 1];
            *slot = NPuiTexture{};
        }
        slot->context = context;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    if (!slot->texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        slot->texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, slot->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    slot->generation = ui->atlas_generation;
    return slot->texture;
}

float npUiTextWidth(const NPdata* data, const char* text) {
    NPui* ui = enter(data);
    if (!ui || !ui->font || !text) return 0.0f;
    return ui->font->CalcTextSizeA(ui->font_px, FLT_MAX, 0.0f, text).x;
}

float npUiLineHeight(const NPdata* data) {
    const NPui* ui = data ? data->ui : nullptr;
    return ui && ui->font ? ui->font->FontSize : 0.0f;
}

bool npUiTextBegin(NPdata* data, const ImFont* font) {
    NPui* ui = enter(data);
    if (!ui || !ui->font) return false;
    const GLuint texture = npUiFontTexture(data);
    if (!texture) return false;
    ui->text_font = font ? font : ui->font;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_QUADS);
    return true;
}

void npUiTextAdd(NPdata* data, float x, float y, const char* text, const uint8_t rgba[4]) {
    const NPui* ui = data ? data->ui : nullptr;
    const ImFont* font = ui ? ui->text_font : nullptr;
    if (!font || !text) return;
    glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
    // Whole pixels, so the glyphs' texels land on the screen's and stay sharp.
    float pen = float(int(x + 0.5f));
    const float top = float(int(y + font->Ascent + 0.5f));
    for (const char* p = text; *p;) {
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, nullptr);
        if (n <= 0) break;
        p += n;
        if (c == '\n' || c == '\r') continue;
        const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(c < 0x10000 ? c : 0xFFFD));
        if (!g) continue;
        if (g->Visible) {
            const float x0 = pen + g->X0, x1 = pen + g->X1;
            const float y0 = top - g->Y0, y1 = top - g->Y1;
            glTexCoord2f(g->U0, g->V0); glVertex2f(x0, y0);
            glTexCoord2f(g->U0, g->V1); glVertex2f(x0, y1);
            glTexCoord2f(g->U1, g->V1); glVertex2f(x1, y1);
            glTexCoord2f(g->U1, g->V0); glVertex2f(x1, y0);
        }
        pen += g->AdvanceX;
    }
}

void npUiTextEnd(NPdata* data) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui || !ui->text_font) return;
    glEnd();
    glPopAttrib();
    ui->text_font = nullptr;
}

void npUiDrawText(NPdata* data, float x, float y, const char* text, const uint8_t rgba[4],
                  const ImFont* font) {
    if (!text || !*text || !npUiTextBegin(data, font)) return;
    npUiTextAdd(data, x, y, text, rgba);
    npUiTextEnd(data);
}

//------------------------------------------------------------------------------
// The frame
//------------------------------------------------------------------------------

void npUiSetHidden(NPdata* data, bool hidden) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui) return;
    ui->hidden = hidden ? 1 : 0;
    if (hidden) {
        // Nothing of the layer is there to take a key or a click.
        ui->wants_text = 0;
        ui->wants_mouse = 0;
    }
}

void npUiFrame(NPdata* data) {
    NPui* ui = enter(data);
    if (!ui || ui->hidden || data->pick_pass) return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return;
    const GLuint texture = npUiFontTexture(data);
    if (!texture) return;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
    io.DisplaySize = ImVec2(float(vp[2]), float(vp[3]));
    const int64_t now = npPlatformNowUs();
    io.DeltaTime = ui->last_frame_us && now > ui->last_frame_us
                       ? float(now - ui->last_frame_us) / 1e6f : 1.0f / 60.0f;
    if (io.DeltaTime > 1.0f) io.DeltaTime = 1.0f;
    ui->last_frame_us = now;
    // Letters GLUT has no callback for (beyond Latin-1) go to a focused field.
    unsigned typed[32];
    const int typed_count = npPlatformKeysTextTake(typed, 32);
    if (ui->wants_text && !ui->hidden)
        for (int i = 0; i < typed_count; i++) queue(ui, kNPuiEventChar, static_cast<int32_t>(typed[i]));
    applyEvents(ui);

    ImGui::NewFrame();
    for (int32_t i = 0; i < ui->panel_count; i++) {
        NPuiPanel& panel = ui->panels[i];
        const bool overlay = panel.flags & kNPuiPanelOverlay;
        if (!panel.draw || !panel.open || (!overlay && !ui->shown)) continue;
        bool open = true;
        panel.draw(data, &open);
        if (!open) npUiPanelSetOpen(data, i, false);
    }
    ImGui::Render();

    // Every back buffer at once, whatever mask or buffer the eyes left.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glDrawBuffer(GL_BACK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_NORMALIZE);
    glDisable(GL_COLOR_MATERIAL);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    glViewport(vp[0], vp[1], vp[2], vp[3]);

    // A text field active in the frame just made has the focus now (ImGui's
    // own flag says so only from the next frame on).
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ui->wants_text = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID ? 1 : 0;
    ui->wants_mouse = io.WantCaptureMouse ? 1 : 0;
}

//------------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------------

bool npUiTakesKey(const NPdata* data, int32_t key, int32_t kind) {
    const NPui* ui = data ? data->ui : nullptr;
    if (!ui) return false;
    const int32_t slot = keySlot(key, kind);
    const bool press = kind == kNPkeyDown || kind == kNPspecialDown;
    if (!press) return slot >= 0 && ui->key_taken[slot];
    if (kind == kNPspecialDown && key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12 &&
        !(ui->field_fkeys & (1u << (key - GLUT_KEY_F1))))
        return false;
    return !ui->hidden && ui->wants_text;
}

void npUiFieldKey(NPdata* data, int32_t glut_special_key) {
    NPui* ui = data ? data->ui : nullptr;
    if (ui && glut_special_key >= GLUT_KEY_F1 && glut_special_key <= GLUT_KEY_F12)
        ui->field_fkeys |= (uint16_t)(1u << (glut_special_key - GLUT_KEY_F1));
}

bool npUiKeyEvent(NPdata* data, int32_t modifiers, int32_t key, int32_t kind) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui || !npUiTakesKey(data, key, kind)) return false;
    const int32_t slot = keySlot(key, kind);
    const bool press = kind == kNPkeyDown || kind == kNPspecialDown;
    if (slot >= 0) ui->key_taken[slot] = press ? 1 : 0;
    queueKey(ui, modifiers, key, kind);
    return true;
}

bool npUiMouseButtonEvent(NPdata* data, int button, int state, int x, int y,
                          void (*scene)(int button, int state, int x, int y)) {
    NPui* ui = data ? data->ui : nullptr;
    const bool down = state == GLUT_DOWN;
    const int slot = button >= 0 && button < 8 ? button : -1;
    bool take = false;
    if (ui && slot >= 0) {
        take = down ? (!ui->hidden && ui->wants_mouse) : ui->button_taken[slot] != 0;
        ui->button_taken[slot] = down && take ? 1 : 0;
    }
    if (ui) {
        queue(ui, kNPuiEventPointer, x, y);
        // ImGui sees every press, so a click on the scene takes the focus off a field.
        const int b = imguiButton(button);
        if (b >= 0) queue(ui, kNPuiEventButton, b, down ? 1 : 0);
        if (take && down && (button == 3 || button == 4)) queue(ui, kNPuiEventWheel, button == 3 ? 1 : -1);
    }
    if (!take && scene) scene(button, state, x, y);
    return take;
}

bool npUiPointerEvent(NPdata* data, int x, int y) {
    NPui* ui = data ? data->ui : nullptr;
    if (!ui) return true;
    queue(ui, kNPuiEventPointer, x, y);
    for (uint8_t taken : ui->button_taken)
        if (taken) return false;
    return true;
}

void npUiPointerLeft(NPdata* data) {
    if (NPui* ui = data ? data->ui : nullptr) queue(ui, kNPuiEventPointer, -1, -1);
}

