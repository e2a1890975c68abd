// SPDX-License-Identifier: MIT
// The history of scene changes (see undo.h).
//
// A step holds, per node it touched, the node's image before and after. Images
// name other nodes by id, never by pointer: an undone deletion makes the nodes
// again at new addresses with their old ids. No id names two nodes at once: a
// step that replaced the scene and started the ids again holds an id for the
// node it deleted and for the one it made, and replaying it removes the one
// before making the other.
// Undo and redo write back only the words that the step itself changed, so what
// the animation did to a node in the meantime (its rates applied, channels
// played) stays as it is.
#include "commands/undo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "commands/command.h"
#include "core/console.h"
#include "core/node_pool.h"
#include "core/node_store.h"
#include "import/records.h"
#include "platform/memory.h"

namespace {

// The word stores of a step hold whole node images: a load of a quarter of a
// million nodes needs a hundred megabytes at once. Such a store comes from
// memory faulted in on several threads, so the load it records is not held up
// by the kernel zeroing it page by page on this one.
template <class T>
struct ResidentAllocator {
    using value_type = T;
    static constexpr size_t kLarge = (size_t)8 << 20;
    ResidentAllocator() = default;
    template <class U>
    ResidentAllocator(const ResidentAllocator<U>&) {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLarge) return std::allocator<T>().allocate(n);
        if (void* p = npMemoryMapResident(bytes)) return static_cast<T*>(p);
        throw std::bad_alloc();  // as the standard allocator does when memory runs out
    }
    void deallocate(T* p, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLarge) std::allocator<T>().deallocate(p, n);
        else npMemoryUnmap(p, bytes);
    }
    bool operator==(const ResidentAllocator&) const { return true; }
    bool operator!=(const ResidentAllocator&) const { return false; }
};
using Words = std::vector<uint32_t, ResidentAllocator<uint32_t>>;


// The node record without its child table, which an image keeps as ids.
constexpr size_t kHeadBytes = offsetof(NPnode, children);
constexpr size_t kTailAt = offsetof(NPnode, child_index);
constexpr size_t kBodyBytes = kHeadBytes + sizeof(NPnode) - kTailAt;
constexpr size_t kBodyWords = kBodyBytes / 4;
static_assert(kHeadBytes % 4 == 0 && kTailAt % 4 == 0 && kBodyBytes % 4 == 0, "word images");

struct Image {
    uint32_t body[kBodyWords];
    int32_t parent_id;
    std::vector<int32_t> children;
    std::vector<uint32_t> sub;   // the type's sub-record
};

// One word of a node that a step changed: body words first, then the sub-record's.
struct Word {
    uint32_t at;
    uint32_t before, after;
};

struct Entry {
    int32_t id = 0;
    bool has_before = false;     // the node existed when the step began
    bool has_after = false;      // and when it ended
    // A node made or deleted in the step is kept whole, packed in the step's
    // store at `whole`; while recording, `whole` is its image before the first
    // change, in the recorder's scratch store.
    uint32_t whole = 0;
    // A node changed in place keeps only what changed.
    std::vector<Word> words;
    // Touched for a few fields only (the drag, the orbit radius): the words
    // allowed to count, so what the frames do to the rest stays out.
    bool restricted = false;
    std::vector<uint32_t> only;
    std::unique_ptr<struct Links> links;  // its parent or child list changed
};

struct Links {
    int32_t parent_before = 0, parent_after = 0;
    std::vector<int32_t> children_before, children_after;
};

// The selection, by ids.
struct Selection {
    int32_t node, camera, grid, pin;
    int32_t root_index, pin_root_index, select_all;
};

struct Step {
    int32_t code = 0;
    uint64_t serial = 0;
    int32_t first_new_id = 0;    // nodes with this id or higher were made in the step
    // The id counter before and after: a step that replaced the scene whole may
    // have started the ids again, and an id it brings back must not be issued
    // a second time.
    int32_t last_id_before = 0, last_id_after = 0;
    std::vector<Entry> entries;
    Words store;                 // the packed images of nodes made or deleted
    bool roots_changed = false;
    std::vector<int32_t> roots_before, roots_after;
    Selection sel_before{}, sel_after{};
    std::string what;            // "delete id 73 and 2 below it"
    size_t bytes = 0;
    bool mergeable = false;      // a motion step the next motion step may join
    // The scene's source records before and after (shared, never copied): a
    // load, a new scene or an opened file changes them with the nodes.
    NPrecordsState records_before, records_after;
    bool records_changed = false;
};

}  // namespace

struct NPundo {
    std::deque<Step> steps;
    size_t applied = 0;          // steps in effect; steps beyond can be redone
    size_t bytes = 0;
    size_t max_bytes = kNPundoMaxBytes;
    size_t max_steps = (size_t)kNPundoMaxSteps;

    // the step being recorded
    Step rec;
    int32_t depth = 0;
    bool gesture = false;        // a mouse gesture is being recorded
    bool gesture_held = false;   // ... and a button is still down
    bool gesture_pressing = false;  // ... inside the press itself
    bool has_press = false;      // the changes of the press, finished
    Step press;
    bool replaying = false;      // undo or redo at work: the hooks stand still
    bool saved_pending = false;  // a load or save happened inside the open step
    Words scratch;               // packed images before the first change
    uint32_t generation = 1;     // stamps of the step being recorded
    std::vector<uint32_t> stamp; // by id: generation of the step that keeps it
    std::vector<int32_t> stamp_entry;

    uint64_t next_serial = 1;
    uint64_t base_serial = 0;    // the state below the oldest step kept
    uint64_t saved_serial = 0;   // the state last loaded or saved

