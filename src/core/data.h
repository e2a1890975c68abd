// SPDX-License-Identifier: MIT
// The context record: the whole state of the program, one per process, reached
// through npGetData() and handed to nearly every operation. Written on the main
// thread only; workers read it while the main thread waits (platform/thread.h).
#ifndef VEXA_CORE_DATA_H
#define VEXA_CORE_DATA_H

#include "core/node.h"
#include "core/settings.h"
#include "core/types.h"

struct NPdata;
struct NPundo;  // the history of scene changes, commands/undo.cpp
struct NPcapture;

// Per-line messages of one load (core/load_report.h): how often each came.
constexpr int32_t kNPloadRepeatKinds = 32;
struct NPloadRepeat {
    const char* kind;   // "err" or "warning"
    int32_t code;
    int32_t count;
};
struct NPloadReport {
    int32_t active;     // 1 while a node text is read
    int32_t line;       // the line being read, 0 for none
    int32_t kinds;      // entries used in repeats
    int32_t full_lines; // lines that made no node because the tables were full
    int32_t full_roots; // of those, because the root table was full
    int32_t full_ids;   // of those, because every id had been given out
    NPloadRepeat repeats[kNPloadRepeatKinds];
};
// The on-screen layer's state (display/hud.h); core only carries the pointer.
struct NPhud;
// The interface layer's state (ui/ui.h).
struct NPui;
// Text lines about a node's source record ('\n' between lines), valid until the
// next call; NULL when there is nothing to show.
using NPrecordFieldsFn = const char* (*)(NPdata* data, int32_t table_id, int32_t record_id);

// Render's working state (render/render_state.h): what the draw passes keep
// from one pass to the next and work with during one.
struct NPrenderState;
// Drawing, owned by render. The pick narrows the view through `cull_narrow`
// and `cull_box`, tests and benchmarks set `draw_full`, the texture command
// reads the maps; everything else is render's own, in `state`.
struct NPrenderData {
    // The draw pass skips roots outside the view and draws small glyphs coarser.
    // `cull_box` (x0, y0, x1, y1 in window pixels, end exclusive) narrows the view
    // to the pixels a pick reads when `cull_narrow` is set; `draw_full` turns both
    // savings off (the tests' reference frames).
    int32_t cull_narrow;
    float cull_box[4];
    int32_t draw_full;
    // The texture maps of the current GL context, in image order: the texture
    // command steps through these (none: through 1..texture_count).
    uint32_t texture_maps[kNPtextureMapMax];
    int32_t texture_map_count;
    // What each GL context (one per GLUT window) already holds, so that a
    // full-screen change reuses it instead of making it again.
    NPglContextCache gl_contexts[kNPglContextMax];
    // Made by render on first use; hooks.render_free (set with it) frees it.
    NPrenderState* state;
};
template <class Node> class NPtreeWalkOf;   // core/tree_walk.h
// Calls a lower layer makes into a higher one: the only way upward. Each entry
// names the layer that fills it and says when it is called and what it may do.
// Process-wide entries are filled in npDataHooks() before the first npDataNew
// (npAppInstallHooks for the program, the test support's builder for the tests)
// and copied into each new context; per-context entries are filled on the
// context by the layer as it makes its state. An entry left empty is skipped, so
// a lower layer runs alone. Every entry runs on the main thread.
struct NPdataHooks {
    // app: switches window and full screen, then registers the callbacks on the
    // window it leaves current; the dispatcher calls it, with a GL context current.
    void (*full_screen_toggle)();
    // commands: the history of scene changes (commands/undo.h), told by the store
    // and the loader what they are about to change; they only record, and only in
    // a context whose history was installed (npNote* below check that).
    void (*node_change)(NPdata* data, NPnode* node);  // before a node record changes
    void (*roots_change)(NPdata* data);               // before the root list changes
    void (*node_free)(NPdata* data, NPnode* node);    // before a node is freed
    void (*scene_file)(NPdata* data);                 // after a load or a complete save
    void (*history_free)(NPdata* data);               // npDataFreeNodes: frees the history

