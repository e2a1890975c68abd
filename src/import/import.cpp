// SPDX-License-Identifier: MIT
// Ordinary data into scenes (see import.h).
#include "import/import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "core/console.h"
#include "core/node_pool.h"
#include "core/node_store.h"
#include "core/palette.h"
#include "io/csv.h"
#include "import/flat_index.h"
#include "import/parts.h"
#include "import/records.h"
#include "import/sources.h"
#include "import/table.h"
#include "import/tree.h"
#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/thread.h"

namespace {

constexpr float kLatticeStep = 12.0f;       // between the towers of the lattice
constexpr int32_t kStackMax = 12;           // children of a root stacked on its pin
constexpr double kLogDecades = 3.0;
constexpr int32_t kDepthMax = 1000;         // levels below a root; the scene draws 1024         // sizes spanning more use a log scale
constexpr int32_t kCategoryColours = 19;    // distinct colours; the rest share grey
// Palette entries that read well on the black background, in the order values get them.
constexpr int32_t kVisible[kCategoryColours] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                                11, 12, 13, 14, 16, 17, 19, 0, 18};
constexpr int32_t kOtherColour = 15;        // grey: values past the distinct ones
// A cool-to-warm ramp through the palette for numeric colours.
constexpr int32_t kRamp[] = {3, 12, 7, 1, 13, 4, 6, 2};
constexpr int32_t kRampSize = (int32_t)(sizeof kRamp / sizeof kRamp[0]);
// Solid shapes for a categorical shape column, in the order values get them.
constexpr int32_t kShapes[] = {kNPgeoCube, kNPgeoSphere, kNPgeoCone, kNPgeoTorus, kNPgeoDodeca,
                               kNPgeoOcta, kNPgeoTetra, kNPgeoIcosa, kNPgeoTeapot};
constexpr int32_t kShapeCount = (int32_t)(sizeof kShapes / sizeof kShapes[0]);

// ---- progress on stderr

struct Progress {
    bool enabled = false;
    std::string what;
    double first = -1.0;  // when the import began: lines show after a second of it
    double start = 0.0;   // when this step began: its rate
    double last = 0.0;
    bool shown = false;
    bool stopped = false;
    double total = 0.0;   // bytes of the text being parsed

    void begin(std::string w) {
        what = std::move(w);
        start = last = npPlatformSeconds();
        if (first < 0) first = start;
    }
    // Returns false once Ctrl+C has been pressed.
    bool tick(double done, double total, const char* unit) {
        if (npPlatformInterrupted()) {
            stopped = true;
            return false;
        }
        if (!enabled) return true;
        double now = npPlatformSeconds();
        if (now - first < 1.0 || now - last < 0.25 || now <= start) return true;
        last = now;
        double rate = done / (now - start);
        char line[200];
        int digits = strcmp(unit, "MB") == 0 ? 1 : 0;  // megabytes to a tenth, counts whole
        if (total > 0 && done <= total && rate > 0)
            snprintf(line, sizeof line, "%s: %.*f of %.*f %s, %.*f %s/s, %.0f s left", what.c_str(),
                     digits, done, digits, total, unit, digits, rate, unit, (total - done) / rate);
        else
            snprintf(line, sizeof line, "%s: %.*f %s, %.*f %s/s", what.c_str(), digits, done, unit,
                     digits, rate, unit);
        fprintf(stderr, "\r%-79s", line);
        shown = true;
        return true;
    }
    void end() {
        if (shown) fprintf(stderr, "\n");
        shown = false;
    }
};

bool readTick(void* c, uint64_t done, uint64_t total) {
    return ((Progress*)c)->tick((double)done / 1048576.0, (double)total / 1048576.0, "MB");
}
// Rows counted, bytes measured: the share of the text read gives the time left.
bool rowTick(void* c, int64_t, uint64_t bytes) {
    Progress* p = (Progress*)c;
    return p->tick((double)bytes / 1048576.0, p->total / 1048576.0, "MB");
}
bool itemTick(void* c, int64_t items) { return ((Progress*)c)->tick((double)items, 0, "items"); }

// ---- choosing columns

std::string baseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

int32_t findAny(const NPtable& t, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        int32_t c = t.find(n);
        if (c >= 0) return c;
    }
    return -1;
}

// Numeric: some values, and (nearly) every non-empty cell a number.
// The cells are counted in parts on the worker threads (`threads` 1: here).
struct NumericJob {
    const NPtable* t;
    int32_t c, parts;
    std::vector<std::pair<int64_t, int64_t>> counts;  // numbers and others, by part
};
void countNumbers(void* arg, int32_t part) {
    NumericJob& job = *static_cast<NumericJob*>(arg);
    const NPtable& t = *job.t;
    const int32_t from = (int32_t)((int64_t)t.rows * part / job.parts),
                  to = (int32_t)((int64_t)t.rows * (part + 1) / job.parts);
    int64_t numbers = 0, others = 0;
    for (int32_t r = from; r < to; r++) {
        std::string_view v = t.cell(r, job.c);
        if (v.empty()) continue;
        double d;
        if (npCellNumber(v, &d, t.decimal_comma)) numbers++;
        else others++;
    }
    job.counts[(size_t)part] = {numbers, others};
}
bool isNumeric(const NPtable& t, int32_t c, int32_t threads = 0) {
    constexpr int32_t kRowsPerPart = 16384;
    const int32_t parts = threads == 1 ? 1 : std::clamp(t.rows / kRowsPerPart, 1, 4 * npThreadParallelWidth());
    NumericJob job{&t, c, parts, std::vector<std::pair<int64_t, int64_t>>((size_t)parts)};
    npThreadParallel(parts, countNumbers, &job);
    int64_t numbers = 0, others = 0;
    for (const auto& [n, o] : job.counts) numbers += n, others += o;
    return numbers > 0 && others * 50 <= numbers;
}

// Distinct non-empty values, counting up to `cap` + 1.
int64_t distinctValues(const NPtable& t, int32_t c, int64_t cap) {
    NPflatIndex seen(64);
    for (int32_t r = 0; r < t.rows && (int64_t)seen.size() <= cap; r++) {
        std::string_view v = t.cell(r, c);
        if (!v.empty()) seen.insert(v, 0);
    }
    return (int64_t)seen.size();
}

// A column the user named: found, or an error naming the columns there are.
bool named(const NPtable& t, const std::string& name, const char* what, int32_t* column,
           std::string* error) {
    *column = -1;
    if (name.empty() || name == "none") return true;
    *column = t.find(name);
    if (*column >= 0) return true;
    std::string list;
    for (size_t i = 0; i < t.columns.size() && i < 30; i++) list += (i ? ", " : "") + t.columns[i];
    *error = std::string("no column \"") + name + "\" for the " + what + " (the columns are: " + list + ")";
    return false;
}

