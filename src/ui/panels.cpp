// SPDX-License-Identifier: MIT
// The panels (see panels.h).
#include "ui/panels.h"

#include <GL/freeglut.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "commands/find.h"
#include "commands/node_view.h"
#include "commands/select.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/palette.h"
#include "import/import.h"
#include "import/records.h"
#include "platform/settings_file.h"
#include "ui/ui.h"

namespace {

// Room for 255 bytes of query and the closing zero. ImGui gets the size through sizeof p->query,
// so the array and the field's limit change together.
constexpr size_t kQueryMax = 256;

// What the panels remember from one frame to the next. ImGui keeps no such data for them and each
// draw function gets only data and its open flag, so it all hangs on data->ui->panel_state:
// state() makes it on first use and freePanels deletes it.
struct Panels {
    // Find
    NPfind find;
    // The field's edit buffer, which ImGui writes into. live_query is the copy that drawFind puts
    // back after Escape.
    char query[kQueryMax] = {};
    std::string live_query;           // the query as last searched
    bool focus_query = false;
    // An index into find.matches(), not a node id, so it means nothing once the list changes. A
    // new query or a refresh puts it back to 0.
    int32_t highlighted = 0;          // the row Return selects
    // A request good for one frame: drawFind scrolls and sets it back to -1, so the user can then
    // scroll freely.
    int32_t scroll_to = -1;           // a row the list brings into view
    // Outline
    std::unordered_set<int32_t> open; // ids of the nodes shown opened
    // Starts at -1 because 0 stands for "nothing selected". The first frame thus counts as a move
    // whatever the selection is.
    int32_t followed = -1;            // id of the selection the outline last showed
    // Refilled on each frame the outline is drawn. The rows hold node pointers, so they are good
    // for that frame's walk and not for keeping.
    std::vector<NPoutlineRow> rows;
    // Settings
    bool settings_dirty = false;
    // The window size each panel was last placed for (Find, Outline, Inspector,
    // Legend, Settings).
    ImVec2 placed_for[5] = {};
};

// The cast gives delete the real type, so the strings, the set and the vectors are released too.
// Clearing the pointer lets a later state() start afresh instead of using freed memory.
void freePanels(NPdata* data) {
    if (data->ui) {
        delete static_cast<Panels*>(data->ui->panel_state);
        data->ui->panel_state = nullptr;
    }
    data->hooks.panels_free = nullptr;
}

// Only drawn, installed or opened with the layer in place (data->ui).
Panels* state(NPdata* data) {
    // The state and its hook are set together, so the hook is there whenever there is something to
    // free. Callers must have checked data->ui, which is read here without a test.
    if (!data->ui->panel_state) {
        data->ui->panel_state = new Panels();
        data->hooks.panels_free = freePanels;
    }
    return static_cast<Panels*>(data->ui->panel_state);
}

// Panels stand along the window's edges, clear of the middle where the scene's
// subject is, and of the status line at the bottom. A panel is placed again
// whenever the window's size changes (the window opens small and then takes the
// screen), so that it keeps to its edge; between those, the user may move it.
void place(Panels* p, int slot, float x, float y, float w, float h, bool right) {
    // x, y, w and h are in font heights, and with right set x counts from the right edge. With a
    // 16 pixel font and a 1920 by 1080 window, Settings (y 47, h 18) asks for top 752 and height
    // 288. The bottom limit is 1080 - 48 = 1032, so top becomes 1032 - 288 = 744, and left is 1920
    // - 12.8 - 384 = 1523.2.
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const float px = ImGui::GetFontSize();
    // Each panel has its own slot, so one that was not drawn while the window changed size still
    // notices when it is next drawn. The slots start at zero, which makes the first call count as
    // a resize.
    ImVec2& placed_for = p->placed_for[slot];
    const bool resized = placed_for.x != size.x || placed_for.y != size.y;
    placed_for = size;
    // Within the window, above the status line's two rows.
    const float bottom = std::max(px * 4.0f, size.y - 3.0f * px);
    // A window too low for the panel shortens it, but not below four font heights. The next line
    // then moves it up so that its lower end stays above the status line.
    const float height = std::min(h * px, std::max(px * 4.0f, bottom - px));
    const float top = std::max(0.0f, std::min(y * px, bottom - height));
    const ImVec2 at(right ? std::max(0.0f, size.x - x * px - w * px) : x * px, top);
    // Always overrides where the user put the panel, so it is used just for the frame that sees a
    // new size. FirstUseEver leaves a window that already has a place alone. The SetNext calls
    // below act on the next Begin, so place() has to run before it.
    const ImGuiCond cond = resized ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    ImGui::SetNextWindowPos(at, cond);
    ImGui::SetNextWindowSize(ImVec2(w * px, height), cond);
    ImGui::SetNextWindowBgAlpha(0.85f);
}

//------------------------------------------------------------------------------
// Find
//------------------------------------------------------------------------------

void drawFind(NPdata* data, bool* open) {
    Panels* p = state(data);
    place(p, 0, 0.8f, 0.8f, 24.0f, 22.0f, false);
    // Begin returns false when the panel is collapsed or fully clipped, yet ImGui still wants the
    // matching End. The early return also leaves focus_query and scroll_to pending until the panel
    // is really drawn.
    if (!ImGui::Begin("Find", open)) {
        ImGui::End();
        return;
    }
    // The highlighted row number belonged to the list before the refresh, so it goes back to the
    // first row. This runs before matches() is read below.
    if (p->find.refresh(data)) p->highlighted = 0;
    // SetKeyboardFocusHere acts on the next widget, so it must stay ahead of the query field. The
    // flag is cleared at once, or the field would take the focus back on every frame.
    if (p->focus_query) {
        ImGui::SetKeyboardFocusHere();
        p->focus_query = false;
    }
    ImGui::SetNextItemWidth(-1.0f);
    // Ctrl+F takes the whole query, so typing starts a new search.
    const bool entered = ImGui::InputTextWithHint("##query", "part of a label or a value, or #id", p->query,
                                                  sizeof p->query,
                                                  ImGuiInputTextFlags_EnterReturnsTrue |
                                                      ImGuiInputTextFlags_AutoSelectAll);
    // Escape leaves the field; the field's own Escape would also put back the
    // text it had when it took the focus, losing the search just typed.
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        // Suppose the field took the focus with "ab" and the user typed "abc": ImGui puts "ab"
        // back on Escape and this restores "abc". The branch comes before the edit test, so
        // ImGui's own change of the text does not start a search for "ab".
        snprintf(p->query, sizeof p->query, "%s", p->live_query.c_str());
    } else if (ImGui::IsItemEdited()) {
        // The search runs on each edit, not on Return. With EnterReturnsTrue the field's return
        // value reports only Return, so edits have to be asked for through IsItemEdited.
        p->find.setQuery(p->query);
        p->live_query = p->query;
        p->highlighted = 0;
        p->scroll_to = 0;
    }
    const std::vector<int32_t>& matches = p->find.matches();
    // F3 in the field: the next match (elsewhere F3 keeps its own meaning,
    // since a key only comes here while the field has the focus).
    if (ImGui::IsItemActive() && ImGui::IsKeyPressed(256 + GLUT_KEY_F3, false) && p->find.next(data)) {
        p->highlighted = p->find.current();
        p->scroll_to = p->highlighted;
    }
    if (entered && !matches.empty()) {
        // The highlight may come from find.current(), so it is checked against the list before it
        // is used as an index. With no matches Return selects nothing.
        if (p->highlighted < 0 || p->highlighted >= (int32_t)matches.size()) p->highlighted = 0;
        p->find.select(data, p->highlighted);
    }
    // Return leaves the focus in the field, so F3 goes on to the next match.
    if (entered) ImGui::SetKeyboardFocusHere(-1);
    if (p->query[0] == 0) ImGui::TextDisabled("%zu nodes with records", p->find.size());
    else ImGui::Text("%zu matches", matches.size());
    ImGui::SameLine();
    if (ImGui::Button("Mark all") && !matches.empty()) p->find.markAll(data);
    ImGui::Separator();
    // The list scrolls in a child window of its own, so the query field and the count stay in
    // view. The SetScrollY below acts on this child, and EndChild is due whatever BeginChild
    // returned.
    ImGui::BeginChild("##matches");
    ImGuiListClipper clipper;
    clipper.Begin((int)matches.size());
    if (p->scroll_to >= 0) {
        // The row's offset is its number times the height of one text row: at 20 pixels a row, row
        // 10 lies at 200. This holds only while each match is a single Selectable line.
        ImGui::SetScrollY(p->scroll_to * ImGui::GetTextLineHeightWithSpacing());
        p->scroll_to = -1;
    }
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) {
            // The text is built just for the rows the clipper shows, so a long list costs no more
            // than what is in view. The row number serves as ImGui id because two matches may read
            // the same.
            const std::string text = p->find.describe(data, matches[(size_t)i]);
            ImGui::PushID(i);
            if (ImGui::Selectable(text.c_str(), i == p->highlighted)) {
                p->highlighted = i;
                p->find.select(data, i);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

//------------------------------------------------------------------------------
// Outline
//------------------------------------------------------------------------------

void drawOutline(NPdata* data, bool* open) {
    Panels* p = state(data);
    place(p, 1, 0.8f, 24.0f, 24.0f, 20.0f, false);
    if (!ImGui::Begin("Outline", open)) {
        ImGui::End();
        return;
    }
    // Follow the selection: open the way down to it and bring its row into view.
    const NPnode* selected = data->selected_node;
    const int32_t selected_id = selected ? selected->id : 0;
    const bool moved = selected_id != p->followed;
    if (moved && selected) {
        const std::vector<const NPnode*> path = npOutlinePath(selected);
        // The loop stops one short of the path's end, so with a path of three nodes the first two
        // are opened and the last is left as it was. The ids must go in before npOutlineRows runs,
        // or the selected node would have no row to scroll to.
        for (size_t i = 0; i + 1 < path.size(); i++) p->open.insert(path[i]->id);
    }
    // Reached only when the panel is really drawn, so a selection made while it was collapsed is
    // still followed once it is expanded.
    p->followed = selected_id;
    npOutlineRows(data, p->open, &p->rows);
    // The scroll arithmetic and the clipper both rely on this one height, so every row must be
    // exactly one frame high.
    const float row_height = ImGui::GetFrameHeightWithSpacing();
    if (moved && selected) {
        for (size_t r = 0; r < p->rows.size(); r++) {
            if (p->rows[r].node != selected) continue;
            // With rows of 24 pixels and a view of 320, row 40 starts at 960. At scroll 0 that is
            // beyond 320 - 72 = 248, so the scroll becomes 960 - 128 = 832 and the row lands 40
            // percent down the view. A row already in view does not move the list.
            const float y = (float)r * row_height;
            const float view = ImGui::GetWindowHeight();
            if (y < ImGui::GetScrollY() || y > ImGui::GetScrollY() + view - 3 * row_height)
                ImGui::SetScrollY(y - view * 0.4f);
            break;
        }
    }
    int32_t clicked = 0;
    ImGuiListClipper clipper;
    clipper.Begin((int)p->rows.size(), row_height);
    const float indent = ImGui::GetFontSize();
    while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; r++) {
            const NPoutlineRow row = p->rows[(size_t)r];
            const NPnode* n = row.node;
            // The node's id, not the row number, because opening a node shifts the rows below it
            // and their ImGui ids must not shift with them.
            ImGui::PushID(n->id);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + indent * (float)row.depth);
            if (n->child_count > 0) {
                const bool is_open = p->open.count(n->id) != 0;
                if (ImGui::ArrowButton("##open", is_open ? ImGuiDir_Down : ImGuiDir_Right)) {
                    // The rows of this frame are already built, so the change shows on the next
                    // one. Only this node's id is removed; ids of opened nodes below it stay in
                    // the set.
                    if (is_open) p->open.erase(n->id);
                    else p->open.insert(n->id);
                }
            } else {
                // An empty box the size of the arrow button keeps a leaf's label in line with its
                // siblings' and its row at the height the clipper was given.
                ImGui::Dummy(ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
            }
            ImGui::SameLine();
            std::string text = npOutlineLabel(data, n);
            if (n->child_count > 0) text += "  (" + std::to_string(n->child_count) + ")";
            ImGui::AlignTextToFramePadding();
            if (ImGui::Selectable(text.c_str(), n == selected)) clicked = n->id;
            ImGui::PopID();
        }
    }
    ImGui::End();
    // After the frame's walk, which a selection could change under it.
    if (clicked) {
        npSelectAndFly(data, data->node_by_id[clicked]);
        // Without this the next frame would see a moved selection and might scroll the list under
        // the mouse. The id is read back from data, since the command decides what is selected in
        // the end.
        p->followed = data->selected_node ? data->selected_node->id : 0;   // already in view
    }
}

