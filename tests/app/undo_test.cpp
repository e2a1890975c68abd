// SPDX-License-Identifier: MIT
// The history of scene changes: edit sequences undone and redone exactly, the
// step lines, loads and presets, the bounds, animation kept out, and the quit
// check for unsaved changes.
#include "commands/undo.h"

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "commands/command.h"
#include "commands/scene.h"
#include "display/frame.h"
#include "core/node_check.h"
#include "core/node_store.h"
#include "commands/mouse_motion.h"
#include "input/mouse_glut.h"
#include "io/csv.h"
#include "platform/platform.h"
#include "commands/select.h"
#include "commands/update.h"
#include "support/context.h"
#include "io/io_support.h"

namespace {

// ---- the scene as values: every node by id with its links as ids, the root
// list, the selection, and the saved text

struct Scene {
    std::map<int32_t, std::vector<uint8_t>> nodes;
    std::vector<int32_t> roots;
    std::vector<int32_t> selection;
    int32_t node_count = 0;
    std::string text;
};

int32_t idOf(const NPnode* n) { return n ? n->id : 0; }

Scene snapshot(NPdata* d) {
    Scene s;
    for (int32_t id = 1; id < kNPnodeMax; id++) {
        const NPnode* n = d->node_by_id[id];
        if (!n) continue;
        NPnode copy = *n;
        copy.data = nullptr;
        copy.parent = (NPnode*)(intptr_t)idOf(n->parent);
        // The child table is compared by the ids it lists; its size is the
        // allocator's business.
        copy.children = nullptr;
        copy.child_capacity = 0;
        std::vector<uint8_t> bytes((const uint8_t*)&copy, (const uint8_t*)&copy + sizeof copy);
        for (int32_t i = 0; i < n->child_count && i < n->child_capacity; i++) {
            int32_t child = idOf(n->children[i]);
            bytes.insert(bytes.end(), (const uint8_t*)&child, (const uint8_t*)&child + sizeof child);
        }
        if (n->data) bytes.insert(bytes.end(), (const uint8_t*)n->data, (const uint8_t*)n->data + npNodeDataBytes(n->type));
        s.nodes[id] = std::move(bytes);
    }
    for (int32_t i = 0; i < d->root_count; i++) s.roots.push_back(idOf(d->root_nodes[i]));
    s.selection = {idOf(d->selected_node), idOf(d->selected_camera), idOf(d->selected_grid),
                   idOf(d->selected_pin), d->root_index, d->pin_root_index, d->select_all};
    s.node_count = d->node_count;
    std::vector<char> buffer(4 << 20);
    int length = npCSVWriteSceneSized(d, buffer.data(), buffer.size());
    if (length > 0) s.text.assign(buffer.data(), (size_t)length);
    return s;
}

// The name of the node field at a byte offset, for the failure message.
std::string fieldAt(size_t offset) {
    static const std::pair<size_t, const char*> kFields[] = {
        {offsetof(NPnode, id), "id"}, {offsetof(NPnode, type), "type"},
        {offsetof(NPnode, selected), "selected"}, {offsetof(NPnode, parent), "parent"},
        {offsetof(NPnode, branch_level), "branch_level"}, {offsetof(NPnode, children), "children"},
        {offsetof(NPnode, child_index), "child_index"}, {offsetof(NPnode, child_count), "child_count"},
        {offsetof(NPnode, channel), "channel"}, {offsetof(NPnode, rotate_vec), "rotate_vec"},
        {offsetof(NPnode, scale), "scale"}, {offsetof(NPnode, translate), "translate"},
        {offsetof(NPnode, origin), "origin"}, {offsetof(NPnode, rotate_rate), "rotate_rate"},
        {offsetof(NPnode, rotate), "rotate"}, {offsetof(NPnode, scale_rate), "scale_rate"},
        {offsetof(NPnode, translate_rate), "translate_rate"}, {offsetof(NPnode, translate_vec), "translate_vec"},
        {offsetof(NPnode, shader), "shader"}, {offsetof(NPnode, geometry), "geometry"},
        {offsetof(NPnode, line_width), "line_width"}, {offsetof(NPnode, ratio), "ratio"},
        {offsetof(NPnode, color_index), "color_index"}, {offsetof(NPnode, color), "color"},
        {offsetof(NPnode, texture_id), "texture_id"}, {offsetof(NPnode, hide), "hide/freeze"},
        {offsetof(NPnode, topo), "topo"}, {offsetof(NPnode, facet), "facet"},
        {offsetof(NPnode, trigger_hi), "triggers"}, {offsetof(NPnode, limit_hi), "limit_hi"},
        {offsetof(NPnode, limit_lo), "limit_lo"}, {offsetof(NPnode, proximity), "proximity"},
        {offsetof(NPnode, segments), "segments"}, {offsetof(NPnode, record_id), "record_id"},
        {sizeof(NPnode), "sub-record"},
    };
    const char* name = "?";
    for (const auto& [at, field] : kFields)
        if (at <= offset) name = field;
    return name;
}

// Field by field, then as saved text. The selection is compared on request:
// stepping through the scene between commands moves it without a step.
void expectSameScene(const Scene& want, const Scene& got, const std::string& label,
                     bool selection = true) {
    EXPECT_EQ(got.node_count, want.node_count) << label;
    EXPECT_EQ(got.roots, want.roots) << label << ": root list";
    if (selection) {
        EXPECT_EQ(got.selection, want.selection) << label << ": selection";
    }
    for (const auto& [id, bytes] : want.nodes) {
        auto found = got.nodes.find(id);
        if (found == got.nodes.end()) {
            ADD_FAILURE() << label << ": id " << id << " is missing";
            continue;
        }
        const std::vector<uint8_t>& other = found->second;
        for (size_t i = 0; i < bytes.size() || i < other.size(); i++) {
            if (i < bytes.size() && i < other.size() && bytes[i] == other[i]) continue;
            ADD_FAILURE() << label << ": id " << id << " differs in " << fieldAt(i);
            break;
        }
    }
    for (const auto& entry : got.nodes)
        if (!want.nodes.count(entry.first)) ADD_FAILURE() << label << ": id " << entry.first << " is extra";
    EXPECT_TRUE(got.text == want.text) << label << ": saved files differ";
}

// A scene with every kind of node: two towers (one marked), nodes of types 2 to
// 4, a grid below the grid root, the first preset camera overwritten, a further
// camera, a root of type 0 and an orphan held below the world root.
std::string richFile() {
    using L = std::vector<std::pair<int, std::string>>;
    std::string text = npTestHeader();
    auto line = [&](int id, int type, int parent, int level, L more = {}) {
        L cols = {{1, std::to_string(id)}, {2, std::to_string(type)}, {5, std::to_string(parent)},
                  {6, std::to_string(level)}, {55, std::to_string(id % 20)}};
        cols.insert(cols.end(), more.begin(), more.end());
        text += npTestNodeLine(cols);
    };
    line(2, 1, 0, 0, {{29, "-20"}});
    line(3, 1, 2, 1, {{30, "7.5"}});
    line(40, 1, 2, 1);
    line(7, 6, 0, 0);
    line(30, 6, 7, 1);
    line(10, 5, 0, 0, {{29, "4"}, {51, "3"}});
    line(11, 5, 10, 1);
    line(12, 5, 11, 2, {{53, "0.25"}});
    line(13, 5, 10, 1);
    line(14, 2, 10, 1);
    line(15, 3, 11, 2);
    line(16, 4, 13, 2);
    line(20, 5, 0, 0, {{4, "1"}});
    line(21, 5, 20, 1, {{4, "1"}});
    line(22, 5, 21, 2);
    line(50, 0, 0, 0);
    line(60, 5, 300000, 1);
    return text;
}

class UndoTest : public ContextTest {
public:
    std::map<int32_t, int32_t> ids;  // file id to node id of the rich scene
    NPtestDir dir;

    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(npUndoInstall(data));
        npTestScriptDialogs(true);
    }
    void TearDown() override {
        npTestScriptDialogs(false);
        ContextTest::TearDown();
    }
    // Loads the rich scene as the program does a file named on the command line:
    // outside every step, so it is where the history starts.
    void loadRich() {
        npTestLoadText(data, richFile());
        for (int32_t file_id = 0; file_id < 400; file_id++)
            if (data->load_id_map[file_id]) ids[file_id] = data->load_id_map[file_id]->id;
    }
    NPnode* node(int32_t file_id) { return data->node_by_id[ids.at(file_id)]; }
    std::string file(const std::string& name, const std::string& text) {
        std::string path = dir.file(name);
        npTestWriteFile(path, text);
        return path;
    }
    int32_t undoAll() {
        int32_t n = 0;
        capture([&] { while (npUndo(data)) n++; });
        return n;
    }
    int32_t redoAll() {
        int32_t n = 0;
        capture([&] { while (npRedo(data)) n++; });
        return n;
    }
};