// The parent column when none is named: a column whose values are mostly ids.
int32_t detectParent(const NPtable& t, int32_t id) {
    int32_t c = findAny(t, {"parent", "parent_id", "parentid", "pid"});
    if (c >= 0 && c != id) return c;
    NPflatIndex ids(20000);
    int32_t sample = std::min<int32_t>(t.rows, 20000);
    for (int32_t r = 0; r < sample; r++) ids.insert(t.cell(r, id), 0);
    int32_t best = -1;
    double best_share = 0.5;
    for (int32_t k = 0; k < (int32_t)t.columns.size(); k++) {
        if (k == id) continue;
        std::string lower;
        for (char ch : t.columns[(size_t)k]) lower += (char)tolower((unsigned char)ch);
        bool likely = lower.find("parent") != std::string::npos ||
                      (lower.size() > 3 && lower.compare(lower.size() - 3, 3, "_id") == 0);
        if (!likely) continue;
        int64_t hits = 0, filled = 0;
        for (int32_t r = 0; r < sample; r++) {
            std::string_view v = t.cell(r, k);
            if (v.empty()) continue;
            filled++;
            hits += ids.find(v) != nullptr;
        }
        double share = filled ? (double)hits / (double)filled : 0.0;
        if (share > best_share) best = k, best_share = share;
    }
    return best;
}

int32_t detectPath(const NPtable& t) {
    int32_t c = findAny(t, {"path", "filepath", "file_path", "file", "filename"});
    if (c < 0) return -1;
    int32_t sample = std::min<int32_t>(t.rows, 1000), slashes = 0;
    for (int32_t r = 0; r < sample; r++) slashes += t.cell(r, c).find('/') != std::string_view::npos;
    return sample > 0 && slashes * 2 >= sample ? c : -1;
}

// The label column when none is named: the first text column whose values
// are mostly distinct (a package name, a city), over the first rows.
int32_t detectLabel(const NPtable& t, const struct Choice& ch);

struct Choice {
    NPhierarchy h;
    int32_t colour = -1, shape = -1;
    bool colour_numeric = false;
    bool log_scale = false;
    bool folder_kind_shape = false;  // folders, files and links get their own shapes
    std::string describe;            // ", id=id, parent=manager_id, ..."
};

bool used(const Choice& ch, int32_t c) {
    if (c < 0) return false;
    const NPhierarchy& h = ch.h;
    if (c == h.id || c == h.parent || c == h.path || c == h.label || c == h.size) return true;
    return std::find(h.levels.begin(), h.levels.end(), c) != h.levels.end();
}

int32_t detectLabel(const NPtable& t, const Choice& ch) {
    const int32_t sample = std::min<int32_t>(t.rows, 20000);
    for (int32_t k = 0; k < (int32_t)t.columns.size(); k++) {
        const NPhierarchy& h = ch.h;
        if (k == h.id || k == h.parent || k == h.path) continue;
        NPflatIndex seen(1024);
        int64_t filled = 0, numbers = 0;
        for (int32_t r = 0; r < sample; r++) {
            std::string_view v = t.cell(r, k);
            if (v.empty()) continue;
            filled++;
            double d;
            if (npCellNumber(v, &d, t.decimal_comma)) numbers++;
            seen.insert(v, 0);
        }
        // Mostly filled, mostly distinct, and words rather than numbers.
        if (filled * 2 < sample || numbers * 5 > filled) continue;
        if ((int64_t)seen.size() * 10 >= filled * 9) return k;
    }
    return -1;
}

bool chooseColumns(const NPtable& t, const NPimportOptions& o, int kind, Choice* ch, std::string* error) {
    NPhierarchy& h = ch->h;
    // Hierarchy (tables only: JSON and folders bring their own).
    if (kind == 0) {
        if (!named(t, o.id, "id", &h.id, error) || !named(t, o.parent, "parent", &h.parent, error) ||
            !named(t, o.path, "path", &h.path, error))
            return false;
        for (const std::string& level : o.levels) {
            int32_t c;
            if (!named(t, level, "levels", &c, error)) return false;
            if (c >= 0) h.levels.push_back(c);
        }
        bool given = h.path >= 0 || !h.levels.empty() || (h.id >= 0 && h.parent >= 0);
        if (!given && o.path != "none") {
            if (h.id < 0 && o.id != "none") h.id = findAny(t, {"id", "node_id", "key"});
            if (h.id >= 0 && h.parent < 0 && o.parent != "none") h.parent = detectParent(t, h.id);
            if (h.parent < 0 && h.path < 0) h.path = detectPath(t);
        }
        if (h.parent >= 0 && h.id < 0) {
            *error = "a parent column needs an id column (--id)";
            return false;
        }
    }
    // Label.
    if (!named(t, o.label, "label", &h.label, error)) return false;
    if (h.label < 0 && o.label != "none") h.label = findAny(t, {"name", "label", "title"});
    if (h.label < 0 && o.label.empty() && kind == 0 && h.levels.empty()) h.label = detectLabel(t, *ch);
    // Size: a numeric column.
    if (!named(t, o.size, "size", &h.size, error)) return false;
    if (h.size >= 0 && !isNumeric(t, h.size, o.threads)) {
        *error = "the size column \"" + t.columns[(size_t)h.size] + "\" holds no numbers";
        return false;
    }
    if (h.size < 0 && o.size != "none") {
        int32_t c = findAny(t, {"size", "value", "bytes", "count", "weight", "amount", "total"});
        if (c >= 0 && !used(*ch, c) && isNumeric(t, c, o.threads)) h.size = c;
        for (int32_t k = 0; h.size < 0 && k < (int32_t)t.columns.size(); k++)
            if (!used(*ch, k) && isNumeric(t, k, o.threads)) h.size = k;
    }
    // Colour: a categorical column (or a numeric one, named).
    if (!named(t, o.colour, "colour", &ch->colour, error)) return false;
    if (ch->colour < 0 && o.colour != "none") {
        if (kind == 2) ch->colour = t.find("extension");
        if (ch->colour < 0 && !h.levels.empty()) ch->colour = h.levels[0];
        int32_t c = findAny(t, {"colour", "color", "category", "type", "kind", "group", "class",
                                "dept", "department", "status"});
        if (ch->colour < 0 && c >= 0 && !used(*ch, c)) ch->colour = c;
        for (int32_t k = 0; ch->colour < 0 && k < (int32_t)t.columns.size(); k++) {
            if (used(*ch, k) || isNumeric(t, k, o.threads)) continue;
            int64_t n = distinctValues(t, k, 40);
            if (n >= 2 && n <= 40 && n * 2 <= t.rows) ch->colour = k;
        }
    }
    if (ch->colour >= 0) ch->colour_numeric = isNumeric(t, ch->colour, o.threads) && distinctValues(t, ch->colour, 40) > 40;
    // Shape: only when named; folders show their kinds.
    if (!named(t, o.shape, "shape", &ch->shape, error)) return false;
    ch->folder_kind_shape = kind == 2 && ch->shape < 0 && o.shape != "none";
    return true;
}

// ---- mapping values to nodes

struct Categories {
    std::vector<int32_t> rank_of_row;  // the rank of each row's value, -1 when empty
    std::vector<int32_t> first_row;    // by rank: the first row holding that value
    int64_t values = 0;
    int32_t rank(int32_t row) const { return row >= 0 ? rank_of_row[(size_t)row] : -1; }
};