    // Per context: state a higher layer hangs on the context. The layer fills its
    // entry when it makes the state and empties it when it frees it; npDataFreeNodes
    // (with the nodes) or npDataFree (with the context) calls it, and it frees that
    // layer's own state only.
    void (*load_file_ids_free)(NPdata* data);  // io: the id map's tables; with the nodes
    void (*records_free)(NPdata* data);        // import: the scene's source records; with the nodes
    void (*render_free)(NPdata* data);         // render: render.state; with the context
    void (*update_free)(NPdata* data);         // commands: commands.update_parts; with the context
    void (*panels_free)(NPdata* data);         // ui: the panels' state; with the context, before ui_free
    void (*ui_free)(NPdata* data);             // ui: its ImGui context and fonts; before the hud goes
    // import (process-wide, npAppInstallHooks): the lines about a node's source
    // record that the hover box shows as it draws; reads the records only.
    NPrecordFieldsFn record_fields;
};

// Where the camera stands and looks, and what it orbits.
struct NPcameraView {
    NPfloatXYZ translate;
    NPfloatXYZ rotate;
    float proximity;                         // the orbit radius, 0 when not orbiting
};
// The overview (F4, commands/overview.h): the view it glides to and the one it left.
struct NPoverviewState {
    int32_t on;                              // 1 while the overview is the view
    int32_t gliding;                         // 1 while the camera glides to `goal`
    int32_t camera_id;                       // the camera that left `back`
    NPcameraView goal;
    NPcameraView back;
};

// ---- the layers' sub-records of the context. Each is written only by the
// owner named above it; npDataNew and npDataFree set up and release what a
// fresh or a finished context needs, and any layer may read.

// core: the node store's id counters (core/node_store.h) and the load report
// (core/load_report.h). The settings are the user's: app fills them at start-up
// (npStereoSettingsLoad), then only ui changes them as the user asks (the
// Settings panel, the panels' open state, through core/settings.h's keys).
struct NPcoreData {
    int32_t last_id;                         // node store: the last id issued
    int32_t node_id_high;                    // the highest id the id table ever held
    NPloadReport load_report;                // per-line messages of the load under way
    NPstereoSettings settings;               // vexa.conf: viewing geometry, comfort, tracking...
};
// io: the node file writer (io/csv.h), the id map of a load (io/id_map.h) and
// the channel loader (io/channel.h).
struct NPioData {
    char* write_end;                         // end of the buffer write_cursor writes into
    NPtreeWalkOf<NPnode>* write_walk;        // the writer's tree walker, made on first use
    int32_t* load_file_ids;                  // id map: node id -> file id of this load
    struct NPidMapExtra* load_file_ids_more; // id map: further file ids of one node
    // Set when a channel file wrote into channel_data; npDataDefaults clears
    // both together, so a fresh context never touches the 32 MiB.
    int32_t channel_data_dirty;
};
// import: the source records of the scene (import/records.h).
struct NPimportData {
    void* records;                           // NULL until a scene brought records
};
// commands: the node update (commands/update.h), the mouse averaging
// (commands/mouse_motion.h), the history of scene changes (commands/undo.h), the
// quit warning (commands/scene.h) and the overview (commands/overview.h).
struct NPcommandsData {
    NPtreeWalkOf<NPnode>* update_walk;       // the node update's tree walker, made on first use
    // The node update's parts on the worker threads, made on first use;
    // hooks.update_free (set with it) frees it.
    struct NPupdateParts* update_parts;
    float mouse_history_x[kNPmouseHistoryFrames];  // the last ten frames' motion
    float mouse_history_y[kNPmouseHistoryFrames];
    int32_t mouse_history_index;             // where the next frame's motion goes
    NPundo* undo;                            // NULL until installed: nothing recorded
    long long quit_warned_ms;                // when Ctrl+Q last warned of unsaved changes
    NPoverviewState overview;                // F4: the whole scene in view and back
};
// input: the keyboard callbacks (input/keyboard.h).
struct NPinputData {
    int32_t modifier_keys;                   // Shift, Ctrl, Alt keys held (input/keyboard.h bits)
};
// display: the window and its pacing (display/window.h), the on-screen layer
// (display/hud.h), pictures and movies (display/capture.h), labels (display/labels.h).
struct NPdisplayData {
    int32_t gl_stereo_buffers;               // 1 when the GL context has a left/right pair
    int32_t pacing_started;                  // plain path: 1 after the first paced frame
    int32_t pacing_last_ms;                  // plain path: when the last frame began drawing
    NPhud* hud;                              // on-screen layer; NULL without a window
    NPcapture* capture;                      // pictures and movies; NULL until installed
    int32_t labels_hidden;                   // root labels switched off (F3)
};
// display: the per-frame driver npFrameUpdate (display/frame.h), the first
// frame's command line and the playback rate it measures.
struct NPframeData {
    int32_t first_frame_done;                // 1 once argv was processed
    int32_t argument_load_failures;          // files of the command line not loaded
    // Playback: steps taken per second of real time (one step per shown frame,
    // so it follows the frame rate); 0 until measured.
    float playback_steps_per_s;
    long long playback_rate_us;              // when the current measuring span began
    int32_t playback_rate_steps;             // steps taken in it
};