using Act = std::function<void(UndoTest*, NPdata*)>;

Act cmd(int32_t code) {
    return [code](UndoTest*, NPdata* d) { npCommand(code, d); };
}
Act shifted(int32_t code) {
    return [code](UndoTest*, NPdata* d) {
        d->shift_down = 1;
        npCommand(code, d);
        d->shift_down = 0;
    };
}
Act pick(int32_t file_id) {
    return [file_id](UndoTest* t, NPdata* d) { npSelectNode(d, t->node(file_id)); };
}
// A press on a node, a drag of a few frames and the release with its fade.
Act drag(int32_t file_id, int32_t mode, float dx, float dy) {
    return [=](UndoTest* t, NPdata* d) {
        NPnode* n = t->node(file_id);
        npUndoGestureBegin(d);
        d->mouse_left_down = 1;
        npPickSelect(d, n->id);
        npUndoGesturePressed(d);
        d->mouse_mode = mode;
        for (int frame = 0; frame < 4; frame++) {
            d->mouse_dx = dx;
            d->mouse_dy = dy;
            npMoveSelected(n, d);
        }
        d->mouse_left_down = 0;
        d->mouse_mode = 0;
        npUndoGestureRelease(d);
        d->mouse_dx = dx / 2;  // the fade goes on after the release
        npMoveSelected(n, d);
        d->mouse_dx = d->mouse_dy = 0.0f;
        npMoveSelected(n, d);
    };
}
Act loadFile(const std::string& text) {
    return [text](UndoTest* t, NPdata* d) {
        npTestDialogAnswer() = t->file("load.csv", text);
        npCommand(kNPcmdOpenFile, d);
    };
}
Act openReplacing(const std::string& text) {
    return [text](UndoTest* t, NPdata* d) {
        npTestDialogAnswer() = t->file("open.csv", text);
        npSceneOpen(d);
    };
}
Act newScene() {
    return [](UndoTest*, NPdata* d) { npSceneNew(d); };
}