// Values ranked by how often they occur, then by first use. Each part of the
// rows numbers its own values on a worker thread; the parts' values are then
// joined in row order, so each value has the number one pass over all rows
// gives it (by first use).
Categories categories(const NPtable& t, int32_t c, int32_t threads) {
    Categories out;
    out.rank_of_row.assign((size_t)t.rows, -1);
    struct Part {
        std::vector<std::string_view> values;  // by the part's own number
        std::vector<std::pair<int64_t, int32_t>> count;  // uses, first row
    };
    const int32_t parts = npImportParts(t.rows, threads, 16384);
    std::vector<Part> part_of((size_t)parts);
    npImportInParts(parts, threads, [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; k++) {
            Part& part = part_of[(size_t)k];
            NPflatIndex index(64);
            const int32_t from = (int32_t)((int64_t)t.rows * k / parts), to = (int32_t)((int64_t)t.rows * (k + 1) / parts);
            for (int32_t r = from; r < to; r++) {
                std::string_view v = t.cell(r, c);
                if (v.empty()) continue;
                auto [slot, added] = index.insert(v, (int32_t)part.count.size());
                if (added) {
                    part.count.push_back({0, r});
                    part.values.push_back(v);
                }
                part.count[(size_t)*slot].first++;
                out.rank_of_row[(size_t)r] = *slot;
            }
        }
    }, 1);
    NPflatIndex index(64);
    std::vector<std::pair<int64_t, int32_t>> count;  // uses, first row; by value number
    std::vector<std::vector<int32_t>> number_of((size_t)parts);  // a part's numbers to the joined ones
    for (size_t k = 0; k < part_of.size(); k++) {
        Part& part = part_of[k];
        number_of[k].resize(part.values.size());
        for (size_t v = 0; v < part.values.size(); v++) {
            auto [slot, added] = index.insert(part.values[v], (int32_t)count.size());
            if (added) count.push_back({0, part.count[v].second});
            count[(size_t)*slot].first += part.count[v].first;
            number_of[k][v] = *slot;
        }
    }
    std::vector<int32_t> by_use(count.size());
    for (size_t i = 0; i < by_use.size(); i++) by_use[i] = (int32_t)i;
    std::sort(by_use.begin(), by_use.end(), [&](int32_t a, int32_t b) {
        if (count[(size_t)a].first != count[(size_t)b].first) return count[(size_t)a].first > count[(size_t)b].first;
        return count[(size_t)a].second < count[(size_t)b].second;
    });
    std::vector<int32_t> rank(count.size());
    for (size_t i = 0; i < by_use.size(); i++) rank[(size_t)by_use[i]] = (int32_t)i;
    npImportInParts(parts, threads, [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; k++) {
            const int32_t from = (int32_t)((int64_t)t.rows * k / parts), to = (int32_t)((int64_t)t.rows * (k + 1) / parts);
            const std::vector<int32_t>& numbers = number_of[(size_t)k];
            for (int32_t r = from; r < to; r++) {
                int32_t& n = out.rank_of_row[(size_t)r];
                if (n >= 0) n = rank[(size_t)numbers[(size_t)n]];
            }
        }
    }, 1);
    out.first_row.resize(count.size());
    for (size_t i = 0; i < by_use.size(); i++) out.first_row[i] = count[(size_t)by_use[i]].second;
    out.values = (int64_t)count.size();
    return out;
}

struct Range {
    double lo = INFINITY, hi = -INFINITY, lo_positive = INFINITY;
    void add(double v) {
        if (!std::isfinite(v)) return;
        lo = std::min(lo, v), hi = std::max(hi, v);
        if (v > 0) lo_positive = std::min(lo_positive, v);
    }
    void join(const Range& o) {
        lo = std::min(lo, o.lo), hi = std::max(hi, o.hi);
        lo_positive = std::min(lo_positive, o.lo_positive);
    }
    bool empty() const { return lo > hi; }
    // Where v falls, 0 to 1.
    double at(double v, bool log_scale) const {
        if (empty() || !std::isfinite(v)) return 0.0;
        if (log_scale && std::isfinite(lo_positive) && hi > lo_positive) {
            double l = std::log(std::max(v, lo_positive));
            return std::clamp((l - std::log(lo_positive)) / (std::log(hi) - std::log(lo_positive)), 0.0, 1.0);
        }
        return hi > lo ? std::clamp((v - lo) / (hi - lo), 0.0, 1.0) : 0.5;
    }
};

// The value a node's size shows: its own, or its subtree's when it has none.
double sizeOf(const NPimportTree& tree, const NPimportItem& item) {
    if (std::isfinite(item.size)) return item.size;
    return tree.by_size ? item.weight : NAN;
}

void colourNode(NPnode* node, int32_t index) {
    node->color_index = index;
    npPaletteColor(&node->color_index, &node->color);
}

// Points a camera from `eye` at `target` (heading about z, tilt from straight
// down, as the camera update reads them).
void aim(NPnode* camera, NPfloatXYZ eye, NPfloatXYZ target) {
    double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    double flat = std::sqrt(dx * dx + dy * dy);
    camera->translate = eye;
    camera->rotate.x = (float)(std::atan2(flat, -dz) * 180.0 / M_PI);
    camera->rotate.y = (float)(std::atan2(dx, dy) * 180.0 / M_PI);
    camera->rotate.z = 0.0f;
    camera->proximity.x = 0.0f;
}

// The longest line one imported node can take in a node file: a pin with the
// widest values the importer gives (used to keep the file within 128 MiB).
int32_t nodeLineMax() {
    NPnode parent{}, node{};
    npNodeInit(&parent);
    npNodeInit(&node);
    parent.id = kNPnodeIdMax;
    node.id = kNPnodeIdMax;
    node.type = kNPnodePin;
    node.parent = &parent;
    node.branch_level = 999;
    node.child_index = node.child_count = kNPnodeChildMax;
    node.translate = {-99999.0f, -99999.0f, -99999.0f};
    node.scale = {-99.0f, -99.0f, -99.0f};
    node.geometry = node.topo = 19;
    node.color_index = 19;
    node.color = {255, 255, 255, 255};
    node.record_id = kNPnodeIdMax;
    node.proximity = {-99999.0f, -99999.0f, -99999.0f};
    char line[kNPcsvLineMax * 2];
    int length = npCSVWriteNodeInto(&node, line, sizeof line);
    return length > 0 ? length : kNPcsvLineMax;
}

std::string withCount(const std::string& name, int64_t values) {
    return name + " (" + npImportCount(values) + (values == 1 ? " value)" : " values)");
}

}  // namespace

// ---- the import

namespace {
struct RecordRowsJob {
    const NPimportTree* tree;
    const NPtable* table;
    const std::vector<int32_t>* made;
    int32_t record_base;
    int32_t parts;
    std::vector<std::string> text;
};

void recordRowsPart(void* arg, int32_t part) {
    RecordRowsJob& job = *static_cast<RecordRowsJob*>(arg);
    const size_t n = job.made->size(), from = n * (size_t)part / (size_t)job.parts,
                 to = n * (size_t)(part + 1) / (size_t)job.parts;
    std::string& out = job.text[(size_t)part];
    out.reserve((to - from) * 64);
    for (size_t k = from; k < to; k++) {
        const NPimportItem& item = job.tree->items[(size_t)(*job.made)[k]];
        out += std::to_string(job.record_base + (int32_t)k + 1);
        out += ',';
        npCsvAppendField(&out, item.label);
        for (size_t c = 0; c < job.table->columns.size(); c++) {
            out += ',';
            if (item.row >= 0) npCsvAppendField(&out, job.table->cell(item.row, (int32_t)c));
        }
        out += '\n';
    }
}
}  // namespace