struct NPdata {
    // The classic fields, in their fixed order. Each group names the layer that
    // owns it; npDataNew's defaults (core) set every group first.

    // ---- node tables and counters (separate blocks, allocated once)
    // owner: core (the node store); io's load also writes load_id_map, the
    // orphan lists and load_line_count, render sorts draw_order each pass, and
    // the history restores the counts.
    NPnode** root_nodes;                     // 16383: 0 world, 1 camera, 2 grid, 3+ pins/loaded
    NPnode** draw_order;                     // 16383: roots far to near, per scene pass
    NPnode** node_by_id;                     // 262144: node with id i at i; 0 unused
    NPnode** load_id_map;                    // 262144: file id to node during a load
    int32_t* orphan_parent_ids;              // 262144: parent file ids of orphans
    int32_t* orphan_ids;                     // 262144: file ids of orphans
    int32_t orphan_count;                    // entries used in the orphan lists
    int32_t load_line_count;                 // lines accepted in the current load
    int32_t node_count;                      // nodes in existence
    int32_t root_count;                      // entries used in root_nodes

    // ---- selection
    // owner: commands (selection); the node store, a load and an import set it
    // as they build a scene.
    int32_t root_index;                      // root of the current selection
    NPnode* selected_node;                   // what node commands act on
    NPnode* selected_camera;                 // the active camera
    NPnode* selected_grid;                   // last grid selected or created
    NPnode* selected_pin;                    // last pin selected
    int32_t pin_root_index;                  // root of the last pin; the orbit target
    int32_t select_all;                      // direction of the next select-all

    // ---- field-map registry
    // owner: core (set with the node tables, never changed)
    const NPmapRow* field_maps[kNPmapMax];   // 1 type, 2 node, 5 camera, 6 grid, 7 pin
    const NPmapRow* type_map;
    const NPmapRow* node_map;
    const NPmapRow* camera_map;
    const NPmapRow* pin_map;
    const NPmapRow* grid_map;

    // ---- command line
    // owner: app (main's arguments); display's frame driver reads them once
    int32_t argc;
    char** argv;

    // ---- keyboard
    // owner: input (the keyboard callbacks; core/key_bindings sets the defaults)
    int32_t shift_down;                      // Shift alone held at the last key event
    int32_t alt_down;                        // Alt alone held at the last key event
    int32_t key_commands[kNPkeyBanks][kNPkeyMax]; // bank 1 presses, 3 releases

    // ---- mouse
    // owner: input (the mouse callbacks); commands' mouse motion averages and
    // consumes the motion and glides the orbit
    int32_t mouse_mode;                      // 0, 2, 4, 5, 6 or 7
    uint8_t mouse_left_down;
    uint8_t mouse_right_down;
    int32_t mouse_x;                         // last pointer position, y down
    int32_t mouse_y;
    float fly_speed;
    float mouse_dx;                          // motion averaged over ten frames
    float mouse_dy;
    float mouse_accum_x;                     // motion since the last frame
    float mouse_accum_y;
    NPfloatXYZ orbit_target;
    int32_t orbit_gliding;