struct Sequence {
    const char* name;
    std::vector<Act> acts;
    int32_t steps;  // steps the history holds afterwards
};

// ## undo-1: every edit sequence undone gives the starting scene back field by
// field and as a saved file; redone, the edited scene
TEST_F(UndoTest, SequencesUndoAndRedoExactly) {
    const std::string small_file = npTestHeader() +
                                   npTestNodeLine({{1, "5"}, {2, "5"}, {6, "0"}}) +
                                   npTestNodeLine({{1, "6"}, {2, "5"}, {5, "5"}, {6, "1"}}) +
                                   npTestNodeLine({{1, "3"}, {2, "1"}, {5, "2"}, {6, "1"}, {29, "9"}});
    const std::vector<Sequence> sequences = {
        {"properties of one pin",
         {pick(12), cmd(kNPcmdColorNext), cmd(kNPcmdGeometry), cmd(kNPcmdTopo), shifted(kNPcmdTopo),
          cmd(kNPcmdAlphaUp), cmd(kNPcmdHide), cmd(kNPcmdFreeze), cmd(kNPcmdRatio),
          cmd(kNPcmdSegments), cmd(kNPcmdLowerLimit), cmd(kNPcmdUpperLimit), cmd(kNPcmdClearLimits),
          cmd(kNPcmdChannelNext), cmd(kNPcmdLineWidth), cmd(kNPcmdShader), cmd(kNPcmdPointSize)},
         16},
        {"properties of every marked node", {pick(21), cmd(kNPcmdColorNext), cmd(kNPcmdGeometry)}, 2},
        {"marking", {pick(11), cmd(kNPcmdToggleSelect), cmd(kNPcmdSelectAll), cmd(kNPcmdSelectNone)}, 3},
        {"creation",
         {pick(10), cmd(kNPcmdNew), pick(11), cmd(kNPcmdNew), cmd(kNPcmdGrid), cmd(kNPcmdNew),
          cmd(kNPcmdCamera), cmd(kNPcmdNew), shifted(kNPcmdNew)},
         5},
        {"deletion",
         {pick(11), cmd(kNPcmdDelete), pick(14), cmd(kNPcmdDelete), pick(20), cmd(kNPcmdDelete),
          pick(30), cmd(kNPcmdDelete), pick(40), cmd(kNPcmdDelete)},
         5},
        {"delete, create, delete again", {pick(10), cmd(kNPcmdDelete), cmd(kNPcmdNew), cmd(kNPcmdDelete)}, 3},
        {"presets", {cmd(kNPcmdPreset1), cmd(kNPcmdPreset3), cmd(kNPcmdPreset4), cmd(kNPcmdPreset2)}, 4},
        {"loads", {loadFile(small_file), pick(13), cmd(kNPcmdColorNext), loadFile(richFile())}, 3},
        {"camera reset", {pick(3), shifted(kNPcmdCamera), pick(2), shifted(kNPcmdCamera)}, 2},
        {"drags", {drag(10, 7, 3.0f, 2.0f), drag(12, 7, 1.0f, -4.0f), drag(13, 6, 0.0f, 5.0f)}, 3},
        {"motion rates left set", {pick(10), cmd(kNPcmdMoveYPlus), cmd(kNPcmdTurnZPlus)}, 1},
        {"new scene and open in its place",
         {pick(12), cmd(kNPcmdColorNext), newScene(), cmd(kNPcmdPreset4), openReplacing(small_file),
          pick(10), cmd(kNPcmdDelete)},
         5},
    };
    for (const Sequence& seq : sequences) {
        SCOPED_TRACE(seq.name);
        TearDown();
        SetUp();
        loadRich();
        Scene start = snapshot(data);
        capture([&] {
            for (const Act& act : seq.acts) act(this, data);
        });
        Scene edited = snapshot(data);
        EXPECT_NE(edited.text, start.text);
        EXPECT_EQ(npUndoStats(data).steps, seq.steps);
        EXPECT_EQ(undoAll(), seq.steps);
        Scene undone = snapshot(data);
        expectSameScene(start, undone, "after undo all", false);
        EXPECT_EQ(redoAll(), seq.steps);
        expectSameScene(edited, snapshot(data), "after redo all");
        // And back once more: redone steps undo as exactly as the first time.
        EXPECT_EQ(undoAll(), seq.steps);
        expectSameScene(undone, snapshot(data), "after the second undo all");
    }
}