// The record file's rows, one per node made (record ids from record_base + 1),
// appended to *text in parts on the worker threads (`threads` 1: this one),
// each part's text its own, then joined in order: the same text as one thread
// writes.
static void recordRows(const NPimportTree& tree, const NPtable& table, const std::vector<int32_t>& made,
                       int32_t record_base, int32_t threads, std::string* text) {
    const int32_t parts = npImportParts((int64_t)made.size(), threads, 8192);
    RecordRowsJob job{&tree, &table, &made, record_base, parts, std::vector<std::string>((size_t)parts)};
    npThreadParallel(parts, recordRowsPart, &job);
    size_t total = text->size();
    for (const std::string& t : job.text) total += t.size();
    text->reserve(total);
    for (std::string& t : job.text) {
        text->append(t);
        std::string().swap(t);
    }
}

namespace {
// What an import may take, and words for a refusal.
uint64_t budgetOf(const NPimportOptions& o) {
    return o.memory_budget ? o.memory_budget : npMemoryPhysical() / 4;
}
std::string overBudget(uint64_t need, uint64_t budget) {
    return "the import would need about " + npImportCount((int64_t)(need >> 20)) + " MiB, more than the " +
           npImportCount((int64_t)(budget >> 20)) + " MiB it may take (the import_memory_mb setting)";
}
// What the reading of `bytes` of input takes at least: the text and the cells made of it.
constexpr uint64_t kReadFactor = 3;
// What the rest takes per row and per cell: the tree's item, the node, the record.
constexpr uint64_t kRowBytes = 900, kCellBytes = 16;
}  // namespace

static bool importRun(NPdata* data, const NPimportOptions& o, const char* text, size_t length,
                      NPimportResult* result, std::string* error);

bool npImportRun(NPdata* data, const NPimportOptions& o, const char* text, size_t length,
                 NPimportResult* result, std::string* error) {
    const int32_t roots = data->root_count;
    try {
        return importRun(data, o, text, length, result, error);
    } catch (const std::bad_alloc&) {
        // What was built of it goes again: the scene stays as it was.
        npConsoleMute(true);
        while (data->root_count > roots && data->root_count > 3)
            npNodeDelete(true, data->root_nodes[data->root_count - 1], data);
        npConsoleMute(false);
        *result = NPimportResult();
        *error = "out of memory (" + npImportCount((int64_t)(budgetOf(o) >> 20)) +
                 " MiB was its budget; the import_memory_mb setting)";
        return false;
    }
}