    // the scene a new scene returns to, by root index and camera slot
    std::vector<Image> first_roots;    // the three fixed roots
    std::vector<Image> first_cameras;  // the preset cameras below the camera root
};

// -----------------------------------------------------------------------------
// Images


static NPnode* byId(NPdata* data, int32_t id) {
    return id > 0 && id < kNPnodeMax ? data->node_by_id[id] : nullptr;
}

static int32_t idOf(const NPnode* node) { return node ? node->id : 0; }

// Where body word w lives in the node record.
static size_t nodeOffset(size_t w) {
    size_t at = w * 4;
    return at < kHeadBytes ? at : kTailAt + (at - kHeadBytes);
}

static void capture(const NPnode* node, Image* image) {
    memcpy(image->body, node, kHeadBytes);
    memcpy((char*)image->body + kHeadBytes, (const char*)node + kTailAt, sizeof(NPnode) - kTailAt);
    // Pointers are kept as ids; their words compare equal in every image.
    memset((char*)image->body + offsetof(NPnode, data), 0, sizeof(void*));
    memset((char*)image->body + offsetof(NPnode, parent), 0, sizeof(void*));
    // Worked out again for every frame: no part of the scene.
    memset((char*)image->body + kHeadBytes + (offsetof(NPnode, camera_distance) - kTailAt), 0, sizeof(float));
    image->parent_id = idOf(node->parent);
    int32_t count = node->child_count < 0 ? 0 : node->child_count;
    if (count > kNPnodeChildMax) count = kNPnodeChildMax;
    image->children.resize((size_t)count);
    for (int32_t i = 0; i < count; i++) image->children[(size_t)i] = idOf(node->children[i]);
    size_t sub = node->data ? npNodeDataBytes(node->type) : 0;
    image->sub.resize(sub / 4);
    if (sub) memcpy(image->sub.data(), node->data, sub);
}

// ---- packed images: body words, parent id, child count, child ids, sub-record
// word count, sub-record words; one store per step, so a load of many nodes
// costs few allocations.

static void bodyOf(const NPnode* node, uint32_t* body) {
    memcpy(body, node, kHeadBytes);
    memcpy((char*)body + kHeadBytes, (const char*)node + kTailAt, sizeof(NPnode) - kTailAt);
    memset((char*)body + offsetof(NPnode, data), 0, sizeof(void*));
    memset((char*)body + offsetof(NPnode, parent), 0, sizeof(void*));
    memset((char*)body + kHeadBytes + (offsetof(NPnode, camera_distance) - kTailAt), 0, sizeof(float));
}

static int32_t childCount(const NPnode* node) {
    int32_t count = node->child_count < 0 ? 0 : node->child_count;
    return count > kNPnodeChildMax ? kNPnodeChildMax : count;
}

static uint32_t pack(Words* store, const NPnode* node) {
    uint32_t at = (uint32_t)store->size();
    uint32_t children = (uint32_t)childCount(node);
    uint32_t sub = node->data ? (uint32_t)(npNodeDataBytes(node->type) / 4) : 0;
    store->resize(at + kBodyWords + 3 + children + sub);
    uint32_t* p = store->data() + at;
    bodyOf(node, p);
    p += kBodyWords;
    *p++ = (uint32_t)idOf(node->parent);
    *p++ = children;
    for (uint32_t i = 0; i < children; i++) *p++ = (uint32_t)idOf(node->children[i]);
    *p++ = sub;
    if (sub) memcpy(p, node->data, sub * 4);
    return at;
}

namespace {
struct Packed {
    const uint32_t* p;
    const uint32_t* body() const { return p; }
    int32_t parent() const { return (int32_t)p[kBodyWords]; }
    uint32_t childCount() const { return p[kBodyWords + 1]; }
    const uint32_t* children() const { return p + kBodyWords + 2; }
    uint32_t subCount() const { return p[kBodyWords + 2 + childCount()]; }
    const uint32_t* sub() const { return p + kBodyWords + 3 + childCount(); }
    size_t words() const { return kBodyWords + 3 + childCount() + subCount(); }
};
}  // namespace

// Refills a node's child table with the nodes of `ids`, growing it as needed.
// Without memory for the table the node keeps what it had, its count held to it.
template <typename Id>
static void setChildIds(NPdata* data, NPnode* node, const Id* ids, size_t count) {
    if (!npNodeChildReserve(node, (int32_t)count)) {
        npPrintf("err 4491 - malloc failed, cannot create node\n");
        if (node->child_count > node->child_capacity) node->child_count = node->child_capacity;
        return;
    }
    for (int32_t i = 0; i < node->child_capacity; i++)
        node->children[i] = (size_t)i < count ? byId(data, (int32_t)ids[i]) : nullptr;
    if (node->child_count > node->child_capacity) node->child_count = node->child_capacity;
}

static void setChildren(NPdata* data, NPnode* node, const Packed& image) {
    setChildIds(data, node, image.children(), image.childCount());
}

static bool makeNode(NPdata* data, const Packed& image, int32_t id) {
    NPnode* node = npNodePoolAlloc();
    void* sub = image.subCount() ? calloc(1, image.subCount() * 4) : nullptr;
    if (!node || (image.subCount() && !sub)) {
        npNodePoolFree(node);
        free(sub);
        return false;
    }
    memset(node, 0, sizeof *node);
    for (size_t w = 0; w < kBodyWords; w++) memcpy((char*)node + nodeOffset(w), &image.body()[w], 4);
    if (sub) memcpy(sub, image.sub(), image.subCount() * 4);
    node->data = sub;
    node->parent = nullptr;
    node->id = id;
    data->node_by_id[id] = node;
    data->node_count++;
    return true;
}