// ## undo-2: one line per step, naming what it undoes or redoes
TEST_F(UndoTest, StepLines) {
    loadRich();
    npSelectNode(data, node(11));
    capture([&] { npCommand(kNPcmdDelete, data); });   // 11 with 12 and 15 below it
    npSelectNode(data, node(13));
    capture([&] { npCommand(kNPcmdColorNext, data); });
    npSelectNode(data, node(21));
    capture([&] { npCommand(kNPcmdColorNext, data); });  // 20 and 21 are marked
    capture([&] { npCommand(kNPcmdNew, data); });     // one child pin below 21
    const int32_t made = npNodeNextId(data) - 1;
    npSelectNode(data, node(10));
    capture([&] { npCommand(kNPcmdNew, data); });     // a new tower: a root and its child
    const int32_t tower_made = npNodeNextId(data) - 2;

    const struct { bool undo; std::string line; } kLines[] = {
        {true, "Undo: new id " + std::to_string(tower_made) + " and 1 below it\n"},
        {true, "Undo: new id " + std::to_string(made) + "\n"},
        {true, "Undo: colour of 2 nodes\n"},
        {true, "Undo: colour of id " + std::to_string(ids.at(13)) + "\n"},
        {false, "Redo: colour of id " + std::to_string(ids.at(13)) + "\n"},
        {true, "Undo: colour of id " + std::to_string(ids.at(13)) + "\n"},
        {true, "Undo: delete id " + std::to_string(ids.at(11)) + " and 2 below it\n"},
        {true, "Nothing to undo\n"},
        {false, "Redo: delete id " + std::to_string(ids.at(11)) + " and 2 below it\n"},
    };
    for (const auto& row : kLines)
        EXPECT_EQ(capture([&] { row.undo ? npUndo(data) : npRedo(data); }), row.line);

    // A change after an undo drops what could have been redone.
    capture([&] { npUndo(data); });
    npSelectNode(data, node(13));
    capture([&] { npCommand(kNPcmdGeometry, data); });
    EXPECT_EQ(capture([&] { npRedo(data); }), "Nothing to redo\n");
}