namespace {
// How a phase of the import ended: go on, fail with *error, or stop (Ctrl+C).
enum class Step { go, failed, stopped };

// What the read phase gives the rest: the cells, the items a JSON tree or
// folder brings, and the kind of input.
struct Source {
    NPtable table;
    NPimportTree tree;
    int kind = 0;  // 0 table, 1 JSON, 2 folder
    std::string kind_word = "table";
};

// Each source is a table of its own: its records are numbered from 1 and never
// meet those of another source in the scene.
constexpr int32_t kRecordBase = 0;

// Read: the input (the bytes given, a file, standard input or a folder walk)
// into cells, refused before any byte is read when its text would pass the budget.
Step readSource(const NPimportOptions& o, const char* text, size_t length, uint64_t budget,
                const std::string& name, Progress* progress, Source* src, std::string* error) {
    std::string owned;  // a file's or standard input's bytes, gone once parsed
    // A named file is parsed from the system's cached copy where it can be mapped.
    struct Mapped {
        const char* view = nullptr;
        size_t size = 0;
        ~Mapped() { npPlatformUnmapFile(view, size); }
    } mapped;
    if (o.folder) {
        src->kind = 2;
        src->kind_word = "folder";
        progress->begin("reading " + name);
        if (!npFolderRead(o.input, &src->table, &src->tree, error, itemTick, progress))
            return progress->stopped ? Step::stopped : Step::failed;
        return Step::go;
    }
    if (!text && o.input != "-") {
        uint64_t bytes = npPlatformFileSize(o.input.c_str());
        if (budget && bytes * kReadFactor > budget) {
            *error = overBudget(bytes * kReadFactor, budget);
            return Step::failed;
        }
    }
    if (text && budget && (uint64_t)length * kReadFactor > budget) {
        *error = overBudget((uint64_t)length * kReadFactor, budget);
        return Step::failed;
    }
    if (!text) {
        progress->begin("reading " + name);
        int e = o.input == "-" ? ENOTSUP : npPlatformMapFile(o.input.c_str(), kNPimportInputMax, &mapped.view, &mapped.size);
        if (e == ENOTSUP)
            e = o.input == "-" ? npPlatformReadStdin(&owned, kNPimportInputMax, readTick, progress)
                               : npPlatformReadFile(o.input.c_str(), &owned, kNPimportInputMax, readTick, progress);
        if (progress->stopped) return Step::stopped;
        if (e != 0) {
            *error = e == EFBIG    ? std::string("the file is larger than 1 GiB")
                     : e == EINVAL ? std::string("not a regular file (a FIFO, device or socket)")
                                   : std::string(strerror(e));
            return Step::failed;
        }
        text = mapped.view ? mapped.view : owned.data();
        length = mapped.view ? mapped.size : owned.size();
    }
    std::string_view view(text, length);
    if (npLooksLikeJson(view)) {
        src->kind = 1;
        src->kind_word = "JSON";
        progress->begin("parsing " + name);
        if (!npJsonRead(view, &src->table, &src->tree, error, itemTick, progress))
            return progress->stopped ? Step::stopped : Step::failed;
        return Step::go;
    }
    NPtableReport report;
    progress->begin("parsing " + name);
    progress->total = (double)view.size();
    if (!npTableRead(view, o.delimiter, &src->table, &report, error, rowTick, progress, o.decimal_comma,
                     o.threads))
        return progress->stopped ? Step::stopped : Step::failed;
    if (src->table.rows == 0) {
        *error = "the table has a header but no rows";
        return Step::failed;
    }
    for (std::string& note : npTableReportNotes(report)) src->tree.notes.push_back(std::move(note));
    return Step::go;
}

// The memory the rest of the import takes for what was read: false with *error
// past the budget.
bool withinBudget(const Source& src, uint64_t budget, std::string* error) {
    const uint64_t need = (uint64_t)src.table.text.size() * 2 + (uint64_t)src.table.ends.size() * kCellBytes +
                          (uint64_t)std::max<size_t>((size_t)src.table.rows, src.tree.items.size()) * kRowBytes;
    if (budget && need > budget) {
        *error = overBudget(need, budget);
        return false;
    }
    return true;
}

// Hierarchy: the columns chosen, then the items linked (a table's rows by the
// chosen columns; a JSON tree's or folder's own, weighed by size and labelled
// by a named label column), the reader's notes before the tree's.
bool buildHierarchy(const NPimportOptions& o, Source* src, Choice* ch, std::string* error) {
    const NPtable& table = src->table;
    NPimportTree& tree = src->tree;
    if (!chooseColumns(table, o, src->kind, ch, error)) return false;
    std::vector<std::string> read_notes = std::move(tree.notes);
    if (src->kind == 0) {
        npTreeFromTable(table, ch->h, &tree, o.threads);
    } else {
        tree.notes.clear();
        if (ch->h.size >= 0) {
            tree.by_size = true;
            for (NPimportItem& item : tree.items) {
                double v;
                item.size = npCellNumber(table.cell(item.row, ch->h.size), &v, table.decimal_comma) ? v : NAN;
            }
        } else {
            tree.by_size = false;
            for (NPimportItem& item : tree.items) item.size = NAN;
        }
        npTreeWeigh(&tree, o.threads);
        // The labels of JSON and folders are their names; a named label column wins.
        if (ch->h.label >= 0)
            for (NPimportItem& item : tree.items) {
                std::string_view v = table.cell(item.row, ch->h.label);
                if (!v.empty()) item.label = std::string(v);
            }
    }
    read_notes.insert(read_notes.end(), tree.notes.begin(), tree.notes.end());
    tree.notes = std::move(read_notes);
    if (src->kind == 0 && !ch->h.levels.empty()) tree.noun = "rows";
    return true;
}

// Fit: the lone top of a JSON tree or folder taken away (its children are the
// towers; a table's one root is a row of its own and stays), then the depth,
// the child lists and the nodes (and a file's bytes) kept within the scene's
// room. False with *error when the scene has no room at all.
bool fitTree(NPdata* data, const NPimportOptions& o, Source* src, std::string* error) {
    NPimportTree& tree = src->tree;
    std::string unwrapped = src->kind != 0 ? npTreeUnwrap(&tree) : std::string();
    if (!unwrapped.empty()) {
        tree.notes.insert(tree.notes.begin(), "The towers are the " + npImportCount((int64_t)tree.roots.size()) +
                                                  " children of \"" + unwrapped + "\"");
    }
    int32_t root_room = kNPnodeRootMax - data->root_count;
    int64_t node_room = std::min<int64_t>(kNPnodeMax - data->node_count,
                                          (int64_t)kNPnodeIdMax - (npNodeNextId(data) - 1));
    if (o.for_file) {
        int64_t line = nodeLineMax();
        int64_t fixed = (int64_t)(data->node_count + 1) * line;  // header and the fixed nodes
        node_room = std::min<int64_t>(node_room, ((int64_t)kNPtextBufferSize - fixed) / line);
    }
    if (o.node_budget > 0) node_room = std::min<int64_t>(node_room, o.node_budget);
    if (root_room < 1 || node_room < 1) {
        *error = "the scene has no room for more nodes";
        return false;
    }
    npTreeLimitDepth(&tree, kDepthMax);
    npTreeGroup(&tree, kNPnodeChildMax, root_room, o.threads);
    npTreeSummarise(&tree, node_room, o.threads);
    return true;
}

// The summary's opening: the input, its rows and the hierarchy and label chosen.
std::string describeSource(const Source& src, const Choice& ch, const std::string& name) {
    const NPtable& table = src.table;
    const int kind = src.kind;
    std::string d = src.kind_word + " " + name + ": " + npImportCount(table.rows) +
                    (kind == 2 ? " entries" : kind == 1 ? " items" : " rows");
    const NPhierarchy& h = ch.h;
    if (kind == 0) {
        if (h.id >= 0 && h.parent >= 0)
            d += ", id=" + table.columns[(size_t)h.id] + ", parent=" + table.columns[(size_t)h.parent];
        else if (h.path >= 0)
            d += ", path=" + table.columns[(size_t)h.path];
        else if (!h.levels.empty()) {
            d += ", levels=";
            for (size_t i = 0; i < h.levels.size(); i++) d += (i ? "," : "") + table.columns[(size_t)h.levels[i]];
        } else {
            d += ", no hierarchy (one tower per row)";
        }
    }
    if (h.label >= 0 && kind == 0) d += ", label=" + table.columns[(size_t)h.label];
    return d;
}

// What the glyphs' sizes, colours and shapes are read from, over the nodes to be made.
struct Mapping {
    std::vector<int32_t> order;  // items in creation order: parents before children
    bool sized = false;
    Range root_sizes, child_sizes;
    Categories colours, shapes;
    Range colour_range;
};

// Map: the size ranges over the nodes to be made (and whether they take a log
// scale), the colour column's range or categories and the shape column's
// categories; their words are appended to *d.
void mapValues(const Source& src, const NPimportOptions& o, Choice* ch, Mapping* m, std::string* d) {
    const NPtable& table = src.table;
    const NPimportTree& tree = src.tree;
    const NPhierarchy& h = ch->h;
    m->order = npTreeOrder(tree);
    m->sized = h.size >= 0;
    if (m->sized) {
        // In parts: a range's bounds are the same whichever way it is cut.
        const int32_t parts = npImportParts((int64_t)m->order.size(), o.threads, 16384);
        std::vector<std::pair<Range, Range>> part_sizes((size_t)parts);
        npImportInParts(parts, o.threads, [&](int64_t first, int64_t last) {
            const int64_t n = (int64_t)m->order.size();
            for (int64_t k = first; k < last; k++)
                for (int64_t at = n * k / parts; at < n * (k + 1) / parts; at++) {
                    const NPimportItem& item = tree.items[(size_t)m->order[(size_t)at]];
                    auto& [roots, children] = part_sizes[(size_t)k];
                    (item.parent < 0 ? roots : children).add(sizeOf(tree, item));
                }
        }, 1);
        for (const auto& [roots, children] : part_sizes) {
            m->root_sizes.join(roots);
            m->child_sizes.join(children);
        }
        double lo = std::min(m->root_sizes.lo_positive, m->child_sizes.lo_positive);
        double hi = std::max(m->root_sizes.hi, m->child_sizes.hi);
        ch->log_scale = o.size_scale == kNPscaleLog ||
                        (o.size_scale == kNPscaleAuto && std::isfinite(lo) && hi / lo > std::pow(10.0, kLogDecades));
        *d += ", size=" + table.columns[(size_t)h.size] + (ch->log_scale ? " (log scale)" : "");
    }
    if (ch->colour >= 0) {
        if (ch->colour_numeric) {
            for (int32_t r = 0; r < table.rows; r++) {
                double v;
                if (npCellNumber(table.cell(r, ch->colour), &v, table.decimal_comma)) m->colour_range.add(v);
            }
            *d += ", colour=" + table.columns[(size_t)ch->colour] + " (ramp)";
        } else {
            m->colours = categories(table, ch->colour, o.threads);
            *d += ", colour=" + withCount(table.columns[(size_t)ch->colour], m->colours.values);
        }
    } else {
        *d += ", colour=tower";
    }
    if (ch->shape >= 0) {
        m->shapes = categories(table, ch->shape, o.threads);
        *d += ", shape=" + withCount(table.columns[(size_t)ch->shape], m->shapes.values);
    } else if (ch->folder_kind_shape) {
        *d += ", shape=kind";
    }
}

// The square lattice the roots stand on, largest first.
struct Lattice {
    std::vector<int32_t> roots;  // items, in lattice order
    int32_t count = 0, side = 1, lines = 0;
};

Lattice latticeOf(const NPimportTree& tree) {
    Lattice l;
    l.roots = tree.roots;
    std::stable_sort(l.roots.begin(), l.roots.end(), [&](int32_t a, int32_t b) {
        return tree.items[(size_t)a].weight > tree.items[(size_t)b].weight;
    });
    l.count = (int32_t)l.roots.size();
    l.side = std::max(1, (int32_t)std::ceil(std::sqrt((double)l.count)));
    l.lines = (l.count + l.side - 1) / l.side;
    return l;
}

// Blocks of node records mapped and faulted in on the worker threads.
struct NodeBlocksJob {
    std::vector<void*> blocks;
};
void makeNodeBlock(void* arg, int32_t part) {
    static_cast<NodeBlocksJob*>(arg)->blocks[(size_t)part] =
        npMemoryMapAlignedNow(npNodePoolBlockBytes(), npNodePoolHugePages());
}

// The memory of `nodes` node records, made ready on the worker threads and
// handed to the node pool, so that the nodes made here take no page faults
// (the kernel's zeroing of fresh pages would fall on this thread alone).
void prepareNodeMemory(int64_t nodes, int32_t threads) {
    if (threads == 1 || npThreadParallelWidth() < 2) return;
    NodeBlocksJob job;
    job.blocks.assign((size_t)npNodePoolBlocksShort((int32_t)std::min<int64_t>(nodes, INT32_MAX)), nullptr);
    if (job.blocks.empty()) return;
    npThreadParallel((int32_t)job.blocks.size(), makeNodeBlock, &job);
    for (void* b : job.blocks)
        if (b && !npNodePoolAdopt(b)) npMemoryUnmap(b, npNodePoolBlockBytes());
}

// Make nodes: the roots in lattice order, then the rest breadth first, each
// sized, coloured and shaped as the mapping says; *made gets the items made,
// in record order. Fails when the node store refuses a node.
Step makeNodes(NPdata* data, const Source& src, const Choice& ch, const Mapping& m, const Lattice& lattice,
               int32_t table_id, int32_t threads, Progress* progress, std::vector<int32_t>* made, std::string* error) {
    const NPtable& table = src.table;
    const NPimportTree& tree = src.tree;
    const std::vector<int32_t>& order = m.order;
    std::vector<int32_t> tower_of(tree.items.size(), 0);
    made->reserve(order.size());
    int32_t kind_col = src.kind == 2 ? table.find("kind") : -1;
    // A node no row describes (a level, a folder of a path, a range) shows the
    // values of the first row below it.
    std::vector<int32_t> row_of(tree.items.size(), -1);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const NPimportItem& item = tree.items[(size_t)*it];
        if (item.row >= 0) row_of[(size_t)*it] = item.row;
        else if (!item.children.empty()) row_of[(size_t)*it] = row_of[(size_t)item.children.front()];
    }
    // The making order: the roots in lattice order, then the rest breadth first;
    // each node's tower, from its root's place.
    std::vector<int32_t> seq(order.size());
    for (size_t k = 0; k < order.size(); k++)
        seq[k] = k < (size_t)lattice.count ? lattice.roots[k] : order[k];
    for (size_t k = 0; k < seq.size(); k++) {
        const NPimportItem& item = tree.items[(size_t)seq[k]];
        tower_of[(size_t)seq[k]] = item.parent >= 0 ? tower_of[(size_t)item.parent] : (int32_t)k;
    }
    // What each node shows is worked out in parts on the worker threads (it
    // reads the items and the table all over); this thread then only makes the
    // nodes and sets their fields.
    struct Look {
        NPfloatXYZ scale;
        float x, y;           // a root's place on the lattice
        int32_t geometry;     // -1: the node's own
        int32_t topo;         // -1: the node's own
        int32_t colour;
    };
    std::vector<Look> looks(seq.size());
    auto lookOf = [&](int32_t i, int32_t position) {
        const NPimportItem& item = tree.items[(size_t)i];
        const bool child = item.parent >= 0;
        Look look{};
        look.geometry = look.topo = -1;
        double t = m.sized ? (child ? m.child_sizes : m.root_sizes).at(sizeOf(tree, item), ch.log_scale) : -1.0;
        float s = t < 0 ? 1.0f : child ? (float)(0.5 + 0.7 * t) : (float)(0.8 + 1.4 * t);
        look.scale = {s, s, s};
        if (!child) {
            int32_t row = position / lattice.side, column = position % lattice.side;
            look.x = ((float)column - (float)(lattice.side - 1) / 2.0f) * kLatticeStep;
            look.y = ((float)row - (float)(lattice.lines - 1) / 2.0f) * kLatticeStep;
            look.geometry = kNPgeoPin;
            // Many children go round a ring at the pin's head; a few stack on the pin.
            look.topo = (int32_t)item.children.size() > kStackMax ? kNPtopoTorus : kNPtopoDefault;
        }
        // Colour: the column's value, or the tower's own colour.
        int32_t colour = kVisible[tower_of[(size_t)i] % kCategoryColours];
        bool folder_row = kind_col >= 0 && item.row >= 0 && table.cell(item.row, kind_col) == "folder";
        if (ch.colour >= 0 && !folder_row) {
            colour = kOtherColour;
            int32_t row = row_of[(size_t)i];
            if (row >= 0 && item.kind != kNPitemMore) {
                std::string_view v = table.cell(row, ch.colour);
                if (ch.colour_numeric) {
                    double x;
                    if (npCellNumber(v, &x, table.decimal_comma)) colour = kRamp[(int32_t)std::lround(m.colour_range.at(x, false) * (kRampSize - 1))];
                } else if (m.colours.rank(row) >= 0) {
                    int32_t rank = m.colours.rank(row);
                    colour = rank < kCategoryColours ? kVisible[rank] : kOtherColour;
                }
            }
        }
        look.colour = colour;
        if (ch.shape >= 0 && m.shapes.rank(item.row) >= 0) {
            look.geometry = kShapes[m.shapes.rank(item.row) % kShapeCount];
        } else if (ch.folder_kind_shape && child && item.row >= 0) {
            std::string_view k = table.cell(item.row, kind_col);
            look.geometry = k == "folder" ? kNPgeoTorus : k == "link" ? kNPgeoCone : kNPgeoSphere;
            // A file's ball sits on its folder's ring: smaller than the rings beside it.
            if (k != "folder") look.scale = {look.scale.x * 0.6f, look.scale.y * 0.6f, look.scale.z * 0.6f};
        }
        if (item.kind == kNPitemGroup || item.kind == kNPitemMore) {
            look.geometry = item.kind == kNPitemMore ? kNPgeoOctaWire : kNPgeoTorusWire;
            if (item.kind == kNPitemMore) look.colour = kOtherColour;
        }
        return look;
    };
    // Each node's parent as its place in the making order, found in parts: the
    // store makes the nodes in one call, and this thread then reads only arrays
    // in making order instead of the items all over memory.
    std::vector<int32_t> place_of(tree.items.size(), -1);
    npImportInParts((int64_t)seq.size(), threads, [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; k++) place_of[(size_t)seq[(size_t)k]] = (int32_t)k;
    }, 8192);
    std::vector<int32_t> parent_of(seq.size());
    npImportInParts((int64_t)seq.size(), threads, [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; k++) {
            looks[(size_t)k] = lookOf(seq[(size_t)k], (int32_t)k);
            const int32_t up = tree.items[(size_t)seq[(size_t)k]].parent;
            parent_of[(size_t)k] = up >= 0 ? place_of[(size_t)up] : -1;
        }
    }, 8192);
    struct Fill {
        const std::vector<Look>* looks;
        const std::vector<int32_t>* seq;
        std::vector<int32_t>* made;
        Progress* progress;
        int32_t table_id, roots;
        size_t total;
        bool stopped;
    } fill{&looks, &seq, made, progress, table_id, lattice.count, order.size(), false};
    auto set = [](void* arg, NPnode* node, int32_t at) {
        Fill& f = *static_cast<Fill*>(arg);
        const size_t k = (size_t)at;
        f.made->push_back((*f.seq)[k]);
        node->record_id = kRecordBase + (int32_t)f.made->size();
        node->table_id = f.table_id;
        const Look& look = (*f.looks)[k];
        node->scale = look.scale;
        if (!node->parent) {
            node->translate.x = look.x;
            node->translate.y = look.y;
        }
        if (look.geometry >= 0) node->geometry = look.geometry;
        if (look.topo >= 0) node->topo = look.topo;
        colourNode(node, look.colour);
        if (k >= (size_t)f.roots && (k & 0x3FFF) == 0 && !f.progress->tick((double)k, (double)f.total, "nodes")) {
            f.stopped = true;
            return false;
        }
        return true;
    };
    const int32_t count = (int32_t)seq.size();
    const int32_t done = npNodeNewMany(data, kNPnodePin, count, parent_of.data(), set, &fill, threads);
    if (fill.stopped) return Step::stopped;
    if (done < count) {
        *error = "the node store refused a node";
        return Step::failed;
    }
    return Step::go;
}

