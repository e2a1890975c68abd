// SPDX-License-Identifier: MIT
// Building and fitting the import hierarchy (see tree.h).
#include "import/tree.h"

#include "import/flat_index.h"
#include "import/parts.h"
#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <unordered_map>

namespace {
constexpr int32_t kGroupSize = 250;   // "files 251-500": round ranges a reader can follow
constexpr size_t kNotesPerKind = 20;  // lines of one kind before they are counted instead

// The result is a view into the same bytes, so it lives no longer than the table's text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Parent values that mean "none" in common exports, when no row has that id.
bool meansNoParent(std::string_view v) {
    return v.empty() || v == "0" || v == "-1" || v == "null" || v == "NULL" || v == "None" ||
           v == "none" || v == "nil";
}

// "1 item", "12 items".
std::string itemsText(int64_t n) { return npImportCount(n) + (n == 1 ? " item" : " items"); }

// Tries the label cell, then the caller's fallback, then the 1-based row number: r = 6 gives "row
// 7".
std::string rowLabel(const NPtable& t, const NPhierarchy& h, int32_t r, std::string_view fallback) {
    if (h.label >= 0) {
        std::string_view v = trimmed(t.cell(r, h.label));
        if (!v.empty()) return std::string(v);
    }
    if (!fallback.empty()) return std::string(fallback);
    return "row " + std::to_string(r + 1);
}
}  // namespace

// Returns an index because the push may move the whole array. References into tree->items must not
// be held across a call; indexes stay valid.
int32_t NPimportTree::add(int32_t kind, int32_t row, std::string label) {
    NPimportItem item;
    item.kind = kind;
    item.row = row;
    item.label = std::move(label);
    items.push_back(std::move(item));
    return (int32_t)items.size() - 1;
}

std::string npImportCount(int64_t n) {
    // Digits are added from the right with a comma before every further group of three, then the
    // text is reversed: 1234567 gives "1,234,567". The sign goes on last so that it ends up in
    // front.
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count && count % 3 == 0) out += ',';
        out += *it;
        count++;
    }
    if (n < 0) out += '-';
    std::reverse(out.begin(), out.end());
    return out;
}

std::string npImportRowList(const std::vector<int64_t>& rows) {
    std::string out = rows.size() == 1 ? "row " : "rows ";
    // At most ten rows are named. {3, 7, 12} gives "rows 3, 7 and 12", while twelve rows give the
    // first ten followed by "and 2 more".
    size_t shown = std::min<size_t>(rows.size(), 10);
    for (size_t i = 0; i < shown; i++) {
        if (i) out += (i + 1 == shown && shown == rows.size()) ? " and " : ", ";
        out += npImportCount(rows[i]);
    }
    if (shown < rows.size()) out += " and " + npImportCount((int64_t)(rows.size() - shown)) + " more";
    return out;
}

// ---- from a table

static void breakCycles(NPimportTree* tree) {
    // An item has one parent, so going upward follows a single chain. It ends above a root, at an
    // item checked earlier, or at an item of the same walk, which means a cycle. Each item is
    // walked once, so the time stays linear.
    std::vector<NPimportItem>& items = tree->items;
    std::vector<uint8_t> state(items.size(), 0);  // 0 new, 1 on the current walk, 2 done
    std::vector<int32_t> walk;
    size_t cycles = 0;
    for (size_t start = 0; start < items.size(); start++) {
        if (state[start]) continue;
        walk.clear();
        int32_t at = (int32_t)start;
        while (at >= 0 && state[(size_t)at] == 0) {
            state[(size_t)at] = 1;
            walk.push_back(at);
            at = items[(size_t)at].parent;
        }
        // With A under B, B under C and C under B, the walk from A is A, B, C and stops at B. The
        // cycle is B and C; A merely hangs below it and keeps its parent.
        if (at >= 0 && state[(size_t)at] == 1) {
            // The walk ran into itself: the items from `at` on form a cycle.
            auto from = std::find(walk.begin(), walk.end(), at);
            std::vector<int64_t> rows;
            // The item with the lowest row is chosen, so the result does not depend on where the
            // walk entered the cycle.
            int32_t lowest = at;
            for (auto it = from; it != walk.end(); ++it) {
                rows.push_back(items[(size_t)*it].row + 1);
                if (items[(size_t)*it].row < items[(size_t)lowest].row) lowest = *it;
            }
            std::sort(rows.begin(), rows.end());
            // Cutting this one link is enough: the other members now hang below the new root.
            items[(size_t)lowest].parent = -1;
            if (cycles++ < kNotesPerKind)
                tree->notes.push_back("Cycle: " + npImportRowList(rows) +
                                      (rows.size() == 1 ? " names itself as its parent; row "
                                                        : " are each other's ancestors; row ") +
                                      npImportCount(items[(size_t)lowest].row + 1) +
                                      " now stands as a root");
        }
        // Marked as done only after the check above, which needs state 1 to tell this walk from
        // earlier ones.
        for (int32_t i : walk) state[(size_t)i] = 2;
    }
    if (cycles > kNotesPerKind)
        tree->notes.push_back("... and " + npImportCount((int64_t)(cycles - kNotesPerKind)) +
                              " more cycles, each broken at its first row");
}