// ## undo-3: a deleted tower comes back with its ids, its place among the roots
// and its children's order, its marks and the selection it had
TEST_F(UndoTest, DeletedTowerComesBackWhole) {
    loadRich();
    npSelectNode(data, node(20));
    NPnode* before_root = data->root_nodes[4];
    int32_t root_id = before_root->id, child_id = node(21)->id, grand_id = node(22)->id;
    capture([&] { npCommand(kNPcmdDelete, data); });
    EXPECT_EQ(data->node_by_id[child_id], nullptr);
    capture([&] { npUndo(data); });
    NPnode* root = data->root_nodes[4];
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->id, root_id);
    ASSERT_EQ(root->child_count, 1);
    EXPECT_EQ(root->children[0]->id, child_id);
    EXPECT_EQ(root->children[0]->parent, root);
    EXPECT_EQ(root->children[0]->children[0]->id, grand_id);
    EXPECT_EQ(root->selected, 1);
    EXPECT_EQ(root->children[0]->selected, 1);
    EXPECT_EQ(data->selected_node, root);
    EXPECT_EQ(data->node_by_id[grand_id]->parent, data->node_by_id[child_id]);
    // Ids stay issued once: the next node still gets a new one.
    int32_t next = npNodeNextId(data);
    capture([&] { npCommand(kNPcmdNew, data); });
    EXPECT_GE(data->selected_node->id, next);
}