// Turns a live node from image `from` into image `to`, word by word: only what
// differs between the two is written.
static void applyDiff(NPdata* data, NPnode* node, const Image& from, const Image& to) {
    for (size_t w = 0; w < kBodyWords; w++)
        if (from.body[w] != to.body[w]) memcpy((char*)node + nodeOffset(w), &to.body[w], 4);
    if (node->data && from.sub.size() == to.sub.size() && from.sub != to.sub)
        for (size_t w = 0; w < to.sub.size(); w++)
            if (from.sub[w] != to.sub[w]) memcpy((char*)node->data + w * 4, &to.sub[w], 4);
    if (from.parent_id != to.parent_id) node->parent = byId(data, to.parent_id);
    if (from.children != to.children) setChildIds(data, node, to.children.data(), to.children.size());
}

// -----------------------------------------------------------------------------
// Selection and roots

static Selection selectionOf(const NPdata* data) {
    return {idOf(data->selected_node), idOf(data->selected_camera), idOf(data->selected_grid),
            idOf(data->selected_pin),  data->root_index,            data->pin_root_index,
            data->select_all};
}

static void setSelection(NPdata* data, const Selection& s) {
    data->root_index = s.root_index;
    data->pin_root_index = s.pin_root_index;
    data->select_all = s.select_all;
    data->selected_camera = byId(data, s.camera);
    data->selected_grid = byId(data, s.grid);
    data->selected_pin = byId(data, s.pin);
    data->selected_node = byId(data, s.node);
    // The selection must always name a live node inside the root list.
    if (data->root_count > 0 && (data->root_index < 0 || data->root_index >= data->root_count))
        data->root_index = data->root_count > 1 ? 1 : 0;
    if (data->pin_root_index < 0 || data->pin_root_index >= data->root_count) data->pin_root_index = 0;
    if (!data->selected_camera && data->root_count > 1) data->selected_camera = data->root_nodes[1];
    if (!data->selected_node) {
        data->root_index = data->root_count > 1 ? 1 : 0;
        data->selected_node = data->selected_camera;
    }
}

static void rootsOf(const NPdata* data, std::vector<int32_t>* out) {
    out->resize((size_t)data->root_count);
    for (int32_t i = 0; i < data->root_count; i++) (*out)[(size_t)i] = idOf(data->root_nodes[i]);
}

static void setRoots(NPdata* data, const std::vector<int32_t>& roots) {
    for (int32_t i = 0; i < data->root_count; i++) data->root_nodes[i] = nullptr;
    data->root_count = (int32_t)roots.size();
    for (size_t i = 0; i < roots.size(); i++) data->root_nodes[i] = byId(data, roots[i]);
}

// -----------------------------------------------------------------------------
// Recording

static NPundo* history(const NPdata* data) { return data->commands.undo; }

static bool recording(const NPundo* u) { return u->depth > 0 || u->gesture; }

static uint64_t stateSerial(const NPundo* u) {
    return u->applied > 0 ? u->steps[u->applied - 1].serial : u->base_serial;
}

static void clearHistory(NPundo* u) {
    u->base_serial = stateSerial(u) == u->saved_serial ? u->saved_serial : u->next_serial++;
    u->steps.clear();
    u->applied = 0;
    u->bytes = 0;
}

static void openStep(NPdata* data, NPundo* u, int32_t code) {
    u->rec = Step{};
    u->rec.code = code;
    u->rec.first_new_id = npNodeNextId(data);
    u->rec.last_id_before = data->core.last_id;
    u->rec.sel_before = selectionOf(data);
    u->rec.records_before = npRecordsState(data);
    if (++u->generation == 0) {
        // Stamps wrapped: none of the old ones may match the new generation.
        std::fill(u->stamp.begin(), u->stamp.end(), 0u);
        u->generation = 1;
    }
}

static Entry* entryFor(NPdata* data, NPundo* u, NPnode* node, bool restricted = false) {
    int32_t id = node->id;
    if (id <= 0 || id >= kNPnodeMax || data->node_by_id[id] != node) return nullptr;
    if (id >= u->rec.first_new_id) return nullptr;  // made in this step: kept whole at its end
    if (u->stamp[(size_t)id] == u->generation) {
        Entry* e = &u->rec.entries[(size_t)u->stamp_entry[(size_t)id]];
        if (!restricted) e->restricted = false;
        return e;
    }
    u->stamp[(size_t)id] = u->generation;
    u->stamp_entry[(size_t)id] = (int32_t)u->rec.entries.size();
    u->rec.entries.emplace_back();
    Entry* e = &u->rec.entries.back();
    e->id = id;
    e->has_before = true;
    e->restricted = restricted;
    e->whole = pack(&u->scratch, node);
    return e;
}

static void touch(NPdata* data, NPnode* node) {
    NPundo* u = history(data);
    if (!u || u->replaying) return;
    if (!recording(u)) {
        // A change no step records: the steps kept no longer fit the scene.
        if (!u->steps.empty()) clearHistory(u);
        return;
    }
    entryFor(data, u, node);
}

static void hookTouch(NPdata* data, NPnode* node) { touch(data, node); }

// A touch for the words of bytes [offset, offset + bytes) of the node record.
static void touchWords(NPdata* data, NPundo* u, NPnode* node, size_t offset, size_t bytes) {
    Entry* e = entryFor(data, u, node, true);
    if (!e || !e->restricted) return;
    for (size_t at = offset & ~(size_t)3; at < offset + bytes; at += 4) {
        uint32_t w = (uint32_t)(at < kHeadBytes ? at : kHeadBytes + (at - kTailAt)) / 4;
        if (std::find(e->only.begin(), e->only.end(), w) == e->only.end()) e->only.push_back(w);
    }
}