// Plain decimal ids without sign or leading zero, as most exports number their
// rows: such an id is its own index, and a lookup is one read instead of a hash.
static bool plainId(std::string_view v, int64_t limit, int64_t* out) {
    // Twelve digits cannot overflow n. A leading zero is refused because "07" and "7" are
    // different ids but would share one index; "0" itself is accepted.
    if (v.empty() || v.size() > 12 || (v[0] == '0' && v.size() > 1)) return false;
    int64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > limit) return false;
    *out = n;
    return true;
}

// Rows by id when every id is plain, unique and not far above the row count.
static bool denseIds(const NPtable& t, const NPhierarchy& h, std::vector<int32_t>* by_id) {
    // The limit bounds the memory of the index: 1,000 rows allow ids up to 5,024. A higher id
    // sends the table to the general path.
    const int64_t limit = (int64_t)t.rows * 4 + 1024;
    by_id->assign((size_t)std::min<int64_t>(limit + 1, (int64_t)t.rows + 1), -1);
    for (int32_t r = 0; r < t.rows; r++) {
        int64_t n;
        // One id that is empty, signed or not a number rules out the whole table. *by_id is then
        // only partly filled and must not be used.
        if (!plainId(trimmed(t.cell(r, h.id)), limit, &n)) return false;
        // Growing by half again keeps the number of resizes low: id 100 makes room for 151
        // entries.
        if ((size_t)n >= by_id->size()) by_id->resize((size_t)n + 1 + (size_t)n / 2, -1);
        if ((*by_id)[(size_t)n] >= 0) return false;  // a duplicate: the general path reports it
        (*by_id)[(size_t)n] = r;
    }
    return true;
}



static void fromParents(const NPtable& t, const NPhierarchy& h, NPimportTree* tree, int32_t threads) {
    // One item per row, made and labelled in parts.
    tree->items.resize((size_t)t.rows);
    npImportInParts(t.rows, threads, [&](int64_t from, int64_t to) {
        for (int32_t r = (int32_t)from; r < (int32_t)to; r++) {
            NPimportItem& item = tree->items[(size_t)r];
            item.kind = kNPitemSource;
            item.row = r;
            item.label = rowLabel(t, h, r, trimmed(t.cell(r, h.id)));
        }
    });
    std::vector<int32_t> dense;
    if (denseIds(t, h, &dense)) {
        // Each part links its rows and lists those whose parent is missing, in row order.
        const int32_t parts = (int32_t)std::min<int64_t>(t.rows, 64);
        std::vector<std::vector<int64_t>> missing_of((size_t)parts);
        npImportInParts(parts, threads, [&](int64_t first, int64_t last) {
            for (int64_t k = first; k < last; k++) {
                const int32_t from = (int32_t)((int64_t)t.rows * k / parts), to = (int32_t)((int64_t)t.rows * (k + 1) / parts);
                for (int32_t r = from; r < to; r++) {
                    std::string_view p = trimmed(t.cell(r, h.parent));
                    int64_t n;
                    int32_t parent = plainId(p, (int64_t)dense.size() - 1, &n) ? dense[(size_t)n] : -1;
                    if (parent >= 0) tree->items[(size_t)r].parent = parent;
                    else if (!meansNoParent(p)) missing_of[(size_t)k].push_back(r + 1);
                }
            }
        }, 1);
        std::vector<int64_t> missing;
        for (const std::vector<int64_t>& m : missing_of) missing.insert(missing.end(), m.begin(), m.end());
        if (!missing.empty())
            tree->notes.push_back("Missing parents: " + npImportRowList(missing) +
                                  (missing.size() == 1 ? " names a parent that is not in the table; it stands as a root"
                                                       : " name a parent that is not in the table; they stand as roots"));
        breakCycles(tree);
        return;
    }
    NPflatIndex by_id((size_t)t.rows);
    std::vector<int64_t> duplicates;
    for (int32_t r = 0; r < t.rows; r++) {
        std::string_view id = trimmed(t.cell(r, h.id));
        if (id.empty()) continue;
        if (!by_id.insert(id, r).second) duplicates.push_back(r + 1);
    }
    if (!duplicates.empty())
        tree->notes.push_back("Duplicate ids: " + npImportRowList(duplicates) +
                              (duplicates.size() == 1 ? " repeats" : " repeat") +
                              " an earlier row's id; children go to the first row with it");
    std::vector<int64_t> missing;
    for (int32_t r = 0; r < t.rows; r++) {
        std::string_view p = trimmed(t.cell(r, h.parent));
        int32_t* parent = p.empty() ? nullptr : by_id.find(p);
        if (parent) {
            tree->items[(size_t)r].parent = *parent;
        } else if (!meansNoParent(p)) {
            missing.push_back(r + 1);
        }
    }
    if (!missing.empty())
        tree->notes.push_back("Missing parents: " + npImportRowList(missing) +
                              (missing.size() == 1 ? " names a parent that is not in the table; it stands as a root"
                                                   : " name a parent that is not in the table; they stand as roots"));
    breakCycles(tree);
}