    // ---- display settings
    // owner: display (the window and the pick frame); commands set the
    // normalize, shade and alpha modes and stereo_request, render the texture
    // count, input the pick fields of a click
    int32_t normalize_mode;                  // [2]
    int32_t shade_mode;                      // [1] smooth
    int32_t alpha_mode;                      // [1] subtractive
    int32_t texture_count;                   // highest texture name loaded
    int32_t pick_pass;                       // 1 while the id-colour frame is drawn
    int32_t pick_root_index;                 // [3]
    int32_t pick_id;                         // id read back by the last pick
    int32_t window_width;
    int32_t window_height;
    int32_t pixel_depth;
    float refresh_rate;
    int32_t full_screen;
    int32_t stereo;                          // quad-buffer drawing on
    int32_t stereo_request;                  // consumed by the stereo path
    int32_t window_id;

    // ---- global toggles and scene appearance
    // owner: commands
    int32_t reserved_toggle_1;               // [0]
    int32_t reserved_toggle_2;               // [1]
    int32_t background_white;                // [0]
    NPfloatRGBA background_color;            // clear colour
    uint8_t axis_x;                          // axes commands act on [1, 1, 1]
    uint8_t axis_y;
    uint8_t axis_z;

    // ---- file writing
    // owner: io (the node file writer)
    char* write_cursor;                      // where the next node line goes

    // ---- channels
    // owner: io (the channel loader); display's frame driver advances frame_counter
    float channel_data[kNPchannelMax * kNPchannelSampleMax]; // sample i of k at k*65535+i
    int32_t channel_max;                     // [30]
    int32_t frame_counter;                   // playback position
    int32_t playback_word;                   // a further playback word, held only
    int32_t frame_limit;                     // playback cycle length

    // ---- record web page
    // owner: display's frame driver (a page address on the command line)
    char record_page_address[kNPpageAddressMax];

    // ---- motion steps
    // owner: core (set once by npDataNew); commands read them
    float motion_step;                       // [0.2]
    float motion_step_fast;                  // [2.0] with Shift

    // ---- implementation state (not part of the record's classic layout), one
    // sub-record per layer; each is written by the owner its declaration names.
    NPdataHooks hooks;                       // copied from npDataHooks() by npDataNew
    NPcoreData core;
    NPioData io;
    NPimportData import;
    NPcommandsData commands;
    NPrenderData render;                     // drawing: render's, see NPrenderData
    NPinputData input;
    NPui* ui;                                // interface layer (ui/ui.h); NULL without a window
    NPdisplayData display;
    NPframeData frame;
};

// The history's hooks, called by the layers that change nodes.
inline void npNoteNodeChange(NPdata* data, NPnode* node) {
    if (data->commands.undo && data->hooks.node_change && node) data->hooks.node_change(data, node);
}
inline void npNoteRootsChange(NPdata* data) {
    if (data->commands.undo && data->hooks.roots_change) data->hooks.roots_change(data);
}
inline void npNoteNodeFree(NPdata* data, NPnode* node) {
    if (data->commands.undo && data->hooks.node_free && node) data->hooks.node_free(data, node);
}
inline void npNoteSceneFile(NPdata* data) {
    if (data->commands.undo && data->hooks.scene_file) data->hooks.scene_file(data);
}

// Allocates the context, builds the node tables and the initial scene, sets the
// defaults and publishes the process-wide pointer. Returns NULL (after
// "err 4213 ...") when the memory cannot be had. `select_camera` as for
// npInitScene: false for a scene that is only written to a file.
[[nodiscard]] NPdata* npDataNew(bool select_camera = true);
// Frees every node, every table and the context; clears the process-wide pointer
// when it points here. Tests and the end of the main loop use it.
void npDataFree(NPdata* data);
// Frees every node and the node tables but not the record itself (the fuzz
// targets rebuild one record for every input).
void npDataFreeNodes(NPdata* data);
// The process-wide context pointer (NULL before npDataNew).
NPdata* npGetData();
// The hooks every new context starts with; the layers above fill them in before
// the first npDataNew.
NPdataHooks* npDataHooks();

void npDataDefaults(NPdata* data);
void npDisplayDefaults(NPdata* data);
void npInputReset(NPdata* data);

// The built-in record page address, a setting (see data.cpp).
extern const char* const kNPrecordPageDefault;

#endif