static void hookRoots(NPdata* data) {
    NPundo* u = history(data);
    if (!u || u->replaying) return;
    if (!recording(u)) {
        if (!u->steps.empty()) clearHistory(u);
        return;
    }
    if (u->rec.roots_changed) return;
    u->rec.roots_changed = true;
    rootsOf(data, &u->rec.roots_before);
}

static void hookFree(NPdata* data, NPnode* node) {
    NPundo* u = history(data);
    if (!u || u->replaying) return;
    if (!recording(u)) {
        if (!u->steps.empty()) clearHistory(u);
        return;
    }
    // Its children are gone already, each one after touching it, so the image
    // taken then still lists them.
    if (Entry* e = entryFor(data, u, node)) {
        e->has_after = false;
        e->id = -e->id;  // marks it deleted until the step is finished
    }
}

static void hookSceneFile(NPdata* data) {
    NPundo* u = history(data);
    if (!u) return;
    if (recording(u)) u->saved_pending = true;
    else u->saved_serial = stateSerial(u);
}

// ---- descriptions

static const char* codeWord(int32_t code) {
    switch (code) {
    case kNPcmdColorPrev: case kNPcmdColorNext: return "colour";
    case kNPcmdAlphaUp: case kNPcmdAlphaDown: return "opacity";
    case kNPcmdTexture: return "texture";
    case kNPcmdFreeze: return "freeze";
    case kNPcmdHide: return "hide";
    case kNPcmdClearLimits: return "clear limits";
    case kNPcmdPointSize: return "point size";
    case kNPcmdLineWidth: return "line width";
    case kNPcmdSegments: return "segments";
    case kNPcmdShader: return "shader";
    case kNPcmdGeometry: return "geometry";
    case kNPcmdTopo: return "topology";
    case kNPcmdLowerLimit: return "lower limit";
    case kNPcmdUpperLimit: return "upper limit";
    case kNPcmdRatio: return "ratio";
    case kNPcmdChannelPrev: case kNPcmdChannelNext: return "channels";
    case kNPcmdScaleRate: case kNPcmdScaleRateStop: return "scale rate";
    case kNPcmdToggleSelect: case kNPcmdSelectAll: case kNPcmdSelectNone:
    case kNPcmdSelectOn: case kNPcmdSelectOff: return "marking";
    case kNPcmdCamera: return "camera reset";
    case kNPundoDrag: return "drag";
    case kNPundoEdit: return "edit";
    default: break;
    }
    if (code >= kNPcmdMoveXPlus && code <= kNPcmdMoveZMinusStop) return "motion rate";
    if (code >= kNPcmdTurnYMinus && code <= kNPcmdTurnZPlusStop) return "turn rate";
    return "change";
}

static std::string describe(const Step& s) {
    int32_t made = 0, gone = 0, changed = 0, first_made = 0, one = 0;
    for (const Entry& e : s.entries) {
        if (!e.has_before) {
            made++;
            if (!first_made || e.id < first_made) first_made = e.id;
        } else if (!e.has_after) {
            gone++;
        } else {
            changed++;
            one = e.id;
        }
    }
    char text[160];
    auto below = [](char* out, size_t size, const char* verb, int32_t id, int32_t count) {
        if (count > 1) snprintf(out, size, "%s id %d and %d below it", verb, id, count - 1);
        else snprintf(out, size, "%s id %d", verb, id);
    };
    switch (s.code) {
    case kNPcmdDelete:
        below(text, sizeof text, "delete", s.sel_before.node, gone);
        return text;
    case kNPcmdNew:
        below(text, sizeof text, "new", first_made, made);
        return text;
    case kNPundoNewScene: return "new scene";
    case kNPundoOpen: return "open";
    default: break;
    }
    if (s.code >= kNPcmdPreset1 && s.code <= kNPcmdPreset8) {
        snprintf(text, sizeof text, "preset %d, %d new nodes", s.code - kNPcmdPreset1 + 1, made);
        return text;
    }
    if (s.code == kNPcmdOpenFile || (s.code >= kNPcmdSlot1 && s.code <= kNPcmdSlot3)) {
        snprintf(text, sizeof text, "load, %d new nodes", made);
        return text;
    }
    if (made || gone) {
        snprintf(text, sizeof text, "%s, %d new nodes, %d deleted", codeWord(s.code), made, gone);
    } else if (changed == 1) {
        snprintf(text, sizeof text, "%s of id %d", codeWord(s.code), one);
    } else {
        snprintf(text, sizeof text, "%s of %d nodes", codeWord(s.code), changed);
    }
    return text;
}

static size_t stepBytes(const Step& s) {
    size_t n = sizeof(Step) + s.what.size() + (s.roots_before.size() + s.roots_after.size()) * 4;
    for (const Entry& e : s.entries)
        n += sizeof(Entry) + e.words.size() * sizeof(Word) + e.only.size() * 4 +
             (e.links ? sizeof(Links) + (e.links->children_before.size() + e.links->children_after.size()) * 4 : 0);
    return n + s.store.size() * 4;
}

static bool isMotion(int32_t code) { return code >= kNPcmdMoveXPlus && code <= kNPcmdScaleRateStop; }

// Folds step `b` into the step `a` just before it: the press and the release of
// a motion key are one step, which usually changes nothing at all. Both hold
// only nodes changed in place. What the frames between the two did to a node
// is in neither, so it stays out of the step.
static bool changesInPlace(const Step& a, const Step& b) {
    if (a.roots_changed || b.roots_changed) return false;
    for (const Step* s : {&a, &b})
        for (const Entry& e : s->entries)
            if (!e.has_before || !e.has_after) return false;
    return true;
}