static void fromPaths(const NPtable& t, const NPhierarchy& h, NPimportTree* tree) {
    // Keys are paths joined again from their non-empty segments, so "/a//b/" and "a/b" are the
    // same entry.
    std::unordered_map<std::string, int32_t> by_path;
    std::vector<int64_t> duplicates;
    tree->items.reserve((size_t)t.rows + (size_t)t.rows / 4);
    for (int32_t r = 0; r < t.rows; r++) {
        std::string_view path = trimmed(t.cell(r, h.path));
        std::string prefix;
        int32_t parent = -1;
        size_t at = 0;
        std::string_view last;
        // Every segment but the last is a folder, made once per distinct prefix.
        std::vector<std::string_view> segments;
        // Splits at each slash and drops empty segments. `at` may equal the length, where substr
        // gives an empty view.
        while (at <= path.size()) {
            size_t slash = path.find('/', at);
            if (slash == std::string_view::npos) slash = path.size();
            std::string_view seg = path.substr(at, slash - at);
            if (!seg.empty()) segments.push_back(seg);
            at = slash + 1;
        }
        // For "usr/lib/x" this looks up "usr" and then "usr/lib", making what is new. It leaves
        // prefix as "usr/lib/" and parent at the item of "usr/lib".
        for (size_t i = 0; i + 1 < segments.size(); i++) {
            prefix.append(segments[i]);
            auto it = by_path.find(prefix);
            if (it == by_path.end()) {
                int32_t made = tree->add(kNPitemMade, -1, std::string(segments[i]));
                tree->items[(size_t)made].parent = parent;
                it = by_path.emplace(prefix, made).first;
            }
            parent = it->second;
            prefix.push_back('/');
        }
        // A row with an empty path skips this, becomes a root and is not entered in by_path.
        if (!segments.empty()) {
            last = segments.back();
            prefix.append(last);
        }
        auto it = segments.empty() ? by_path.end() : by_path.find(prefix);
        // The folder item is turned into the row's item in place, so its parent and the items
        // already below it stay as they are. This happens for "a/b" followed by "a".
        if (it != by_path.end() && tree->items[(size_t)it->second].kind == kNPitemMade) {
            // A row for a folder met before as part of a longer path.
            NPimportItem& item = tree->items[(size_t)it->second];
            item.kind = kNPitemSource;
            item.row = r;
            item.label = rowLabel(t, h, r, last);
            continue;
        }
        // The path already belongs to a source row. The new item becomes its sibling, and by_path
        // still points to the first, which gets the later children.
        if (it != by_path.end()) duplicates.push_back(r + 1);
        int32_t item = tree->add(kNPitemSource, r, rowLabel(t, h, r, last));
        tree->items[(size_t)item].parent = parent;
        if (it == by_path.end() && !segments.empty()) by_path.emplace(prefix, item);
    }
    if (!duplicates.empty())
        tree->notes.push_back("Duplicate paths: " + npImportRowList(duplicates) +
                              (duplicates.size() == 1 ? " repeats" : " repeat") +
                              " an earlier row's path; each stands beside the first");
}

static void fromLevels(const NPtable& t, const NPhierarchy& h, NPimportTree* tree) {
    std::unordered_map<std::string, int32_t> groups;
    // Without a label column the last level names the row itself ("city").
    bool last_is_row = h.label < 0 && h.levels.size() >= 2;
    // With the levels country, region and city and no label column, the first two make groups and
    // city names the row. With a label column, or with one level only, all levels make groups.
    size_t grouping = h.levels.size() - (last_is_row ? 1 : 0);
    for (int32_t r = 0; r < t.rows; r++) {
        std::string key;
        int32_t parent = -1;
        std::string_view own;
        for (size_t k = 0; k < h.levels.size(); k++) {
            std::string_view v = trimmed(t.cell(r, h.levels[k]));
            if (k >= grouping) {
                own = v;
                break;
            }
            // For "France", "", "Paris" the row stands directly under France and is still labelled
            // "Paris".
            if (v.empty()) {
                // A row with fewer levels stands at the last it has.
                if (last_is_row) own = trimmed(t.cell(r, h.levels.back()));
                break;
            }
            // The key holds all values down to this level, so a region name used in two countries
            // makes two groups. The separator keeps "ab" + "c" apart from "a" + "bc".
            key.append(v);
            key.push_back('\x1f');
            auto it = groups.find(key);
            if (it == groups.end()) {
                int32_t made = tree->add(kNPitemMade, -1, std::string(v));
                tree->items[(size_t)made].parent = parent;
                it = groups.emplace(key, made).first;
            }
            parent = it->second;
        }
        // When `own` is empty and there is no label, rowLabel falls back to the row number.
        int32_t item = tree->add(kNPitemSource, r, rowLabel(t, h, r, own));
        tree->items[(size_t)item].parent = parent;
    }
}

void npTreeFromTable(const NPtable& table, const NPhierarchy& h, NPimportTree* tree, int32_t threads) {
    tree->items.clear();
    tree->roots.clear();
    tree->items.reserve((size_t)table.rows + (size_t)table.rows / 8 + 16);
    // Raw storage of the items to come, not yet an item: bytes may be written.
    npImportFaultIn(tree->items.data() + tree->items.size(),
            (tree->items.capacity() - tree->items.size()) * sizeof(NPimportItem), threads);
    if (h.id >= 0 && h.parent >= 0) {
        fromParents(table, h, tree, threads);
    } else if (h.path >= 0) {
        fromPaths(table, h, tree);
    } else if (!h.levels.empty()) {
        fromLevels(table, h, tree);
    } else {
        for (int32_t r = 0; r < table.rows; r++) {
            std::string_view id = h.id >= 0 ? trimmed(table.cell(r, h.id)) : std::string_view();
            tree->add(kNPitemSource, r, rowLabel(table, h, r, id));
        }
    }
    if (h.size >= 0) {
        tree->by_size = true;
        npImportInParts((int64_t)tree->items.size(), threads, [&](int64_t from, int64_t to) {
            for (size_t i = (size_t)from; i < (size_t)to; i++) {
                NPimportItem& item = tree->items[i];
                double v;
                if (item.row >= 0 && npCellNumber(table.cell(item.row, h.size), &v, table.decimal_comma)) item.size = v;
            }
        });
    }
    npTreeLink(tree, threads);
    npTreeWeigh(tree, threads);
}