// Frame the lattice: the grid grown under it and the camera root looking at
// it; the last root becomes the selection.
void frameLattice(NPdata* data, const Lattice& lattice) {
    float extent = (float)std::max(lattice.side, lattice.lines) * kLatticeStep;
    NPnode* grid = data->root_nodes[2];
    if (NPgrid* g = (NPgrid*)grid->data) {
        int32_t segments = (int32_t)std::ceil((extent + 2 * kLatticeStep) / g->segments.x);
        segments += segments & 1;
        grid->segments.x = std::max(grid->segments.x, segments);
        grid->segments.y = std::max(grid->segments.y, segments);
    }
    float d_eye = extent * 0.9f + 26.0f;
    aim(data->root_nodes[1], {-0.45f * d_eye, -0.75f * d_eye - extent * 0.5f, 0.5f * d_eye}, {0.0f, 0.0f, 5.0f});
    data->root_index = data->pin_root_index = data->root_count - 1;
    data->selected_node = data->selected_pin = data->root_nodes[data->root_count - 1];
}

// The legend: what each glyph's size, colour, shape and label show.
NPlegend legendOf(const Source& src, const Choice& ch, const Mapping& m, const std::string& name) {
    const NPtable& table = src.table;
    NPlegend legend;
    legend.source = name;
    if (ch.h.label >= 0) legend.label.column = table.columns[(size_t)ch.h.label];
    else if (src.kind != 0) legend.label.column = "name";
    if (m.sized) {
        legend.size.column = table.columns[(size_t)ch.h.size];
        legend.size.how = kNPlegendRamp;
        Range all = m.root_sizes;
        all.add(m.child_sizes.lo), all.add(m.child_sizes.hi);
        legend.size.low = all.empty() ? 0.0 : all.lo;
        legend.size.high = all.empty() ? 0.0 : all.hi;
        legend.size.log_scale = ch.log_scale;
    }
    if (ch.colour >= 0) {
        legend.colour.column = table.columns[(size_t)ch.colour];
        if (ch.colour_numeric) {
            legend.colour.how = kNPlegendRamp;
            legend.colour.low = m.colour_range.empty() ? 0.0 : m.colour_range.lo;
            legend.colour.high = m.colour_range.empty() ? 0.0 : m.colour_range.hi;
        } else {
            legend.colour.how = kNPlegendCategories;
            for (int32_t r = 0; r < (int32_t)m.colours.first_row.size() && r < kCategoryColours; r++)
                legend.colour.values.push_back({std::string(table.cell(m.colours.first_row[(size_t)r], ch.colour)), kVisible[r]});
            legend.colour.other_values = std::max<int64_t>(0, m.colours.values - kCategoryColours);
        }
    } else {
        legend.colour.how = kNPlegendTower;
    }
    if (ch.shape >= 0) {
        legend.shape.column = table.columns[(size_t)ch.shape];
        legend.shape.how = kNPlegendCategories;
        for (int32_t r = 0; r < (int32_t)m.shapes.first_row.size() && r < kShapeCount; r++)
            legend.shape.values.push_back({std::string(table.cell(m.shapes.first_row[(size_t)r], ch.shape)), kShapes[r]});
        legend.shape.other_values = std::max<int64_t>(0, m.shapes.values - kShapeCount);
    } else if (ch.folder_kind_shape) {
        legend.shape.column = "kind";
        legend.shape.how = kNPlegendKind;
        legend.shape.values = {{"folder", kNPgeoTorus}, {"file", kNPgeoSphere}, {"link", kNPgeoCone}};
    }
    return legend;
}