//------------------------------------------------------------------------------
// Inspector
//------------------------------------------------------------------------------

// One stepped property: its value, and the key's command back and forth.
void stepRow(NPdata* data, const char* name, const std::string& value, int32_t property, bool back_too,
             const char* back_label = "<", const char* next_label = ">") {
    // The button labels repeat from row to row, so the name sets their ids apart; it must be
    // unique within the panel. The value was made into text before the call, so a step shows on
    // the next frame.
    ImGui::PushID(name);
    ImGui::TextUnformatted(name);
    ImGui::SameLine(ImGui::GetFontSize() * 6.0f);
    if (back_too) {
        if (ImGui::SmallButton(back_label)) npNodeViewStep(data, property, -1);
        ImGui::SameLine();
    }
    if (ImGui::SmallButton(next_label)) npNodeViewStep(data, property, 1);
    ImGui::SameLine();
    ImGui::TextUnformatted(value.c_str());
    ImGui::PopID();
}

// node is only read here: npNodeViewSet gets data and no node, so the caller has to pass the
// selected one. The values are fetched anew each frame, so changes made elsewhere show up as well.
void vectorRow(NPdata* data, const NPnode* node, const char* name, int32_t vector) {
    NPfloatXYZ v = npNodeViewGet(node, vector);
    float values[3] = {v.x, v.y, v.z};
    ImGui::PushID(name);
    ImGui::TextUnformatted(name);
    ImGui::SameLine(ImGui::GetFontSize() * 6.0f);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputFloat3("##v", values, "%.3f");
    // The value is taken when the field is left, one step for the whole edit.
    if (ImGui::IsItemDeactivatedAfterEdit()) npNodeViewSet(data, vector, {values[0], values[1], values[2]});
    ImGui::PopID();
}