static bool canMerge(const Step& a, const Step& b) {
    return a.mergeable && isMotion(b.code) && changesInPlace(a, b);
}

static void merge(Step* a, Step&& b) {
    std::unordered_map<int32_t, size_t> at;
    for (size_t i = 0; i < a->entries.size(); i++) at[a->entries[i].id] = i;
    for (Entry& e : b.entries) {
        auto found = at.find(e.id);
        if (found == at.end()) {
            a->entries.push_back(std::move(e));
            continue;
        }
        Entry& x = a->entries[found->second];
        for (const Word& w : e.words) {
            auto same = std::find_if(x.words.begin(), x.words.end(), [&](const Word& v) { return v.at == w.at; });
            if (same == x.words.end()) x.words.push_back(w);
            else same->after = w.after;
        }
        x.words.erase(std::remove_if(x.words.begin(), x.words.end(),
                                     [](const Word& w) { return w.before == w.after; }),
                      x.words.end());
        if (e.links) {
            if (!x.links) {
                x.links = std::move(e.links);
            } else {
                x.links->parent_after = e.links->parent_after;
                x.links->children_after = std::move(e.links->children_after);
            }
            if (x.links->parent_before == x.links->parent_after &&
                x.links->children_before == x.links->children_after)
                x.links.reset();
        }
    }
    a->entries.erase(std::remove_if(a->entries.begin(), a->entries.end(),
                                    [](const Entry& e) { return e.words.empty() && !e.links; }),
                     a->entries.end());
    a->sel_after = b.sel_after;
    if (b.records_changed) {
        if (!a->records_changed) a->records_before = b.records_before;
        a->records_after = b.records_after;
        a->records_changed = true;
    }
}

static void enforceBounds(NPundo* u) {
    while (!u->steps.empty() && (u->steps.size() > u->max_steps || u->bytes > u->max_bytes)) {
        if (u->steps.size() == 1) {
            npPrintf("This change cannot be undone: it needs %zu MB, more than the history holds\n",
                     (u->steps.front().bytes + (1 << 20) - 1) >> 20);
        }
        u->base_serial = u->steps.front().serial;
        u->bytes -= u->steps.front().bytes;
        u->steps.pop_front();
        u->applied--;
    }
}

// What changed in one recorded node: a node deleted in the step keeps its
// image before whole in the step's store; a node still there gets the words
// that differ (only those it was recorded for, when restricted) and its links
// when they changed. False when nothing of it changed (or it is gone without
// having been deleted by the step), and the entry is then dropped.
static bool finishEntry(NPdata* data, Step& s, const Words& scratch, Entry& e) {
    const Packed before{scratch.data() + e.whole};
    if (e.id < 0) {
        e.id = -e.id;
        const uint32_t at = (uint32_t)s.store.size();
        s.store.insert(s.store.end(), before.p, before.p + before.words());
        e.whole = at;
        return true;
    }
    NPnode* node = byId(data, e.id);
    if (!node) return false;
    e.has_after = true;
    uint32_t now[kBodyWords];
    bodyOf(node, now);
    if (e.restricted) {
        for (uint32_t w : e.only)
            if (w < kBodyWords && before.body()[w] != now[w]) e.words.push_back({w, before.body()[w], now[w]});
        e.only.clear();
        e.only.shrink_to_fit();
        return !e.words.empty();
    }
    for (uint32_t w = 0; w < kBodyWords; w++)
        if (before.body()[w] != now[w]) e.words.push_back({w, before.body()[w], now[w]});
    const uint32_t* sub = (const uint32_t*)node->data;
    if (sub && before.subCount() == npNodeDataBytes(node->type) / 4)
        for (uint32_t w = 0; w < before.subCount(); w++)
            if (before.sub()[w] != sub[w])
                e.words.push_back({(uint32_t)kBodyWords + w, before.sub()[w], sub[w]});
    bool same_links = before.parent() == idOf(node->parent) &&
                      before.childCount() == (uint32_t)childCount(node);
    for (uint32_t i = 0; same_links && i < before.childCount(); i++)
        same_links = (int32_t)before.children()[i] == idOf(node->children[i]);
    if (!same_links) {
        e.links = std::make_unique<Links>();
        e.links->parent_before = before.parent();
        e.links->parent_after = idOf(node->parent);
        e.links->children_before.assign(before.children(), before.children() + before.childCount());
        for (int32_t i = 0; i < childCount(node); i++)
            e.links->children_after.push_back(idOf(node->children[i]));
    }
    e.only.clear();
    if (e.words.empty() && !e.links) return false;
    e.words.shrink_to_fit();
    return true;
}

// Nodes made in the step and still there are kept whole; the store is sized
// once, as a load may have made a quarter of a million.
static void keepMadeNodes(NPdata* data, Step& s, std::vector<Entry>* kept) {
    size_t words = s.store.size(), made = 0;
    for (int32_t id = s.first_new_id; id > 0 && id < npNodeNextId(data) && id < kNPnodeMax; id++) {
        const NPnode* node = data->node_by_id[id];
        if (!node) continue;
        made++;
        words += kBodyWords + 3 + (size_t)childCount(node) + (node->data ? npNodeDataBytes(node->type) / 4 : 0);
    }
    s.store.reserve(words);
    kept->reserve(kept->size() + made);
    for (int32_t id = s.first_new_id; id > 0 && id < npNodeNextId(data) && id < kNPnodeMax; id++) {
        NPnode* node = data->node_by_id[id];
        if (!node) continue;
        Entry e;
        e.id = id;
        e.has_after = true;
        e.whole = pack(&s.store, node);
        kept->push_back(std::move(e));
    }
}