// ---- linking, weighing, order

void npTreeLink(NPimportTree* tree, int32_t threads) {
    std::vector<NPimportItem>& items = tree->items;
    const int64_t n = (int64_t)items.size();
    // Counted first, so each list is allocated once at its size; then every
    // child takes its place by a counter of its parent's. Parts race for the
    // places, so a list may come out of order: those are sorted, by index, as
    // one thread's loop over the items makes them.
    std::vector<int32_t> counts((size_t)n, 0);
    npImportInParts(n, threads, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) {
            const int32_t p = items[(size_t)i].parent;
            if (p >= 0) std::atomic_ref<int32_t>(counts[(size_t)p]).fetch_add(1, std::memory_order_relaxed);
        }
    });
    npImportInParts(n, threads, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) {
            std::vector<int32_t>& list = items[(size_t)i].children;
            list.clear();
            list.resize((size_t)counts[(size_t)i]);
            counts[(size_t)i] = 0;
        }
    });
    npImportInParts(n, threads, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) {
            const int32_t p = items[(size_t)i].parent;
            if (p < 0) continue;
            const int32_t at = std::atomic_ref<int32_t>(counts[(size_t)p]).fetch_add(1, std::memory_order_relaxed);
            items[(size_t)p].children[(size_t)at] = (int32_t)i;
        }
    });
    npImportInParts(n, threads, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) {
            std::vector<int32_t>& list = items[(size_t)i].children;
            if (!std::is_sorted(list.begin(), list.end())) std::sort(list.begin(), list.end());
        }
    });
    // The roots in index order: each part's own, joined in order.
    const int32_t parts = npImportParts(n, threads, 16384);
    std::vector<std::vector<int32_t>> roots_of((size_t)parts);
    npImportInParts(parts, threads, [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; k++)
            for (int64_t i = n * k / parts; i < n * (k + 1) / parts; i++)
                if (items[(size_t)i].parent < 0) roots_of[(size_t)k].push_back((int32_t)i);
    }, 1);
    tree->roots.clear();
    for (const std::vector<int32_t>& r : roots_of) tree->roots.insert(tree->roots.end(), r.begin(), r.end());
}

std::vector<int32_t> npTreeOrder(const NPimportTree& tree) {
    std::vector<int32_t> order(tree.roots.begin(), tree.roots.end());
    // The result also serves as the queue, and is read by index because push_back may move it.
    // Each parent stands before its children, and items that no root leads to are left out.
    for (size_t at = 0; at < order.size(); at++)
        for (int32_t c : tree.items[(size_t)order[at]].children) order.push_back(c);
    return order;
}

namespace {
// A tree cut for the worker threads: the subtrees below `units` are shared out
// in parts; `tops` are the levels above them (the roots first), few items that
// this thread finishes after the parts, deepest level first. Without enough
// roots to keep the threads busy, the cut goes a few levels down.
struct Cut {
    std::vector<std::vector<int32_t>> tops;
    std::vector<int32_t> units;
};

Cut cutTree(const NPimportTree& tree) {
    Cut cut;
    cut.units = tree.roots;
    const size_t enough = 64 * (size_t)npThreadParallelWidth();
    for (int32_t level = 0; level < 16 && cut.units.size() < enough; level++) {
        std::vector<int32_t> next;
        for (int32_t i : cut.units)
            for (int32_t c : tree.items[(size_t)i].children) next.push_back(c);
        if (next.empty()) break;
        cut.tops.push_back(std::move(cut.units));
        cut.units = std::move(next);
    }
    return cut;
}

// Calls settle(item) for every item below each unit of [from, to), children
// before their parent, and returns the most levels below a unit.
template <class Settle>
int32_t settleBelow(const NPimportTree& tree, const std::vector<int32_t>& units, int64_t from, int64_t to,
                    const Settle& settle) {
    std::vector<std::pair<int32_t, size_t>> stack;  // item, its next child
    int32_t depth = 0;
    for (int64_t u = from; u < to; u++) {
        stack.push_back({units[(size_t)u], 0});
        while (!stack.empty()) {
            const int32_t i = stack.back().first;
            const std::vector<int32_t>& children = tree.items[(size_t)i].children;
            const size_t next = stack.back().second++;
            if (next < children.size()) {
                stack.push_back({children[next], 0});
                depth = std::max(depth, (int32_t)stack.size() - 1);
            } else {
                settle(i);
                stack.pop_back();
            }
        }
    }
    return depth;
}
}  // namespace