// ## undo-4: what moves by itself is no step, and an undo leaves it where the
// frames took it
TEST_F(UndoTest, AnimationStaysOutOfTheHistory) {
    capture([&] { npCommand(kNPcmdPreset3, data); });  // five turning trees
    EXPECT_EQ(npUndoStats(data).steps, 1);
    NPnode* spinning = data->root_nodes[3];
    npSelectNode(data, spinning);
    capture([&] { npCommand(kNPcmdColorNext, data); });
    for (int frame = 0; frame < 50; frame++) npUpdateNodes(data);
    EXPECT_EQ(npUndoStats(data).steps, 2);
    float turned = spinning->rotate.z;
    capture([&] { npUndo(data); });
    EXPECT_EQ(spinning->rotate.z, turned);
    EXPECT_EQ(spinning->color_index, 0);

    // A motion key pressed and let go sets a rate and clears it: no step.
    capture([&] { npRedo(data); });
    npSelectNode(data, data->root_nodes[4]);
    for (int32_t code : {kNPcmdMoveYPlus, kNPcmdMoveYPlus, kNPcmdMoveYPlusStop, kNPcmdTurnXPlus,
                         kNPcmdTurnXPlusStop, kNPcmdScaleRate, kNPcmdScaleRateStop}) {
        capture([&] { npCommand(code, data); });
        npUpdateNodes(data);
    }
    EXPECT_EQ(npUndoStats(data).steps, 2);
    EXPECT_EQ(npUndoStats(data).applied, 2);
}

// ## undo-5: a press on a turning root, its drag and fade through the real mouse
// events and frames are one step; undone, the root is back where it stood and
// unmarked, and keeps the turn the frames gave it
int32_t g_pick_id = 0;
int32_t pickChosen(NPdata*, int, int) { return g_pick_id; }

TEST_F(UndoTest, DragIsOneStepAndLeavesTheTurn) {
    capture([&] { npCommand(kNPcmdPreset3, data); });
    NPnode* root = data->root_nodes[3];
    ASSERT_NE(root->rotate_rate.z, 0.0f);
    const NPfloatXYZ start = root->translate;
    g_pick_id = root->id;
    capture([&] {
        npMouseButtonEvent(data, kNPmouseLeft, kNPmouseDown, 100, 100, pickChosen);
        for (int x = 110; x <= 200; x += 10) {
            npMouseMotionEvent(data, x, 100);
            npFrameUpdate(data);
        }
        npMouseButtonEvent(data, kNPmouseLeft, kNPmouseUp, 200, 100, pickChosen);
        for (int frame = 0; frame < 15; frame++) npFrameUpdate(data);
    });
    EXPECT_EQ(root->selected, 1);
    EXPECT_NE(root->translate.x, start.x);
    EXPECT_EQ(npUndoStats(data).steps, 2);
    float turned = root->rotate.z;
    EXPECT_EQ(capture([&] { npUndo(data); }), "Undo: drag of id " + std::to_string(root->id) + "\n");
    EXPECT_EQ(root->translate.x, start.x);
    EXPECT_EQ(root->translate.y, start.y);
    EXPECT_EQ(root->selected, 0);
    EXPECT_EQ(root->rotate.z, turned);
}

// ## undo-6: the history keeps the newest steps within its bounds; a step too
// large to keep is said so and leaves nothing to undo
TEST_F(UndoTest, Bounds) {
    npUndoSetLimits(data, 0, 5);
    for (int i = 0; i < 8; i++) capture([&] { npCommand(kNPcmdColorNext, data); });
    EXPECT_EQ(npUndoStats(data).steps, 5);
    EXPECT_EQ(undoAll(), 5);
    EXPECT_EQ(data->selected_node->color_index, 3);  // the three oldest stay done

    npUndoSetLimits(data, 0, kNPundoMaxSteps);
    capture([&] { npCommand(kNPcmdPreset4, data); });
    size_t one_tree = npUndoStats(data).bytes;
    EXPECT_GT(one_tree, 9 * sizeof(NPnode) / 8);     // nine nodes kept whole, child tables as ids
    EXPECT_LT(one_tree, 9 * sizeof(NPnode) * 2);
    npUndoSetLimits(data, one_tree * 3, 0);
    for (int i = 0; i < 4; i++) capture([&] { npCommand(kNPcmdPreset4, data); });
    NPundoStats stats = npUndoStats(data);
    EXPECT_LE(stats.bytes, one_tree * 3);
    EXPECT_GE(stats.steps, 2);  // each later step also keeps the longer root list
    EXPECT_LT(stats.steps, 5);

    npUndoSetLimits(data, one_tree / 2, 0);
    EXPECT_EQ(npUndoStats(data).steps, 0);
    std::string said = capture([&] { npCommand(kNPcmdPreset4, data); });
    EXPECT_NE(said.find("This change cannot be undone: it needs 1 MB, more than the history holds\n"),
              std::string::npos) << said;
    EXPECT_EQ(capture([&] { npUndo(data); }), "Nothing to undo\n");
}

