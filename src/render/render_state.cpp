// SPDX-License-Identifier: MIT
// Render's state in the context record: made on first use, freed with it.
#include "render/render_state.h"

#include <cstdlib>

static void renderFree(NPdata* data) {
    NPrenderState* r = data->render.state;
    if (!r) return;
    npBatchDelete(r->batch);
    npPinBoundCacheFree(r->bounds);
    npPinWalkFree(r->walk);
    free(r->levels);
    delete r;
    data->render.state = nullptr;
    data->hooks.render_free = nullptr;
}

NPrenderState* npRenderMake(NPdata* data) {
    if (data->render.state) return data->render.state;
    // Small records, as the batch's growing arrays are: allocated as they are.
    NPrenderState* r = new NPrenderState{};
    // Without the level table every glyph is drawn at full detail.
    r->levels = static_cast<uint8_t*>(calloc(kNPnodeMax, 1));
    r->batch = npBatchNew();
    data->render.state = r;
    data->hooks.render_free = renderFree;
    return r;
}