// The scene-wide state after the step: the roots (no change when they came
// back as they were), the selection, the records and the id counter.
static void finishSceneState(NPdata* data, Step& s) {
    if (s.roots_changed) {
        rootsOf(data, &s.roots_after);
        if (s.roots_after == s.roots_before) s.roots_changed = false;
    }
    s.sel_after = selectionOf(data);
    s.records_after = npRecordsState(data);
    s.records_changed = s.records_after != s.records_before;
    if (!s.records_changed) s.records_before = s.records_after = nullptr;
    s.last_id_after = data->core.last_id;
}

// Ends the record: the images after, and only what really changed. False when
// the step changed nothing.
static bool finishRecord(NPdata* data, NPundo* u, Step* out) {
    Step& s = *out;
    s = std::move(u->rec);
    u->rec = Step{};
    u->generation++;
    std::vector<Entry> kept;
    kept.reserve(s.entries.size());
    for (Entry& e : s.entries)
        if (finishEntry(data, s, u->scratch, e)) kept.push_back(std::move(e));
    u->scratch.clear();
    // A command over a large marked scene leaves a large scratch store: not kept.
    if (u->scratch.capacity() > ((size_t)4 << 20)) u->scratch.shrink_to_fit();
    keepMadeNodes(data, s, &kept);
    s.entries = std::move(kept);
    finishSceneState(data, s);
    return !s.entries.empty() || s.roots_changed || s.records_changed;
}

static void pushStep(NPundo* u, Step&& s) {
    // A change after an undo drops what could have been redone.
    while (u->steps.size() > u->applied) {
        u->bytes -= u->steps.back().bytes;
        u->steps.pop_back();
    }
    Step* top = u->applied > 0 ? &u->steps[u->applied - 1] : nullptr;
    if (top && canMerge(*top, s)) {
        u->bytes -= top->bytes;
        merge(top, std::move(s));
        if (top->entries.empty() && !top->roots_changed && !top->records_changed) {
            u->steps.pop_back();
            u->applied--;
        } else {
            top->what = describe(*top);
            top->bytes = stepBytes(*top);
            u->bytes += top->bytes;
        }
        return;
    }
    if (top) top->mergeable = false;
    s.serial = u->next_serial++;
    s.mergeable = isMotion(s.code);
    s.what = describe(s);
    s.bytes = stepBytes(s);
    u->bytes += s.bytes;
    u->steps.push_back(std::move(s));
    u->applied++;
    enforceBounds(u);
}

static void closeStep(NPdata* data, NPundo* u) {
    Step s;
    if (finishRecord(data, u, &s)) pushStep(u, std::move(s));
    if (u->saved_pending) {
        u->saved_pending = false;
        u->saved_serial = stateSerial(u);
    }
}

static void freeHistory(NPdata* data) {
    delete data->commands.undo;
    data->commands.undo = nullptr;
}

// -----------------------------------------------------------------------------
// Replaying

// Takes the scene from one side of a step to the other.
static void replay(NPdata* data, NPundo* u, const Step& s, bool back) {
    u->replaying = true;
    auto has_from = [back](const Entry& e) { return back ? e.has_after : e.has_before; };
    auto has_to = [back](const Entry& e) { return back ? e.has_before : e.has_after; };
    // The counter stands past every id the step brings back. It goes back only
    // with a step that started the ids again, redone: nothing above its count
    // is left then, and the steps after it raise the counter with their ids.
    const int32_t last_id = back ? s.last_id_before : s.last_id_after;
    const bool restarted = s.last_id_after < s.last_id_before;
    if (last_id > data->core.last_id || (restarted && !back)) npNodeIdsSetLast(data, last_id);

    // Nodes that go are gone first: a step that replaced the scene whole and
    // started the ids again holds an id twice, once for the node it deleted and
    // once for the one it made.
    std::unordered_set<NPnode*> gone;
    for (const Entry& e : s.entries)
        if (has_from(e) && !has_to(e))
            if (NPnode* node = byId(data, e.id)) gone.insert(node);
    if (!gone.empty()) {
        // The last load's id map may still name nodes that are gone now.
        for (int32_t i = 0; i < kNPnodeMax; i++)
            if (data->load_id_map[i] && gone.count(data->load_id_map[i])) data->load_id_map[i] = nullptr;
    }
    for (NPnode* node : gone) {
        data->node_by_id[node->id] = nullptr;
        data->node_count--;
        free(node->data);
        npNodeChildTableFree(node);
        npNodePoolFree(node);
    }
    // Nodes to bring back exist before any link is set, so every id resolves.
    for (const Entry& e : s.entries)
        if (has_to(e) && !has_from(e) && !byId(data, e.id) && !makeNode(data, Packed{s.store.data() + e.whole}, e.id))
            npPrintf("err 4491 - malloc failed, cannot create node\n");
    for (const Entry& e : s.entries) {
        if (!has_to(e)) continue;
        NPnode* node = byId(data, e.id);
        if (!node) continue;
        if (has_to(e) && has_from(e)) {
            for (const Word& w : e.words) {
                uint32_t value = back ? w.before : w.after;
                if (w.at < kBodyWords) memcpy((char*)node + nodeOffset(w.at), &value, 4);
                else if (node->data) memcpy((char*)node->data + (w.at - kBodyWords) * 4, &value, 4);
            }
            if (e.links) {
                node->parent = byId(data, back ? e.links->parent_before : e.links->parent_after);
                const std::vector<int32_t>& list = back ? e.links->children_before : e.links->children_after;
                setChildIds(data, node, list.data(), list.size());
            }
            // The count is a body word: it never names more entries than the table has.
            if (node->child_count > node->child_capacity) node->child_count = node->child_capacity;
        } else {
            const Packed whole{s.store.data() + e.whole};
            node->parent = byId(data, whole.parent());
            setChildren(data, node, whole);
        }
    }
    if (s.roots_changed) setRoots(data, back ? s.roots_before : s.roots_after);
    if (s.records_changed) npRecordsSetState(data, back ? s.records_before : s.records_after);
    setSelection(data, back ? s.sel_before : s.sel_after);
    u->replaying = false;
}