// ## undo-7: the default bound holds a thousand steps of a large scene
TEST_F(UndoTest, ThousandStepsFit) {
    capture([&] { npCommand(kNPcmdPreset2, data); });  // 324 pins
    capture([&] { npCommand(kNPcmdSelectAll, data); });
    npSelectNode(data, data->root_nodes[5]);
    for (int i = 0; i < 1000; i++) capture([&] { npCommand(kNPcmdColorNext, data); });
    NPundoStats stats = npUndoStats(data);
    EXPECT_EQ(stats.steps, 1002);
    EXPECT_LT(stats.bytes, kNPundoMaxBytes);
}

// ## undo-8: changes since the last load or save, and the double Ctrl+Q
TEST_F(UndoTest, QuitAsksOnceWithUnsavedChanges) {
    EXPECT_TRUE(npSceneQuitRequest(data, 1000));   // nothing changed
    capture([&] { npCommand(kNPcmdColorNext, data); });
    EXPECT_TRUE(npUndoChanged(data));
    struct { long long at; bool quits; const char* said; } kPresses[] = {
        {10000, false, "Unsaved changes: press Ctrl+Q again to quit\n"},
        {16000, false, "Unsaved changes: press Ctrl+Q again to quit\n"},  // too late: asks again
        {20000, true, ""},
    };
    for (const auto& press : kPresses) {
        bool quits = true;
        EXPECT_EQ(capture([&] { quits = npSceneQuitRequest(data, press.at); }), press.said);
        EXPECT_EQ(quits, press.quits) << press.at;
    }

    // A complete save is the new reference; undoing past it is a change again.
    npTestDialogAnswer() = dir.file("saved as.csv");
    std::string said = capture([&] { npSceneSaveAs(data); });
    EXPECT_NE(said.find("Save File: " + npTestDialogAnswer()), std::string::npos);
    EXPECT_FALSE(npUndoChanged(data));
    EXPECT_FALSE(npTestReadFile(npTestDialogAnswer()).empty());
    capture([&] { npUndo(data); });
    EXPECT_TRUE(npUndoChanged(data));
    capture([&] { npRedo(data); });
    EXPECT_FALSE(npUndoChanged(data));
    // A save that fails leaves the scene changed.
    capture([&] { npCommand(kNPcmdGeometry, data); });
    npTestDialogAnswer() = dir.file("no such folder/x.csv");
    capture([&] { npSceneSaveAs(data); });
    EXPECT_TRUE(npUndoChanged(data));
    npTestDialogAnswer().clear();
    EXPECT_EQ(capture([&] { npSceneSaveAs(data); }), "Save As cancelled\n");
    // A load is a new reference too.
    loadFile(npTestHeader() + npTestNodeLine({{1, "5"}, {2, "5"}}))(this, data);
    EXPECT_FALSE(npUndoChanged(data));
}