// Nothing is cached: each frame reads data->selected_node again, and edits go out through the node
// view commands instead of being written to the node here.
void drawInspector(NPdata* data, bool* open) {
    place(state(data), 2, 0.8f, 0.8f, 24.0f, 26.0f, true);
    if (!ImGui::Begin("Inspector", open)) {
        ImGui::End();
        return;
    }
    const NPnode* node = data->selected_node;
    if (!node) {
        ImGui::TextDisabled("nothing selected");
        ImGui::End();
        return;
    }
    ImGui::Text("%s %d", npNodeTypeName(node->type), node->id);
    if (node->record_id != 0) {
        ImGui::SameLine();
        ImGui::Text("  record %d", node->record_id);
        // The label is data, so it goes through "%s"; used as the format itself, a percent sign in
        // it would be read as a conversion.
        if (const char* label = npNodeRecordLabel(data, node)) ImGui::TextWrapped("%s", label);
    }
    ImGui::Text("level %d, %d children", node->branch_level, node->child_count);
    // A record id of 0 means the node has no record, and the lookup is skipped. A null result
    // likewise leaves the whole section out.
    if (const char* lines = node->record_id ? npRecordFields(data, node->table_id, node->record_id) : nullptr) {
        if (ImGui::CollapsingHeader("Record", ImGuiTreeNodeFlags_DefaultOpen)) ImGui::TextWrapped("%s", lines);
    }
    if (ImGui::CollapsingHeader("Node", ImGuiTreeNodeFlags_DefaultOpen)) {
        vectorRow(data, node, "position", kNPnodeViewPosition);
        vectorRow(data, node, "rotation", kNPnodeViewRotation);
        vectorRow(data, node, "scale", kNPnodeViewScale);
        const NPubyteRGBA c = node->color;
        // The swatch is drawn opaque even for a transparent node, so its colour stays readable;
        // the opacity row gives the alpha as a number from 0 to 255.
        ImGui::ColorButton("##swatch", ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f),
                           ImGuiColorEditFlags_NoTooltip, ImVec2(ImGui::GetFontSize(), ImGui::GetFontSize()));
        ImGui::SameLine();
        stepRow(data, "colour", std::to_string(node->color_index), kNPnodeViewColour, true);
        stepRow(data, "opacity", std::to_string(c.a), kNPnodeViewOpacity, true, "-", "+");
        stepRow(data, "geometry", npGeometryName(node->geometry), kNPnodeViewGeometry, true);
        stepRow(data, "texture", node->texture_id ? std::to_string(node->texture_id) : "none", kNPnodeViewTexture, true);
        // The labels differ but stepRow still sends -1 for the left button and 1 for the right, so
        // what "facet" does rests on how npNodeViewStep takes -1 for the topology.
        stepRow(data, "topology", std::string(npTopologyName(node->topo)) + ", facet " + std::to_string(node->facet),
                kNPnodeViewTopology, true, "facet", "next");
        // A yes or no value needs no way back, so back_too is false and the empty back label is
        // not drawn.
        stepRow(data, "frozen", node->freeze ? "yes" : "no", kNPnodeViewFreeze, false, "", "switch");
        stepRow(data, "hidden", node->hide ? "yes" : "no", kNPnodeViewHide, false, "", "switch");
    }
    ImGui::End();
}