// -----------------------------------------------------------------------------
// Public

bool npUndoInstall(NPdata* data) {
    if (data->commands.undo) return true;
    NPundo* u = new (std::nothrow) NPundo;
    if (!u) return false;
    u->stamp.assign((size_t)kNPnodeMax, 0u);
    u->stamp_entry.assign((size_t)kNPnodeMax, 0);
    // The scene of start-up, which a new scene returns to.
    for (int32_t i = 0; i < 3 && i < data->root_count; i++) {
        u->first_roots.emplace_back();
        capture(data->root_nodes[i], &u->first_roots.back());
    }
    if (data->root_count > 1) {
        NPnode* camera_root = data->root_nodes[1];
        for (int32_t i = 0; i < camera_root->child_count && i < kNPnodeChildMax; i++) {
            if (!camera_root->children[i]) continue;
            u->first_cameras.emplace_back();
            capture(camera_root->children[i], &u->first_cameras.back());
        }
    }
    data->commands.undo = u;
    // A context built before the commands' hooks were in place gets them now.
    npUndoInstallHooks(&data->hooks);
    return true;
}

void npUndoInstallHooks(NPdataHooks* hooks) {
    hooks->node_change = hookTouch;
    hooks->roots_change = hookRoots;
    hooks->node_free = hookFree;
    hooks->scene_file = hookSceneFile;
    hooks->history_free = freeHistory;
}

// Ends a mouse gesture: the press's changes and the drag's are one step.
static void closeGesture(NPdata* data, NPundo* u) {
    u->gesture = u->gesture_held = u->gesture_pressing = false;
    Step drag;
    bool dragged = finishRecord(data, u, &drag);
    if (u->has_press) {
        Step press = std::move(u->press);
        u->has_press = false;
        if (dragged && changesInPlace(press, drag)) {
            merge(&press, std::move(drag));
            press.code = kNPundoDrag;
            if (!press.entries.empty()) pushStep(u, std::move(press));
        } else {
            pushStep(u, std::move(press));
            if (dragged) pushStep(u, std::move(drag));
        }
    } else if (dragged) {
        drag.code = kNPundoDrag;
        pushStep(u, std::move(drag));
    }
    if (u->saved_pending) {
        u->saved_pending = false;
        u->saved_serial = stateSerial(u);
    }
}

void npUndoBegin(NPdata* data, int32_t code) {
    NPundo* u = history(data);
    if (!u || u->replaying) return;
    // A command ends the gesture, unless the press itself sends it (a click's
    // select-none and camera selection).
    if (u->depth == 0 && u->gesture && !u->gesture_pressing) closeGesture(data, u);
    if (u->depth++ == 0 && !u->gesture) openStep(data, u, code);
}

void npUndoEnd(NPdata* data) {
    NPundo* u = history(data);
    if (!u || u->replaying || u->depth == 0) return;
    if (--u->depth == 0 && !u->gesture) closeStep(data, u);
}

void npUndoAbort(NPdata* data) {
    NPundo* u = history(data);
    if (!u || u->replaying || u->depth == 0) return;
    if (--u->depth > 0 || u->gesture) return;
    Step s;
    u->saved_pending = false;
    if (finishRecord(data, u, &s)) replay(data, u, s, true);
}

void npUndoTouch(NPdata* data, NPnode* node) {
    if (node) touch(data, node);
}

void npUndoGestureBegin(NPdata* data) {
    NPundo* u = history(data);
    if (!u || u->replaying || u->depth > 0) return;
    if (u->gesture) closeGesture(data, u);
    u->gesture = u->gesture_held = u->gesture_pressing = true;
    openStep(data, u, kNPcmdSelectOn);
}

void npUndoGesturePressed(NPdata* data) {
    NPundo* u = history(data);
    if (!u || !u->gesture || !u->gesture_pressing) return;
    // What the press did happened at once; from here on only the drag's own
    // fields count, whatever else the frames move.
    u->gesture_pressing = false;
    Step press;
    if (finishRecord(data, u, &press)) {
        u->press = std::move(press);
        u->has_press = true;
    }
    openStep(data, u, kNPundoDrag);
}

void npUndoGestureRelease(NPdata* data) {
    NPundo* u = history(data);
    if (u) u->gesture_held = false;
}

void npUndoGestureTouch(NPdata* data, NPnode* node, size_t offset, size_t bytes) {
    NPundo* u = history(data);
    if (!u || u->replaying || !node) return;
    if (!recording(u)) {
        // The drag fades on after a command ended its gesture: a gesture of its own.
        u->gesture = true;
        u->gesture_held = u->gesture_pressing = false;
        openStep(data, u, kNPundoDrag);
    }
    if (bytes == 0) entryFor(data, u, node);
    else touchWords(data, u, node, offset, bytes);
}

void npUndoTouchField(NPdata* data, NPnode* node, size_t offset, size_t bytes) {
    NPundo* u = history(data);
    if (!u || u->replaying || !node) return;
    if (!recording(u)) {
        if (!u->steps.empty()) clearHistory(u);
        return;
    }
    touchWords(data, u, node, offset, bytes);
}

void npUndoGestureSettled(NPdata* data) {
    NPundo* u = history(data);
    if (!u || !u->gesture || u->gesture_held || u->depth > 0) return;
    closeGesture(data, u);
}