// ## undo-9: a new scene is the scene of start-up; a file that gives no node
// leaves the scene as it was
// Ids run out in a long session only when the scenes held them all at once: a
// new scene, or a file opened in its place, starts them again; undo and redo
// bring every id back, and no id names two nodes at once.
TEST_F(UndoTest, NewSceneStartsTheIdsAgain) {
    auto pinLine = [](int id, int parent, int level) {
        return npTestNodeLine({{1, std::to_string(id)}, {2, "5"}, {5, std::to_string(parent)},
                               {6, std::to_string(level)}});
    };
    NPnode* world = data->root_nodes[0];
    npConsoleMute(true);
    while (npNodeNextId(data) <= kNPnodeIdMax - 3) npNodeDelete(true, npNodeNew(world, data, 0), data);
    npConsoleMute(false);
    const std::string tower = npTestHeader() + pinLine(10, 0, 0) + pinLine(11, 10, 1) + pinLine(12, 11, 2);
    npTestLoadText(data, tower);
    ASSERT_EQ(data->node_count, 7 + 3);
    ASSERT_NE(data->node_by_id[kNPnodeIdMax], nullptr);
    // What is exhausted is the ids, not the table.
    std::string said = npTestLoadText(data, npTestHeader() + pinLine(20, 0, 0));
    EXPECT_NE(said.find("every node id up to 262,143 has been given out (the scene holds 10 nodes): "
                        "1 line was not loaded; a new scene (Ctrl+N) or a file opened in its place "
                        "(Ctrl+O) starts the ids again\n"),
              std::string::npos) << said;
    EXPECT_EQ(said.find("the node table is full"), std::string::npos) << said;
    const Scene old_scene = snapshot(data);

    capture([&] { npSceneNew(data); });
    EXPECT_EQ(npNodeNextId(data), 8);
    const Scene fresh = snapshot(data);
    npTestDialogAnswer() = file("tower.csv", tower);
    capture([&] { npSceneOpen(data); });
    npTestDialogAnswer().clear();
    ASSERT_EQ(data->node_count, 7 + 3);
    for (int32_t id = 8; id <= 10; id++) EXPECT_NE(data->node_by_id[id], nullptr) << id;
    const Scene opened = snapshot(data);

    // Back through the open and the new scene: the old ids return, and the
    // counter stands past them.
    capture([&] { npUndo(data); });
    expectSameScene(fresh, snapshot(data), "the open undone");
    capture([&] { npUndo(data); });
    expectSameScene(old_scene, snapshot(data), "the new scene undone");
    EXPECT_GT(npNodeNextId(data), kNPnodeIdMax);
    // Forward again: the open's ids are the low ones, and the next node gets one
    // that no node has.
    EXPECT_EQ(redoAll(), 2);
    expectSameScene(opened, snapshot(data), "both redone");
    NPnode* made = nullptr;
    capture([&] { made = npNodeNew(nullptr, data, kNPnodePin); });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 11);
    std::string why;
    EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;

    // A file that gives nothing leaves the scene and its ids as they were.
    capture([&] { npSceneNew(data); });
    npTestDialogAnswer() = file("empty.csv", npTestHeader());
    capture([&] { npSceneOpen(data); });
    npTestDialogAnswer().clear();
    EXPECT_EQ(npNodeNextId(data), 8);
}

TEST_F(UndoTest, NewSceneAndOpenInItsPlace) {
    Scene first = snapshot(data);
    loadRich();
    capture([&] { npCommand(kNPcmdPreset4, data); });
    EXPECT_EQ(capture([&] { npSceneNew(data); }), "New scene\n");
    Scene fresh = snapshot(data);
    EXPECT_EQ(fresh.text, first.text);
    EXPECT_EQ(fresh.selection, first.selection);
    EXPECT_EQ(data->node_count, 7);

    capture([&] { npCommand(kNPcmdPreset4, data); });
    Scene before = snapshot(data);
    // A table the importer takes gives nodes and does replace the scene; one
    // with a header and no rows gives none.
    for (const std::string& text : {std::string(), npTestHeader(), std::string("garbage,more\n\n")}) {
        npTestDialogAnswer() = file("empty.csv", text);
        std::string said = capture([&] { npSceneOpen(data); });
        EXPECT_NE(said.find("Nothing loaded: the scene is unchanged\n"), std::string::npos) << said;
        expectSameScene(before, snapshot(data), "after opening a file without nodes");
    }
    npTestDialogAnswer().clear();
    capture([&] { npSceneOpen(data); });
    expectSameScene(before, snapshot(data), "after a cancelled open");
}

}  // namespace