void npTreeWeigh(NPimportTree* tree, int32_t threads) {
    std::vector<NPimportItem>& items = tree->items;
    const bool by_size = tree->by_size;
    // An item's sums: its own, then its children's from the last to the first,
    // each child's complete. The order of the additions is fixed by the tree
    // alone, so any cut of it into parts gives the same weights to the bit.
    auto settle = [&items, by_size](int32_t i) {
        NPimportItem& item = items[(size_t)i];
        item.items = item.kind == kNPitemSource ? 1 : 0;
        const double own = by_size && std::isfinite(item.size) && item.size > 0 ? item.size : 0.0;
        item.weight = by_size ? own : (double)item.items;
        for (auto it = item.children.rbegin(); it != item.children.rend(); ++it) {
            const NPimportItem& child = items[(size_t)*it];
            if (child.kind == kNPitemMore) continue;  // carries what it summarises already
            item.items += child.items;
            item.weight += child.weight;
        }
    };
    const Cut cut = cutTree(*tree);
    std::vector<int32_t> depth_of(cut.units.size(), 0);
    npImportInParts((int64_t)cut.units.size(), threads, [&](int64_t from, int64_t to) {
        // One depth per part, at its first unit (the rest stay 0).
        if (from < to) depth_of[(size_t)from] = settleBelow(*tree, cut.units, from, to, settle);
    }, 16);
    int32_t depth = 0;
    for (int32_t d : depth_of) depth = std::max(depth, d);
    tree->depth = cut.units.empty() ? 0 : depth + (int32_t)cut.tops.size();
    for (auto level = cut.tops.rbegin(); level != cut.tops.rend(); ++level)
        for (int32_t i : *level) settle(i);
}

int64_t npTreeNodeCount(const NPimportTree& tree, int32_t threads) {
    const Cut cut = cutTree(tree);
    std::vector<int64_t> count_of(cut.units.size(), 0);
    npImportInParts((int64_t)cut.units.size(), threads, [&](int64_t from, int64_t to) {
        int64_t count = 0;
        settleBelow(tree, cut.units, from, to, [&count](int32_t) { count++; });
        if (from < to) count_of[(size_t)from] = count;
    }, 16);
    int64_t count = 0;
    for (int64_t c : count_of) count += c;
    for (const std::vector<int32_t>& level : cut.tops) count += (int64_t)level.size();
    return count;
}

// Removes a single root and makes its children the roots, returning its label. An empty result
// means nothing was changed, which is why a root without a label is returned as "(unnamed)".
std::string npTreeUnwrap(NPimportTree* tree) {
    if (tree->roots.size() != 1) return "";
    int32_t root = tree->roots[0];
    NPimportItem& item = tree->items[(size_t)root];
    // A root without children has to stay, or the tree would be empty.
    if (item.children.empty()) return "";
    tree->roots = item.children;
    for (int32_t c : tree->roots) tree->items[(size_t)c].parent = -1;
    item.children.clear();
    // tree->depth still counts the removed level until npTreeWeigh runs again.
    item.parent = -2;  // out of the tree
    return item.label.empty() ? "(unnamed)" : item.label;
}

// ---- depth

void npTreeLimitDepth(NPimportTree* tree, int32_t max_depth) {
    // Relies on the depth and item counts set by npTreeWeigh. Roots have depth 0, so a max_depth
    // of 0 keeps the roots alone.
    if (tree->depth <= max_depth) return;
    std::vector<std::pair<int32_t, int32_t>> stack;  // item, depth
    for (int32_t r : tree->roots) stack.push_back({r, 0});
    int64_t folded_nodes = 0, folded_items = 0;
    while (!stack.empty()) {
        auto [i, depth] = stack.back();
        stack.pop_back();
        NPimportItem& item = tree->items[(size_t)i];
        if (item.children.empty()) continue;
        if (depth >= max_depth) {
            // The item itself is not part of what lies below it. A source item "src" that counts
            // 13 becomes "src (12 more)".
            int64_t below = item.items - (item.kind == kNPitemSource ? 1 : 0);
            item.label += " (" + npImportCount(below) + " more)";
            // The items below stay in tree->items but no longer hang from a root, so later walks
            // pass them by.
            item.children.clear();
            folded_nodes++;
            folded_items += below;
            continue;
        }
        for (int32_t c : item.children) stack.push_back({c, depth + 1});
    }
    if (folded_nodes) {
        tree->summarised_items += folded_items;
        tree->notes.push_back("Summarised " + itemsText(folded_items) + " deeper than " +
                              npImportCount(max_depth) + " levels into the " + npImportCount(folded_nodes) +
                              " nodes above them");
    }
}

// ---- grouping