// Records: for a file, the record file's header and rows as text (written
// beside the node file later); in the viewer, a table kept in the scene.
void keepRecords(NPdata* data, const NPimportOptions& o, const Source& src, NPlegend legend,
                 const std::vector<int32_t>& made, int32_t table_id, NPimportResult* result) {
    const NPtable& table = src.table;
    if (o.for_file) {
        result->record_text = std::string(kNPrecordFileHeader) + "\n" +
                              npRecordBlockHeader(table_id, legend, table.columns);
        recordRows(src.tree, table, made, kRecordBase, o.threads, &result->record_text);
        return;
    }
    auto records = std::make_shared<NPrecordTable>();
    records->legend = std::move(legend);
    records->columns = table.columns;
    records->text.reserve(table.text.size());
    std::vector<std::string_view> cells(table.columns.size());
    for (size_t k = 0; k < made.size(); k++) {
        const NPimportItem& item = src.tree.items[(size_t)made[k]];
        int32_t record_id = kRecordBase + (int32_t)k + 1;
        for (size_t c = 0; c < cells.size(); c++)
            cells[c] = item.row >= 0 ? table.cell(item.row, (int32_t)c) : std::string_view();
        records->addRow(record_id, item.label, cells);
    }
    npRecordsAddTable(data, table_id, std::move(records));
}

}  // namespace

// The phases in turn: read, hierarchy, fit, map, make nodes, frame, legend and
// records. A phase that fails or is stopped ends the import there.
static bool importRun(NPdata* data, const NPimportOptions& o, const char* text, size_t length,
                      NPimportResult* result, std::string* error) {
    *result = NPimportResult();
    const uint64_t budget = budgetOf(o);
    Progress progress;
    // The line is rewritten in place with '\r': only where someone watches it.
    progress.enabled = o.progress && npPlatformErrorsOnTerminal();
    const std::string name = o.input == "-" ? std::string("standard input") : baseName(o.input);
    auto end = [&](Step step) {
        if (step == Step::stopped) {
            result->stopped = true;
            *error = "stopped";
        }
        progress.end();
        return step == Step::go;
    };

    // Each phase's wall time, for the benchmark's figures.
    double phase_start = npPlatformSeconds();
    auto phaseDone = [&](const char* phase) {
        const double now = npPlatformSeconds();
        result->phases.push_back({phase, now - phase_start});
        phase_start = now;
    };
    Source src;
    if (Step s = readSource(o, text, length, budget, name, &progress, &src, error); s != Step::go) return end(s);
    progress.end();
    if (!withinBudget(src, budget, error)) return false;
    Choice ch;
    phaseDone("read and parse the table");
    if (!buildHierarchy(o, &src, &ch, error)) return end(Step::failed);
    phaseDone("hierarchy: items, links, weights");
    result->source_items = src.table.rows;
    if (npPlatformInterrupted()) return end(Step::stopped);
    if (!fitTree(data, o, &src, error)) return end(Step::failed);
    phaseDone("fit: depth, groups, summary");

    std::string d = describeSource(src, ch, name);
    Mapping mapping;
    mapValues(src, o, &ch, &mapping, &d);
    result->summary = "Imported " + d;
    phaseDone("map sizes, colours, shapes");

    const Lattice lattice = latticeOf(src.tree);
    const int32_t table_id = o.for_file ? 1 : npRecordsFreeTableId(data);
    std::vector<int32_t> made;
    progress.begin("building " + name);
    prepareNodeMemory((int64_t)mapping.order.size(), o.threads);
    const Step built = makeNodes(data, src, ch, mapping, lattice, table_id, o.threads, &progress, &made, error);
    npNodePoolTrim();  // blocks a refused or stopped build did not fill
    if (Step s = built; s != Step::go) return end(s);
    progress.end();
    phaseDone("make the nodes");

    frameLattice(data, lattice);
    keepRecords(data, o, src, legendOf(src, ch, mapping, name), made, table_id, result);
    result->notes = std::move(src.tree.notes);
    result->nodes = (int64_t)made.size();
    result->roots = lattice.count;
    phaseDone("frame, legend, record rows");
    // A million child lists go back in parts on the worker threads rather than
    // one by one here (the items themselves go with the source, on return).
    std::vector<NPimportItem>& items = src.tree.items;
    npImportInParts((int64_t)items.size(), o.threads, [&items](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) std::vector<int32_t>().swap(items[(size_t)i].children);
    });
    phaseDone("free the child lists");
    return true;
}

