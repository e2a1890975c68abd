// SPDX-License-Identifier: MIT
// The context record: allocation, defaults and the process-wide pointer.
#include "core/data.h"

#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/key_bindings.h"
#include "core/node_pool.h"
#include "core/node_store.h"
#include "core/tree_walk.h"

// The record page a node's record id is appended to ("?id=N"). A setting: the
// command line replaces it with any argument beginning with "http".
const char* const kNPrecordPageDefault = "http://localhost/vexa/record";

// The one context of the process and the hooks every new one starts with:
// process-wide by design (npGetData), set on the main thread before the main
// loop and never by a worker.
static NPdata* s_data = nullptr;
static NPdataHooks s_hooks = {};

NPdata* npGetData() { return s_data; }

NPdataHooks* npDataHooks() { return &s_hooks; }

NPdata* npDataNew(bool select_camera) {
    NPdata* data = (NPdata*)calloc(1, sizeof(NPdata));
    if (!data) {
        npPrintf("err 4213 - malloc failed cannot run app \n");
        return nullptr;
    }
    npPrintf("Starting...\n");
    data->hooks = s_hooks;
    if (!npInitScene(data, select_camera)) {
        npDataFree(data);
        return nullptr;
    }
    npDataDefaults(data);
    data->motion_step = 0.2f;
    data->motion_step_fast = 2.0f;
    s_data = data;
    return data;
}

void npDataFreeNodes(NPdata* data) {
    // The history names nodes by id; it goes with them.
    if (data->commands.undo && data->hooks.history_free) data->hooks.history_free(data);
    // Every node in existence is in the id table, orphans held below the world
    // root included, so the table frees them all.
    if (data->node_by_id) {
        const int32_t ids = data->core.node_id_high < kNPnodeMax ? data->core.node_id_high + 1 : kNPnodeMax;
        for (int32_t id = 1; id < ids; id++) {
            NPnode* node = data->node_by_id[id];
            if (!node) continue;
            free(node->data);
            free(node->children);
            npNodePoolFree(node);
        }
    }
    if (data->hooks.load_file_ids_free) data->hooks.load_file_ids_free(data);
    npTreeWalkFree(&data->commands.update_walk);
    // The update's parts go with the scene they were sized for, as its walk does.
    if (data->hooks.update_free) data->hooks.update_free(data);
    npTreeWalkFree(&data->io.write_walk);
    free(data->root_nodes);
    free(data->draw_order);
    free(data->node_by_id);
    free(data->load_id_map);
    free(data->orphan_parent_ids);
    free(data->orphan_ids);
    data->root_nodes = data->draw_order = data->node_by_id = data->load_id_map = nullptr;
    data->core.node_id_high = 0;
    data->orphan_parent_ids = data->orphan_ids = nullptr;
    // The source records belong to the nodes' scene.
    if (data->hooks.records_free) data->hooks.records_free(data);
    data->hooks.records_free = nullptr;
}

void npDataFree(NPdata* data) {
    if (!data) return;
    npDataFreeNodes(data);
    if (data->hooks.panels_free) data->hooks.panels_free(data);
    if (data->hooks.ui_free) data->hooks.ui_free(data);  // before the hud, which it may read
    free(data->display.hud);  // a plain record (display/hud.h)
    if (data->hooks.render_free) data->hooks.render_free(data);
    if (data->hooks.update_free) data->hooks.update_free(data);
    if (s_data == data) s_data = nullptr;
    free(data);
}

void npDataDefaults(NPdata* data) {
    npKeyBindingsInit(data);
    npDisplayDefaults(data);
    data->reserved_toggle_1 = 0;
    data->reserved_toggle_2 = 1;
    data->background_white = 0;
    data->background_color = {0.0f, 0.0f, 0.0f, 0.0f};
    data->axis_x = data->axis_y = data->axis_z = 1;
    data->argc = 0;
    data->argv = nullptr;
    data->write_cursor = nullptr;
    data->io.write_end = nullptr;
    // 32 MiB: cleared only when a channel file wrote into it, so a fresh context
    // (zero-filled) never touches the pages, and stays that much smaller.
    if (data->io.channel_data_dirty) memset(data->channel_data, 0, sizeof data->channel_data);
    data->io.channel_data_dirty = 0;
    data->channel_max = 30;
    data->frame_counter = 0;
    data->playback_word = 0;
    data->frame_limit = 0;
    memset(data->record_page_address, 0, sizeof data->record_page_address);
    strncpy(data->record_page_address, kNPrecordPageDefault, kNPpageAddressMax - 1);
    npStereoSettingsDefaults(&data->core.settings);
}

void npDisplayDefaults(NPdata* data) {
    data->normalize_mode = 2;
    data->shade_mode = 1;
    data->alpha_mode = 1;
    data->texture_count = 0;
    data->pick_pass = 0;
    data->pick_root_index = 3;
    data->pick_id = 0;
    data->window_width = 0;
    data->window_height = 0;
    data->pixel_depth = 0;
    data->refresh_rate = 0.0f;
    data->full_screen = 0;
    data->stereo = 0;
    data->stereo_request = 0;
    data->window_id = 0;
}

void npInputReset(NPdata* data) {
    data->mouse_mode = 0;
    data->mouse_left_down = 0;
    data->mouse_right_down = 0;
    data->mouse_x = 0;
    data->mouse_y = 0;
    data->fly_speed = 0.0f;
    data->mouse_dx = 0.0f;
    data->mouse_dy = 0.0f;
    data->mouse_accum_x = 0.0f;
    data->mouse_accum_y = 0.0f;
    data->orbit_target = {0.0f, 0.0f, 0.0f};
    data->orbit_gliding = 0;
}