// Replaces `list` by range groups of kGroupSize until it fits `limit`; the
// groups' parent is `owner`. Returns the groups made.
static int64_t groupList(NPimportTree* tree, std::vector<int32_t>* list, int32_t limit, int32_t owner) {
    // Holds the 1-based positions in the original list that each entry covers, so that groups of
    // groups can still name their full range.
    std::vector<std::pair<int64_t, int64_t>> range(list->size());
    for (size_t i = 0; i < list->size(); i++) range[i] = {(int64_t)i + 1, (int64_t)i + 1};
    int64_t made = 0;
    // 100,000 files with a limit of 250 first make 400 groups, then 2: "files 1-62,500" and "files
    // 62,501-100,000", so 402 are made. The limit must be at least 1, because a list cannot shrink
    // below one entry.
    while ((int64_t)list->size() > limit) {
        std::vector<int32_t> next;
        std::vector<std::pair<int64_t, int64_t>> next_range;
        for (size_t start = 0; start < list->size(); start += kGroupSize) {
            size_t end = std::min(list->size(), start + kGroupSize);
            std::pair<int64_t, int64_t> r{range[start].first, range[end - 1].second};
            int32_t g = tree->add(kNPitemGroup, -1,
                                  tree->noun + " " + npImportCount(r.first) + "-" + npImportCount(r.second));
            // Taken after the add, which may have moved the items.
            NPimportItem& group = tree->items[(size_t)g];
            group.children.assign(list->begin() + (long)start, list->begin() + (long)end);
            for (int32_t c : group.children) tree->items[(size_t)c].parent = g;
            next.push_back(g);
            next_range.push_back(r);
            made++;
        }
        *list = std::move(next);
        range = std::move(next_range);
    }
    // Groups from earlier rounds already have a group as parent; only the entries left at the top
    // get the owner.
    for (int32_t g : *list) tree->items[(size_t)g].parent = owner;
    return made;
}

void npTreeGroup(NPimportTree* tree, int32_t child_max, int32_t root_max, int32_t threads) {
    bool long_list = false;
    for (const NPimportItem& item : tree->items) long_list = long_list || (int64_t)item.children.size() > child_max;
    std::vector<int32_t> order = long_list ? npTreeOrder(*tree) : std::vector<int32_t>();
    for (int32_t i : order) {
        size_t n = tree->items[(size_t)i].children.size();
        if ((int64_t)n <= child_max) continue;
        std::vector<int32_t> list = std::move(tree->items[(size_t)i].children);
        int64_t made = groupList(tree, &list, child_max, i);
        tree->items[(size_t)i].children = std::move(list);
        if (tree->grouped_parents++ < (int64_t)kNotesPerKind)
            tree->notes.push_back("Grouped the " + npImportCount((int64_t)n) + " children of \"" +
                                  tree->items[(size_t)i].label + "\" into " + npImportCount(made) +
                                  " nodes \"" + tree->items[(size_t)tree->items[(size_t)i].children.front()].label +
                                  "\" to \"" + tree->items[(size_t)tree->items[(size_t)i].children.back()].label + "\"");
        tree->groups_made += made;
    }
    if ((int64_t)tree->roots.size() > root_max) {
        size_t n = tree->roots.size();
        int64_t made = groupList(tree, &tree->roots, root_max, -1);
        tree->grouped_parents++;
        tree->groups_made += made;
        tree->notes.push_back("Grouped the " + npImportCount((int64_t)n) + " roots into " +
                              npImportCount(made) + " root nodes \"" + tree->items[(size_t)tree->roots.front()].label +
                              "\" to \"" + tree->items[(size_t)tree->roots.back()].label + "\"");
    }
    if (tree->grouped_parents > (int64_t)kNotesPerKind)
        tree->notes.push_back("... and " + npImportCount(tree->grouped_parents - (int64_t)kNotesPerKind) +
                              " more nodes whose children were grouped the same way");
    if (tree->grouped_parents > 0) npTreeWeigh(tree, threads);
}

// ---- summarising

