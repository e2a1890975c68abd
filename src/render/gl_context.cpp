// SPDX-License-Identifier: MIT
// Per-context lists and textures, keyed by the GLUT window whose context holds
// them. An entry is trusted only while its lists still exist in the current
// context: a window id GLUT hands out again after a window went away gets new ones.
#include "render/gl_context.h"

#include <GL/freeglut.h>

#include <cstring>

#include "core/console.h"
#include "render/glyph.h"
#include "render/texture.h"

static uint32_t nextStamp(const NPdata* data) {
    uint32_t last = 0;
    for (const NPglContextCache& c : data->render.gl_contexts)
        if (c.stamp > last) last = c.stamp;
    return last + 1;
}

static NPglContextCache* entryFor(NPdata* data, int32_t window) {
    for (NPglContextCache& c : data->render.gl_contexts)
        if (c.window == window && window != 0) return &c;
    return nullptr;
}

// A free entry, else the one used longest ago.
static NPglContextCache* freshEntry(NPdata* data) {
    NPglContextCache* pick = &data->render.gl_contexts[0];
    for (NPglContextCache& c : data->render.gl_contexts) {
        if (c.window == 0) return &c;
        if (c.stamp < pick->stamp) pick = &c;
    }
    return pick;
}

void npGlContextPrepare(NPdata* data) {
    const int32_t window = glutGetWindow();
    NPglContextCache* c = entryFor(data, window);
    if (c && c->list_base != 0 && glIsList((GLuint)c->list_base) &&
        glIsList((GLuint)c->list_base + kNPgeoCount - 1)) {
        c->stamp = nextStamp(data);
        npGlyphListBasesSet(c->level_bases);
        data->texture_count = c->texture_count;
        data->render.texture_map_count = c->map_count;
        memcpy(data->render.texture_maps, c->maps, sizeof c->maps);
        npPrintf("\nTextures kept: %d in this GL context\n\n", c->map_count);
        return;
    }
    npInitGlyphLists();
    npLoadTextures(data);
    if (!c) c = freshEntry(data);
    memset(c, 0, sizeof *c);
    c->window = window;
    c->stamp = nextStamp(data);
    c->list_base = npGlyphListBase();
    npGlyphListBasesGet(c->level_bases);
    c->texture_count = data->texture_count;
    // The maps of this context are the ones this search found (none: none here).
    c->map_count = 0;
    for (int32_t i = 0; i < data->render.texture_map_count; i++)
        if (glIsTexture(data->render.texture_maps[i])) c->maps[c->map_count++] = data->render.texture_maps[i];
    data->render.texture_map_count = c->map_count;
    memcpy(data->render.texture_maps, c->maps, sizeof c->maps);
}

void npGlContextKeepOnly(NPdata* data, int32_t window) {
    for (NPglContextCache& c : data->render.gl_contexts)
        if (c.window != window) memset(&c, 0, sizeof c);
}