//------------------------------------------------------------------------------
// Legend
//------------------------------------------------------------------------------

ImVec4 paletteColour(int32_t index) {
    NPubyteRGBA c = {};
    npPaletteColor(&index, &c);
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
}

// Leaves the cursor on the same line for the text that follows. The button's id is the same each
// time, so a caller that draws several in a loop must push an id for each.
void swatch(int32_t index) {
    const float s = ImGui::GetFontSize();
    ImGui::ColorButton("##c", paletteColour(index), ImGuiColorEditFlags_NoTooltip, ImVec2(s, s));
    ImGui::SameLine();
}

void mappingLine(const char* what, const NPlegendMapping& m) {
    ImGui::TextDisabled("%s", what);
    ImGui::SameLine(ImGui::GetFontSize() * 4.5f);
    if (m.column.empty() || m.how == kNPlegendNone) {
        ImGui::TextUnformatted(m.column.empty() ? "none" : m.column.c_str());
        return;
    }
    ImGui::TextUnformatted(m.column.c_str());
}

// What one import mapped to the glyphs: the columns, the colour categories with
// their swatches, the size scale's range and whether it is logarithmic.
void drawOneLegend(const NPlegend& legend) {
    mappingLine("label", legend.label);
    mappingLine("size", legend.size);
    if (!legend.size.column.empty())
        ImGui::Text("      %g to %g, %s", legend.size.low, legend.size.high,
                    legend.size.log_scale ? "logarithmic" : "linear");
    mappingLine("colour", legend.colour);
    // Keeps the numbered ids of the swatches and ramp blocks in a scope of their own. Each case
    // leaves by break, so the PopID after the switch is always reached.
    ImGui::PushID("colour");
    switch (legend.colour.how) {
    case kNPlegendCategories:
        for (size_t i = 0; i < legend.colour.values.size(); i++) {
            ImGui::PushID((int)i);
            swatch(legend.colour.values[i].code);
            ImGui::TextUnformatted(legend.colour.values[i].value.empty() ? "(empty)" : legend.colour.values[i].value.c_str());
            ImGui::PopID();
        }
        if (legend.colour.other_values > 0) {
            swatch(npImportOtherColour());
            ImGui::Text("%lld other values", (long long)legend.colour.other_values);
        }
        break;
    case kNPlegendRamp: {
        int32_t count = 0;
        const int32_t* ramp = npImportColourRamp(&count);
        ImGui::Text("%g", legend.colour.low);
        for (int32_t i = 0; i < count; i++) {
            // -1 asks for ImGui's usual gap and 0 for none: the first block stands off from the
            // low value, and the rest touch to form one strip. With a count of 0 just the two end
            // values are shown.
            ImGui::SameLine(0.0f, i == 0 ? -1.0f : 0.0f);
            ImGui::PushID(i);
            const float s = ImGui::GetFontSize();
            ImGui::ColorButton("##r", paletteColour(ramp[i]), ImGuiColorEditFlags_NoTooltip, ImVec2(s, s));
            ImGui::PopID();
        }
        ImGui::SameLine();
        ImGui::Text("%g", legend.colour.high);
        break;
    }
    case kNPlegendTower: ImGui::TextDisabled("      every tower its own colour"); break;
    default: break;
    }
    ImGui::PopID();
    mappingLine("shape", legend.shape);
    // Here a value's code is a geometry, whereas in the colour categories above it is a palette
    // index.
    for (const NPlegendValue& v : legend.shape.values)
        ImGui::Text("      %s: %s", v.value.empty() ? "(empty)" : v.value.c_str(), npGeometryName(v.code));
    if (legend.shape.other_values > 0) ImGui::Text("      %lld other values", (long long)legend.shape.other_values);
}