static bool step(NPdata* data, bool back) {
    NPundo* u = history(data);
    if (u && u->depth > 0) return false;
    if (u && u->gesture) closeGesture(data, u);  // a button still down: the gesture ends here
    bool can = u && (back ? u->applied > 0 : u->applied < u->steps.size());
    if (!can) {
        npPrintf(back ? "Nothing to undo\n" : "Nothing to redo\n");
        return false;
    }
    const Step& s = back ? u->steps[u->applied - 1] : u->steps[u->applied];
    replay(data, u, s, back);
    // A motion step once undone is never joined again.
    for (Step& each : u->steps) each.mergeable = false;
    npPrintf("%s%s\n", back ? "Undo: " : "Redo: ", s.what.c_str());
    if (back) u->applied--;
    else u->applied++;
    return true;
}

bool npUndo(NPdata* data) { return step(data, true); }
bool npRedo(NPdata* data) { return step(data, false); }

bool npUndoChanged(NPdata* data) {
    NPundo* u = history(data);
    if (!u) return false;
    npUndoGestureSettled(data);
    return stateSerial(u) != u->saved_serial;
}

void npUndoSetLimits(NPdata* data, size_t max_bytes, int32_t max_steps) {
    NPundo* u = history(data);
    if (!u) return;
    if (max_bytes) u->max_bytes = max_bytes;
    if (max_steps > 0) u->max_steps = (size_t)max_steps;
    enforceBounds(u);
}

NPundoStats npUndoStats(const NPdata* data) {
    const NPundo* u = history(data);
    if (!u) return {0, 0, 0};
    return {(int32_t)u->steps.size(), (int32_t)u->applied, u->bytes};
}

// ---- a new scene

// Deletes the children of `node` from `keep` on, the last first.
static void deleteChildrenFrom(NPdata* data, NPnode* node, int32_t keep) {
    for (int32_t i = node->child_count - 1; i >= keep; i--)
        if (i < kNPnodeChildMax && node->children[i]) npNodeDelete(true, node->children[i], data);
}

// Gives a node the values of its first image, keeping its id, links and list.
static void resetTo(NPdata* data, NPnode* node, const Image& first) {
    npUndoTouch(data, node);
    Image now;
    capture(node, &now);
    Image want = first;
    // Identity and tree stay the node's own.
    auto keep = [&](size_t offset, size_t bytes) {
        memcpy((char*)want.body + offset, (char*)now.body + offset, bytes);
    };
    keep(offsetof(NPnode, id), sizeof(int32_t));
    keep(offsetof(NPnode, branch_level), sizeof(int32_t));
    size_t count_at = kHeadBytes + (offsetof(NPnode, child_count) - kTailAt);
    memcpy((char*)want.body + count_at, (char*)now.body + count_at, sizeof(int32_t));
    want.parent_id = now.parent_id;
    want.children = now.children;
    if (want.sub.size() == now.sub.size() && !want.sub.empty()) want.sub[0] = now.sub[0];  // its id
    else want.sub = now.sub;
    applyDiff(data, node, now, want);
    if (node->child_index < 0 || node->child_index >= node->child_count) node->child_index = 0;
}

void npUndoClearScene(NPdata* data) {
    NPundo* u = history(data);
    if (!u || data->root_count < 3) return;
    npConsoleMute(true);
    NPnode* world = data->root_nodes[0];
    NPnode* camera_root = data->root_nodes[1];
    NPnode* grid_root = data->root_nodes[2];
    while (data->root_count > 3) npNodeDelete(true, data->root_nodes[data->root_count - 1], data);
    // Nodes a file left below the world root are in no list but still exist.
    for (int32_t id = 1; id < npNodeNextId(data) && id < kNPnodeMax; id++) {
        NPnode* node = data->node_by_id[id];
        if (node && node->parent == world) npNodeDelete(true, node, data);
    }
    deleteChildrenFrom(data, grid_root, 0);
    int32_t presets = (int32_t)u->first_cameras.size();
    deleteChildrenFrom(data, camera_root, presets);
    for (int32_t i = 0; i < camera_root->child_count && i < presets; i++)
        if (NPnode* camera = camera_root->children[i]) deleteChildrenFrom(data, camera, 0);
    // Everything of the old scene is gone: only this step's record names its ids,
    // so the new scene may have them again (replaying the step takes care of
    // an id it holds twice). Nodes from here on are the step's own.
    if (recording(u)) {
        npNodeIdsRestart(data);
        u->rec.first_new_id = npNodeNextId(data);
    }
    // A preset camera deleted since start-up is made again (with a new id).
    while (camera_root->child_count < presets && npNodeNew(camera_root, data, kNPnodeCamera)) {
    }
    for (int32_t i = 0; i < camera_root->child_count && i < presets; i++) {
        NPnode* camera = camera_root->children[i];
        if (camera && camera->type == kNPnodeCamera) resetTo(data, camera, u->first_cameras[(size_t)i]);
    }
    for (size_t i = 0; i < u->first_roots.size(); i++) resetTo(data, data->root_nodes[i], u->first_roots[i]);
    // The records belong to the scene that went; the step keeps them for an undo.
    npRecordsClear(data);
    // The old scene's child tables, sub-records and records are free now; the
    // drawing keeps its own arrays until a smaller scene has stayed a while,
    // but the heap's free pages go back at once.
    npMemoryReturnFree();
    npConsoleMute(false);
    // The selection of start-up: the camera root current, the grid root as the
    // last grid and pin.
    data->root_index = 1;
    data->selected_node = data->selected_camera = camera_root;
    data->selected_grid = data->selected_pin = grid_root;
    data->pin_root_index = 2;
    data->select_all = 0;
}