void npImportPrint(const NPimportResult& result) {
    npPrintf("%s\n", result.summary.c_str());
    npPrintf("%s nodes in %s towers\n", npImportCount(result.nodes).c_str(), npImportCount(result.roots).c_str());
    for (const std::string& note : result.notes) npPrintf("%s\n", note.c_str());
}

namespace {
// The record file, written to its temporary name beside the node file's text.
struct RecordWrite {
    const NPimportResult* result;
    std::string path, temp;
    int error = 0;
};

void* writeRecords(void* arg) {
    RecordWrite& w = *static_cast<RecordWrite*>(arg);
    try {
        const std::string& text = w.result->record_text;
        w.error = npPlatformWriteTemp(w.path.c_str(), text.data(), text.size(), &w.temp);
    } catch (const std::bad_alloc&) {
        w.error = ENOMEM;  // nothing was made; a thread must not let it out
    }
    return nullptr;
}
}  // namespace

bool npImportWriteFiles(NPdata* data, const NPimportResult& result, const std::string& out,
                        std::string* error) {
    // Each file takes its name by a rename of our own: a symbolic link, FIFO or
    // device there (another user's, or /dev/null given as the output) is refused,
    // never followed and never replaced.
    for (const std::string& name : {out, npRecordFilePath(out)}) {
        const int refusal = npPlatformCheckReplace(name.c_str());
        if (refusal != kNPfileOk) {
            *error = refusal == kNPfileSystem ? "cannot write " + name + ": " + strerror(errno)
                                              : name + " " + npPlatformRefusalText(refusal);
            return false;
        }
    }
    // The record file is written on a thread of its own while the node file's
    // text is made; neither replaces its file before both are complete.
    RecordWrite records{&result, npRecordFilePath(out), std::string(), 0};
    NPthread writer;
    const bool beside = npThreadStart(&writer, writeRecords, &records);
    // The text's memory is faulted in on several threads first, for no more
    // than the scene's lines take (an import keeps each within nodeLineMax);
    // should the text not fit after all, the whole buffer is taken.
    size_t capacity = std::min<size_t>(kNPtextBufferSize,
                                       (size_t)(data->node_count + 1) * (size_t)nodeLineMax() + kNPcsvLineMax);
    // It is mapped on a thread of its own while the lines are measured.
    struct Mapping {
        size_t capacity;
        char* buffer;
    } mapping{capacity, nullptr};
    auto map = [](void* arg) -> void* {
        Mapping& m = *static_cast<Mapping*>(arg);
        m.buffer = (char*)npMemoryMapResident(m.capacity);
        return nullptr;
    };
    NPthread mapper;
    const bool mapping_beside = npThreadStart(&mapper, map, &mapping);
    NPcsvSceneMeasure measure;
    npCSVMeasureScene(data, &measure);
    if (mapping_beside) npThreadJoin(&mapper);
    else map(&mapping);
    char* buffer = mapping.buffer;
    int length = buffer ? npCSVWriteMeasured(data, measure, buffer, capacity) : -1;
    if (buffer && length < 0 && capacity < kNPtextBufferSize) {
        npMemoryUnmap(buffer, capacity);
        capacity = kNPtextBufferSize;
        buffer = (char*)npMemoryMapResident(capacity);
        length = buffer ? npCSVWriteMeasured(data, measure, buffer, capacity) : -1;
    }
    npCSVWriteRelease(data);
    int e = 0;
    std::string node_temp;
    if (!buffer) {
        *error = "out of memory for the node file's text";
    } else if (length < 0) {
        *error = "the scene does not fit one node file";
    } else {
        e = npPlatformWriteTemp(out.c_str(), buffer, (size_t)length, &node_temp);
    }
    if (buffer) npMemoryUnmap(buffer, capacity);
    if (beside) npThreadJoin(&writer);
    else writeRecords(&records);
    if (!buffer || length < 0) {
        npPlatformDiscardTemp(node_temp);
        npPlatformDiscardTemp(records.temp);
        return false;
    }
    if (e == 0) e = records.error;
    // Ctrl+C during the writing: neither file is replaced.
    if (e == 0 && npPlatformInterrupted()) e = ECANCELED;
    if (e == 0) e = npPlatformCommitTemp(node_temp, out.c_str());
    else npPlatformDiscardTemp(node_temp);
    if (e == 0) e = npPlatformCommitTemp(records.temp, records.path.c_str());
    else npPlatformDiscardTemp(records.temp);
    if (e != 0) {
        *error = e == ECANCELED ? std::string("stopped") : "cannot write " + out + ": " + strerror(e);
        return false;
    }
    return true;
}

// ---- the viewer's loads and saves

bool npImportLoad(NPdata* data, const char* path, const char* text, size_t length) {
    NPimportOptions o;
    o.memory_budget = (uint64_t)((double)data->core.settings.import_memory_mb * 1048576.0);
    o.input = path ? path : "input";
    o.folder = text == nullptr;
    o.progress = true;
    NPimportResult result;
    std::string error;
    if (!npImportRun(data, o, text, length, &result, &error)) {
        npPrintf("Cannot import %s: %s\n", baseName(o.input).c_str(), error.c_str());
        return true;  // it was ours to read; nothing was built
    }
    npImportPrint(result);
    return true;
}

// A record file too large for the memory there is costs its records, never the program.
void npImportRecordsLoad(NPdata* data, const char* path) {
    try {
        npRecordsAfterLoad(data, path);
    } catch (const std::bad_alloc&) {
        npPrintf("Cannot read the records beside %s: out of memory\n", path ? baseName(path).c_str() : "the file");
    }
}

void npImportRecordsSave(NPdata* data, const char* path) {
    try {
        npRecordsAfterSave(data, path);
    } catch (const std::bad_alloc&) {
        npPrintf("Records not saved: out of memory\n");
    }
}

const int32_t* npImportColourRamp(int32_t* count) {
    *count = kRampSize;
    return kRamp;
}

int32_t npImportOtherColour() { return kOtherColour; }