void drawLegend(NPdata* data, bool* open) {
    place(state(data), 3, 0.8f, 28.0f, 22.0f, 18.0f, true);
    if (!ImGui::Begin("Legend", open)) {
        ImGui::End();
        return;
    }
    const std::vector<int32_t> tables = npRecordsTables(data);
    int shown = 0;
    for (int32_t id : tables) {
        const NPlegend* legend = npRecordsLegend(data, id);
        if (!legend) continue;
        // Two tables may come from the same source, and without the table id their headers would
        // open and close together. Tables with no legend are skipped before the push, so pushes
        // and pops stay paired.
        ImGui::PushID(id);
        if (ImGui::CollapsingHeader(legend->source.empty() ? "records" : legend->source.c_str(),
                                    ImGuiTreeNodeFlags_DefaultOpen))
            drawOneLegend(*legend);
        ImGui::PopID();
        shown++;
    }
    if (!shown) ImGui::TextWrapped("Nothing imported: sizes, colours and shapes are the scene's own.");
    ImGui::End();
}

//------------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------------

// Which panels are open the layer writes itself, whenever they change.
bool panelKey(const NPsettingKey& key) { return strncmp(key.name, "panels", 6) == 0; }

// Builds three parallel arrays without gaps: if keys[2] is skipped, keys[3] goes into slot 2,
// which is why n runs apart from i. texts points into values, whose fixed size keeps the strings
// in place until the write is done.
bool saveSettings(const NPsettingKey* keys) {
    std::string values[kNPstereoSettingCount];
    const char* names[kNPstereoSettingCount];
    const char* texts[kNPstereoSettingCount];
    int32_t n = 0;
    for (int32_t i = 0; i < kNPstereoSettingCount; i++) {
        if (panelKey(keys[i])) continue;
        values[n] = npSettingValueText(keys[i]);
        names[n] = keys[i].name;
        texts[n] = values[n].c_str();
        n++;
    }
    if (!npSettingsFileWrite(names, texts, n)) return false;
    npPrintf("Settings saved to %s\n", npPlatformSettingsPath().c_str());
    return true;
}