void npTreeSummarise(NPimportTree* tree, int64_t budget, int32_t threads) {
    if (budget < 1) budget = 1;
    if (npTreeNodeCount(*tree, threads) <= budget) return;
    std::vector<NPimportItem>& items = tree->items;
    const int64_t n_items = (int64_t)items.size();
    std::vector<uint8_t> kept(items.size(), 0);
    std::vector<int32_t> kept_children(items.size(), 0);

    // The frontier below takes the heaviest child of any kept node (equal
    // weights: the later item first). Every child of every list, with its
    // weight and its list's owner beside it, is sorted that way in runs on the
    // workers; the choosing then merges the runs, so that it reads no item.
    struct Candidate {
        double weight;
        int32_t item, owner;
    };
    auto before = [](const Candidate& a, const Candidate& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.item > b.item;
    };
    std::vector<int32_t> child_count(items.size());
    npImportInParts(n_items, threads, [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; i++) child_count[(size_t)i] = (int32_t)items[(size_t)i].children.size();
    });
    std::vector<int64_t> first(items.size() + 1, 0);  // where each owner's children start
    for (int64_t i = 0; i < n_items; i++) first[(size_t)i + 1] = first[(size_t)i] + child_count[(size_t)i];
    std::vector<Candidate> candidates((size_t)first.back());
    const int32_t runs = threads == 1 ? 1 : (int32_t)std::clamp<int64_t>(first.back() / 16384, 1, 4 * (int64_t)npThreadParallelWidth());
    std::vector<int64_t> run_at((size_t)runs + 1), run_end((size_t)runs);
    for (int32_t r = 0; r <= runs; r++) {
        // Runs cut at owners: whole lists each.
        const int64_t want = first.back() * r / runs;
        run_at[(size_t)r] = (int64_t)(std::lower_bound(first.begin(), first.end(), want) - first.begin());
    }
    npImportInParts(runs, threads, [&](int64_t from, int64_t to) {
        for (int64_t r = from; r < to; r++) {
            const int64_t owner_from = run_at[(size_t)r], owner_to = r + 1 == runs ? n_items : run_at[(size_t)r + 1];
            for (int64_t o = owner_from; o < owner_to; o++) {
                Candidate* list = candidates.data() + first[(size_t)o];
                const std::vector<int32_t>& children = items[(size_t)o].children;
                for (size_t k = 0; k < children.size(); k++)
                    list[k] = {items[(size_t)children[k]].weight, children[k], (int32_t)o};
            }
            std::sort(candidates.data() + first[(size_t)owner_from], candidates.data() + first[(size_t)owner_to], before);
        }
    }, 1);
    for (int32_t r = 0; r < runs; r++) {
        run_end[(size_t)r] = first[(size_t)(r + 1 == runs ? n_items : run_at[(size_t)r + 1])];
        run_at[(size_t)r] = first[(size_t)run_at[(size_t)r]];
    }
    std::vector<int64_t>().swap(first);

    // Roots first, heaviest first; past the budget they share one "N more" root.
    std::vector<int32_t> roots = tree->roots;
    std::stable_sort(roots.begin(), roots.end(), [&](int32_t a, int32_t b) {
        return items[(size_t)a].weight > items[(size_t)b].weight;
    });
    // A node needs a "N more" child while some but not all of its children are
    // kept; a node none of whose children are kept carries the count in its label.
    int64_t used = 0, more_needed = 0;
    size_t keep_roots = roots.size();
    if ((int64_t)roots.size() > budget) keep_roots = (size_t)(budget - 1);
    for (size_t i = 0; i < keep_roots; i++) {
        kept[(size_t)roots[i]] = 1;
        used++;
    }
    if (keep_roots < roots.size()) used++;
    // Then the heaviest child of any kept node, while it and the "more" nodes
    // fit. The merged runs give the children heaviest first; one whose owner is
    // not kept yet waits beside its owner, and joins `released` (heavier than
    // any still in the runs) when the owner is kept.
    auto run_after = [&](int32_t a, int32_t b) {  // for a heap of runs, the best head on top
        return before(candidates[(size_t)run_at[(size_t)b]], candidates[(size_t)run_at[(size_t)a]]);
    };
    std::vector<int32_t> heads;
    for (int32_t r = 0; r < runs; r++)
        if (run_at[(size_t)r] < run_end[(size_t)r]) heads.push_back(r);
    std::make_heap(heads.begin(), heads.end(), run_after);
    auto advance = [&]() {
        std::pop_heap(heads.begin(), heads.end(), run_after);
        if (++run_at[(size_t)heads.back()] < run_end[(size_t)heads.back()]) std::push_heap(heads.begin(), heads.end(), run_after);
        else heads.pop_back();
    };
    auto released_after = [&](const Candidate& a, const Candidate& b) { return before(b, a); };
    std::vector<Candidate> released;  // a heap, the heaviest on top
    std::vector<int32_t> waiting_first(items.size(), -1), waiting_next;
    std::vector<Candidate> waiting;
    while (true) {
        while (!heads.empty() && !kept[(size_t)candidates[(size_t)run_at[(size_t)heads.front()]].owner]) {
            const Candidate& w = candidates[(size_t)run_at[(size_t)heads.front()]];
            waiting.push_back(w);
            waiting_next.push_back(waiting_first[(size_t)w.owner]);
            waiting_first[(size_t)w.owner] = (int32_t)waiting.size() - 1;
            advance();
        }
        const bool from_runs = !heads.empty() && (released.empty() || before(candidates[(size_t)run_at[(size_t)heads.front()]], released.front()));
        if (!from_runs && released.empty()) break;
        const Candidate top = from_runs ? candidates[(size_t)run_at[(size_t)heads.front()]] : released.front();
        const int32_t c = top.item, p = top.owner;
        int32_t k = kept_children[(size_t)p];
        int32_t n = child_count[(size_t)p];
        int64_t more_delta = (k + 1 < n ? 1 : 0) - (k > 0 && k < n ? 1 : 0);
        if (used + more_needed + 1 + more_delta > budget) break;
        if (from_runs) {
            advance();
        } else {
            std::pop_heap(released.begin(), released.end(), released_after);
            released.pop_back();
        }
        kept[(size_t)c] = 1;
        used++;
        more_needed += more_delta;
        kept_children[(size_t)p]++;
        for (int32_t w = waiting_first[(size_t)c]; w >= 0; w = waiting_next[(size_t)w]) {
            released.push_back(waiting[(size_t)w]);
            std::push_heap(released.begin(), released.end(), released_after);
        }
    }
    std::vector<Candidate>().swap(candidates);

    // Fold every dropped list into one "N more" node at the end of the kept ones.
    // A list's kept children close up in place, in their order; what it drops
    // is summed, and the words for it made. Each list is its own, so the lists
    // are closed up in parts on the workers (reading the dropped items, all
    // over the tree, is most of it).
    struct Closed {
        size_t stay = 0;
        bool dropped = false;
        int64_t folded = 0;
        double weight = 0.0;
        std::string more;  // the "N more" node's label, when it takes one
    };
    auto closeUp = [&](int32_t owner, std::vector<int32_t>* list) {
        Closed c;
        for (int32_t child : *list) {
            if (kept[(size_t)child]) {
                (*list)[c.stay++] = child;
            } else {
                c.folded += items[(size_t)child].items;
                c.weight += items[(size_t)child].weight;
            }
        }
        c.dropped = c.stay != list->size();
        if (!c.dropped) return c;
        list->resize(c.stay);
        if (c.stay == 0 && owner >= 0) items[(size_t)owner].label += " (" + npImportCount(c.folded) + " more)";
        else c.more = npImportCount(c.folded) + " more";
        return c;
    };
    // The kept nodes in index order, and their lists closed up.
    const int32_t parts = npImportParts(n_items, threads, 16384);
    std::vector<std::vector<int32_t>> kept_of((size_t)parts);
    npImportInParts(parts, threads, [&](int64_t first, int64_t last) {
        for (int64_t k = first; k < last; k++)
            for (int64_t i = n_items * k / parts; i < n_items * (k + 1) / parts; i++)
                if (kept[(size_t)i]) kept_of[(size_t)k].push_back((int32_t)i);
    }, 1);
    std::vector<int32_t> kept_items;
    kept_items.reserve((size_t)used);
    for (const std::vector<int32_t>& k : kept_of) kept_items.insert(kept_items.end(), k.begin(), k.end());
    std::vector<std::vector<int32_t>>().swap(kept_of);
    std::vector<Closed> closed(kept_items.size());
    npImportInParts((int64_t)kept_items.size(), threads, [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; k++) {
            const int32_t owner = kept_items[(size_t)k];
            closed[(size_t)k] = closeUp(owner, &items[(size_t)owner].children);
        }
    }, 4096);
    std::vector<int32_t> root_list = tree->roots;
    Closed root_closed = closeUp(-1, &root_list);

    // The report names the first lists that dropped some, in the order the
    // nodes will be made (breadth first), the roots' own list last.
    int64_t notes = 0;
    auto note = [&](int32_t owner, const Closed& c) {
        if (!c.dropped || notes++ >= (int64_t)kNotesPerKind) return;
        if (c.stay == 0 && owner >= 0)
            tree->notes.push_back("Summarised the " + itemsText(c.folded) + " below \"" +
                                  items[(size_t)owner].label + "\" into that node");
        else
            tree->notes.push_back("Summarised " + itemsText(c.folded) + " below \"" +
                                  (owner >= 0 ? items[(size_t)owner].label : std::string("the roots")) +
                                  "\" as \"" + c.more + "\"");
    };
    auto closedOf = [&](int32_t i) -> const Closed& {
        return closed[(size_t)(std::lower_bound(kept_items.begin(), kept_items.end(), i) - kept_items.begin())];
    };
    std::vector<int32_t> walk;
    for (int32_t r : root_list) walk.push_back(r);
    for (size_t at = 0; at < walk.size() && notes < (int64_t)kNotesPerKind; at++) {
        note(walk[at], closedOf(walk[at]));
        for (int32_t c : items[(size_t)walk[at]].children) walk.push_back(c);
    }
    note(-1, root_closed);
    std::vector<int32_t>().swap(walk);
    // Every fold counted, and the "N more" nodes numbered after the items there
    // are, in the kept nodes' index order, the roots' one last.
    notes = 0;
    std::vector<int64_t> more_at(kept_items.size() + 1, 0);
    for (size_t k = 0; k < kept_items.size(); k++) {
        const Closed& c = closed[k];
        const bool more = c.dropped && c.stay != 0;
        if (c.dropped) {
            notes++;
            tree->summarised_items += c.folded;
        }
        more_at[k + 1] = more_at[k] + (more ? 1 : 0);
    }
    const int64_t first_more = n_items, mores = more_at.back();
    items.resize((size_t)(first_more + mores));
    npImportInParts((int64_t)kept_items.size(), threads, [&](int64_t from, int64_t to) {
        for (int64_t k = from; k < to; k++) {
            if (more_at[(size_t)k + 1] == more_at[(size_t)k]) continue;
            Closed& c = closed[(size_t)k];
            const int32_t owner = kept_items[(size_t)k], more = (int32_t)(first_more + more_at[(size_t)k]);
            NPimportItem& m = items[(size_t)more];
            m.kind = kNPitemMore;
            m.label = std::move(c.more);
            m.parent = owner;
            m.items = c.folded;
            m.weight = c.weight;
            items[(size_t)owner].children.push_back(more);
        }
    }, 4096);
    tree->summary_nodes += mores;
    if (root_closed.dropped) {
        notes++;
        tree->summarised_items += root_closed.folded;
        int32_t more = tree->add(kNPitemMore, -1, std::move(root_closed.more));
        NPimportItem& m = tree->items[(size_t)more];
        m.parent = -1;
        m.items = root_closed.folded;
        m.weight = root_closed.weight;
        tree->summary_nodes++;
        root_list.push_back(more);
    }
    tree->roots = std::move(root_list);
    if (notes > (int64_t)kNotesPerKind)
        tree->notes.push_back("... and " + npImportCount(notes - (int64_t)kNotesPerKind) +
                              " more nodes summarised the same way");
    tree->notes.push_back("Summarised " + itemsText(tree->summarised_items) + " (in " +
                          npImportCount(tree->summary_nodes) + " \"N more\" nodes and " +
                          npImportCount(notes - tree->summary_nodes) + " labels) to stay within " +
                          npImportCount(budget) + " nodes");
}