void drawSettings(NPdata* data, bool* open) {
    Panels* p = state(data);
    place(p, 4, 0.8f, 47.0f, 24.0f, 18.0f, true);
    if (!ImGui::Begin("Settings", open)) {
        ImGui::End();
        return;
    }
    NPsettingKey keys[kNPstereoSettingCount];
    // The keys carry pointers to the settings' own fields, so a widget below changes the live
    // value at once; saving only writes the file. key.kind tells which type key.field points to,
    // and each case must cast to exactly that.
    npStereoSettingKeys(&data->core.settings, keys);
    ImGui::PushItemWidth(ImGui::GetFontSize() * 10.0f);
    for (const NPsettingKey& key : keys) {
        if (panelKey(key)) continue;
        switch (key.kind) {
        case kNPsettingNumber: {
            // The range counts as wide when max / min is over 1000, with 1 in place of a min that
            // is not above zero, which also avoids dividing by zero. A range of 0.1 to 200 gives
            // 2000 and drags logarithmically; 0 to 500 gives 500 and stays linear.
            float* f = static_cast<float*>(key.field);
            // Wide ranges drag logarithmically, so small values stay adjustable.
            const ImGuiSliderFlags flags = key.max / (key.min > 0.0f ? key.min : 1.0f) > 1000.0f
                                               ? ImGuiSliderFlags_Logarithmic : 0;
            // AlwaysClamp holds values typed into the slider to the range too, not just dragged
            // ones.
            if (ImGui::SliderFloat(key.name, f, key.min, key.max, "%.3g", flags | ImGuiSliderFlags_AlwaysClamp))
                p->settings_dirty = true;
            break;
        }
        case kNPsettingFlag: {
            uint8_t* b = static_cast<uint8_t*>(key.field);
            // ImGui needs a real bool, so the byte is copied out and any nonzero value reads as
            // on. It is written back, as 0 or 1, only when the box is clicked.
            bool on = *b != 0;
            if (ImGui::Checkbox(key.name, &on)) {
                *b = on ? 1 : 0;
                p->settings_dirty = true;
            }
            break;
        }
        case kNPsettingChoice: {
            int32_t* index = static_cast<int32_t*>(key.field);
            int32_t n = 0;
            while (key.choices && key.choices[n]) n++;
            // The list of choices ends with a null pointer. With no list or an empty one there is
            // nothing to show, and choices[0] below must not be touched.
            if (n == 0) break;
            // An index out of range shows the first choice but leaves the stored value as it is
            // until the user picks one.
            const char* shown = *index >= 0 && *index < n ? key.choices[*index] : key.choices[0];
            if (ImGui::BeginCombo(key.name, shown)) {
                for (int32_t i = 0; i < n; i++)
                    if (ImGui::Selectable(key.choices[i], i == *index)) {
                        *index = i;
                        p->settings_dirty = true;
                    }
                ImGui::EndCombo();
            }
            break;
        }
        default: break;
        }
    }
    ImGui::PopItemWidth();
    ImGui::Separator();
    // The flag is cleared only after a successful write, so a failed save keeps the note below. It
    // records edits made in this panel, and setting a value back by hand does not clear it.
    if (ImGui::Button("Save to vexa.conf") && saveSettings(keys)) p->settings_dirty = false;
    if (p->settings_dirty) {
        ImGui::SameLine();
        ImGui::TextDisabled("changed since saved");
    }
    ImGui::End();
}

//------------------------------------------------------------------------------
// The bar that opens and closes them
//------------------------------------------------------------------------------

struct BarEntry { const char* name; const char* title; };
// Each name must match one given to npUiPanelAdd in npPanelsInstall, since drawBar looks the
// panels up by it; the title is just the switch's label.
constexpr BarEntry kBar[] = {
    {"find", "Find"}, {"outline", "Outline"}, {"inspector", "Inspector"}, {"legend", "Legend"},
    {"settings", "Settings"},
};

// A row of switches at the top edge while the panels are shown (F10 hides it
// with them).
void drawBar(NPdata* data, bool*) {
    if (!data->ui->shown) return;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // The pivot of 0.5 centres the bar on that point whatever width its contents give it: in a
    // window 1920 wide its middle is at 960.
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, 0.0f), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.6f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin("##panels", nullptr, flags)) {
        bool first = true;
        for (const BarEntry& e : kBar) {
            const int32_t panel = npUiPanelFind(data, e.name);
            // A panel that is not installed gets no switch. Skipping it before first is cleared
            // keeps SameLine from running ahead of the first switch drawn.
            if (panel < 0) continue;
            if (!first) ImGui::SameLine();
            first = false;
            // A copy, so that a click changes the panel only through npUiPanelSetOpen.
            bool open = npUiPanelIsOpen(data, panel);
            if (ImGui::Checkbox(e.title, &open)) npUiPanelSetOpen(data, panel, open);
        }
    }
    ImGui::End();
}

}  // namespace

void npPanelsFindOpen(NPdata* data) {
    if (!data->ui) return;
    if (data->ui->hidden) {
        // Typing would go to the scene's keys: say why nothing opens.
        npPrintf("Find: the on-screen layer is off; F2 brings it back\n");
        return;
    }
    // Looked up before anything is changed, so without a find panel the other panels are not
    // brought up for nothing.
    const int32_t find = npUiPanelFind(data, "find");
    if (find < 0) return;
    // The call is a toggle, so it is made only when the panels are hidden; otherwise it would hide
    // them.
    if (!data->ui->shown) npUiTogglePanels(data);
    npUiPanelSetOpen(data, find, true);
    // Only a request: drawFind gives the field the focus when it next draws the panel.
    state(data)->focus_query = true;
}

void npPanelsInstall(NPdata* data) {
    if (!data->ui) return;
    // Makes the state and sets its free hook before any panel is drawn.
    state(data);
    npUiPanelAdd(data, "find", drawFind);
    npUiPanelAdd(data, "outline", drawOutline);
    npUiPanelAdd(data, "inspector", drawInspector);
    npUiPanelAdd(data, "legend", drawLegend);
    npUiPanelAdd(data, "settings", drawSettings);
    npUiPanelAdd(data, "panel_bar", drawBar, kNPuiPanelOverlay);
    npUiFieldKey(data, GLUT_KEY_F3);   // the find field's next match
}
