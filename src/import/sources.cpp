// SPDX-License-Identifier: MIT
// JSON trees and folders (see sources.h).
#include "import/sources.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/data_files.h"

namespace {

// A SAX reader: no document is built, and nesting of any depth costs heap, not
// stack.
class TreeSax {
public:
    using json = nlohmann::json;
    NPimportTree* tree;
    std::vector<std::string> columns;
    std::unordered_map<std::string, int32_t> column_of;
    // One entry per tree item, in the same order. Each pair is a column index and the cell's text,
    // so an item holds only the fields it has until npJsonRead spreads them into full rows.
    std::vector<std::vector<std::pair<int32_t, std::string>>> fields;  // per item
    std::string error;
    NPitemTick tick = nullptr;
    void* tick_context = nullptr;
    bool stopped = false;
    int64_t dropped_fields = 0;
    static constexpr size_t kFieldsMax = 200;

    explicit TreeSax(NPimportTree* t) : tree(t) {}

    // Every scalar is kept as text and goes through value(), which places it by the innermost open
    // frame. A null becomes the word "null", so its cell is not empty.
    bool null() { return value("null"); }
    bool boolean(bool v) { return value(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return value(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(std::to_string(v)); }
    // Takes the number as spelled in the source, so 0.10 stays "0.10" rather than being
    // reformatted from a double.
    bool number_float(json::number_float_t, const std::string& text) { return value(text); }
    bool string(std::string& v) { return value(clean(v)); }
    bool binary(json::binary_t&) { return value("(binary)"); }

    bool start_object(std::size_t) {
        // An object is an item only when it is outermost or directly inside a children array. The
        // frame's item is its parent, with -1 for a root.
        if (stack_.empty() || stack_.back().kind == kChildren) {
            int32_t parent = stack_.empty() ? -1 : stack_.back().item;
            stack_.push_back({kNode, newItem(parent)});
            return keepGoing();
        }
        noteNested("{...}");
        // The nested object leaves one placeholder in its owner's field. The kOther frame then
        // makes value() and noteNested() ignore everything below it, even a key named "children".
        stack_.push_back({kOther, -1});
        return true;
    }
    bool end_object() {
        // Each start call pushes exactly one frame, whatever its kind, so a plain pop brings back
        // the enclosing one.
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        if (stack_.empty()) {
            // An outermost array stands for no item: with -1 as its item, the objects in it become
            // roots.
            stack_.push_back({kChildren, -1});
        } else if (stack_.back().kind == kNode && key_ == "children") {
            // The array carries the item that owns it, so newItem() gets the right parent without
            // searching the stack.
            stack_.push_back({kChildren, stack_.back().item});
        } else {
            // An array directly inside a children array also ends up here. Its top frame is not a
            // kNode, so no placeholder is stored and its contents are skipped.
            noteNested("[...]");
            stack_.push_back({kOther, -1});
        }
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool key(std::string& k) {
        key_ = clean(k);
        return true;
    }
    int64_t nul_strings = 0;       // strings with a \u0000 in them
    int64_t first_nul_item = -1;
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        const char* what = e.what();
        // Keeps the library's message only from "syntax error" on, dropping the prefix before it;
        // a message without these words leaves just the byte position.
        const char* colon = strstr(what, "syntax error");
        error = "not valid JSON at byte " + std::to_string(position) + (colon ? std::string(": ") + colon : "");
        return false;
    }

private:
    // kNode is an object that is an item, kChildren an array whose elements become items, kOther
    // anything nested elsewhere, whose contents are skipped.
    enum Kind { kNode, kChildren, kOther };
    struct Frame {
        Kind kind;
        int32_t item;
    };
    std::vector<Frame> stack_;
    // The last key read. It is only meaningful while a kNode frame is on top, where the key always
    // comes just before its value.
    std::string key_;

    // Grows `fields` together with the items, so one index serves both. This relies on npJsonRead
    // emptying the tree's items before the parse.
    int32_t newItem(int32_t parent) {
        int32_t i = tree->add(kNPitemSource, (int32_t)tree->items.size(), "");
        tree->items[(size_t)i].parent = parent;
        fields.emplace_back();
        return i;
    }
    bool keepGoing() {
        // The mask lets the tick run once per 65,536 items. Returning false from a SAX callback
        // ends the parse, and npJsonRead passes on the "stopped" text as its error.
        if (tick && (tree->items.size() & 0xFFFF) == 0 && !tick(tick_context, (int64_t)tree->items.size())) {
            stopped = true;
            error = "stopped";
            return false;
        }
        return true;
    }
    void setField(int32_t item, const std::string& k, std::string v) {
        auto it = column_of.find(k);
        if (it == column_of.end()) {
            // Every object becomes a row of every field: a bound keeps that table small.
            if (columns.size() >= kFieldsMax) {
                // Counts values, not names: a 201st field name found in 50 objects adds 50. Names
                // already known are still accepted once the bound is reached.
                dropped_fields++;
                return;
            }
            // The new index is the column count before the push, so the map entry has to be made
            // first.
            it = column_of.emplace(k, (int32_t)columns.size()).first;
            columns.push_back(k);
        }
        auto& f = fields[(size_t)item];
        // A key repeated within one object replaces the earlier value, so an item has at most one
        // cell per column.
        for (auto& kv : f)
            if (kv.first == it->second) {
                kv.second = std::move(v);
                return;
            }
        f.emplace_back(it->second, std::move(v));
    }
    // A \u0000 would end the text in every C string it reaches: it becomes U+FFFD.
    std::string clean(std::string& v) {
        // Moves the parser's string out, so the usual string without a NUL is not copied.
        if (v.find('\0') == std::string::npos) return std::move(v);
        std::string out;
        int64_t nuls = 0;
        // npUtf8Clean writes `out` only when it replaces something; a NUL always counts as such,
        // so `out` is filled here.
        npUtf8Clean(v, &out, &nuls);
        if (nul_strings++ == 0) first_nul_item = (int64_t)tree->items.size();
        return out;
    }
    void noteNested(const char* text) {
        if (!stack_.empty() && stack_.back().kind == kNode) setField(stack_.back().item, key_, text);
    }
    bool value(std::string v) {
        if (stack_.empty()) return true;  // a lone scalar: no tree
        Frame& top = stack_.back();
        if (top.kind == kNode) {
            // No tick check is needed here, as a field adds no item.
            setField(top.item, key_, std::move(v));
        } else if (top.kind == kChildren) {
            // A plain value among children is a leaf named by it.
            int32_t i = newItem(top.item);
            setField(i, "name", std::move(v));
            return keepGoing();
        }
        return true;
    }
};

}  // namespace

bool npLooksLikeJson(std::string_view text) {
    if (text.size() >= 3 && memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    for (char ch : text) {
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') continue;
        // The first non-blank byte decides; text that is empty or all blanks falls through to
        // false.
        return ch == '{' || ch == '[';
    }
    return false;
}

bool npJsonRead(std::string_view text, NPtable* table, NPimportTree* tree, std::string* error,
                NPitemTick tick, void* tick_context) {
    *table = NPtable();
    tree->items.clear();
    tree->roots.clear();
    tree->noun = "items";
    if (text.size() >= 3 && memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    // Bytes that are not UTF-8 are mended first: the parser would refuse the whole file.
    std::string mended;
    int64_t raw_nuls = 0;
    // The count includes raw NUL bytes. `mended` is written only when the count is not zero, and
    // it must outlive the parse, since `text` then points into it.
    const int64_t not_utf8 = npUtf8Clean(text, &mended, &raw_nuls);
    if (not_utf8) text = mended;
    TreeSax sax(tree);
    sax.tick = tick;
    sax.tick_context = tick_context;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const std::exception& e) {
        sax.error = std::string("not valid JSON: ") + e.what();
        ok = false;
    }
    if (!ok) {
        *error = sax.error.empty() ? "not valid JSON" : sax.error;
        tree->items.clear();
        return false;
    }
    // Valid JSON can still give no item, such as "[]" or a lone 42.
    if (tree->items.empty()) {
        *error = "the JSON holds no objects";
        return false;
    }
    if (not_utf8)
        tree->notes.push_back(npImportCount(not_utf8) + (not_utf8 == 1 ? " byte that is not" : " bytes that are not") +
                              " UTF-8 replaced by U+FFFD");
    if (sax.nul_strings)
        tree->notes.push_back("NUL characters (\\u0000) in " + npImportCount(sax.nul_strings) +
                              (sax.nul_strings == 1 ? " string" : " strings") + " (the first in item " +
                              npImportCount(sax.first_nul_item) + "), each replaced by U+FFFD");
    if (sax.dropped_fields)
        tree->notes.push_back("Left out " + npImportCount(sax.dropped_fields) + " values of fields beyond the first " +
                              npImportCount((int64_t)TreeSax::kFieldsMax) + " field names");
    // The fields become a table, one row per item, columns in order of first use.
    if ((uint64_t)tree->items.size() * sax.columns.size() > std::max<uint64_t>(1u << 24, text.size() * 2)) {
        *error = "the JSON has too many fields for its size (" + std::to_string(sax.columns.size()) +
                 " names over " + std::to_string(tree->items.size()) + " objects)";
        // The limit is the larger of 16,777,216 cells and twice the text's bytes. With 200 names,
        // 100,000 objects need 20,000,000 cells and are refused unless the text has at least
        // 10,000,000 bytes.
        tree->items.clear();
        return false;
    }
    table->columns = sax.columns;
    std::vector<std::string_view> cells(sax.columns.size());
    for (size_t i = 0; i < tree->items.size(); i++) {
        // The cells are reused from row to row: without this reset, a field missing from an item
        // would show the previous item's value.
        for (auto& c : cells) c = {};
        for (auto& kv : sax.fields[i]) cells[(size_t)kv.first] = kv.second;
        table->addRow(cells);
    }
    // The label column is chosen once for the whole table. If any object has a "name", an item
    // with only an "id" is labelled "item 3" or the like, not by its id.
    int32_t name = table->find("name");
    if (name < 0) name = table->find("label");
    if (name < 0) name = table->find("title");
    if (name < 0) name = table->find("id");
    for (size_t i = 0; i < tree->items.size(); i++) {
        std::string_view v = name >= 0 ? table->cell((int32_t)i, name) : std::string_view();
        tree->items[i].label = v.empty() ? "item " + std::to_string(i + 1) : std::string(v);
    }
    npTreeLink(tree);
    return true;
}

// Walks breadth first with a queue instead of recursion, so deep folders cost no stack. Each item
// is added together with its table row, which keeps item and row numbers equal.
bool npFolderRead(const std::string& path, NPtable* table, NPimportTree* tree, std::string* error,
                  NPitemTick tick, void* tick_context) {
    *table = NPtable();
    table->columns = {"name", "path", "kind", "extension", "bytes"};
    tree->items.clear();
    tree->roots.clear();
    tree->noun = "files";
    std::vector<NPfolderEntry> entries;
    // Only a failure on the top folder fails the read; one further down is counted and the walk
    // goes on.
    int e = npPlatformListFolder(path.c_str(), &entries, true);
    if (e != 0) {
        *error = std::string("cannot list the folder: ") + strerror(e);
        return false;
    }
    // "/data/photos//" is trimmed to "/data/photos" and named "photos". "/" is kept whole, gives
    // an empty name after its slash, and so is named "/".
    std::string top = path;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    size_t slash = top.rfind('/');
    std::string top_name = slash == std::string::npos ? top : top.substr(slash + 1);
    if (top_name.empty()) top_name = top;

    auto addRow = [&](const std::string& name, const std::string& rel, const char* kind, uint64_t bytes) {
        std::string ext;
        // "a.tar.gz" gives "gz"; ".profile" and "name." give no extension, as the dot may be
        // neither first nor last.
        size_t dot = name.rfind('.');
        if (strcmp(kind, "file") == 0 && dot != std::string::npos && dot > 0 && dot + 1 < name.size())
            ext = name.substr(dot + 1);
        // Empty for anything but a file, so a folder's cell differs from that of a file of 0
        // bytes.
        std::string size = strcmp(kind, "file") == 0 ? std::to_string(bytes) : std::string();
        table->addRow({name, rel, kind, ext, size});
    };

    int32_t root = tree->add(kNPitemSource, 0, top_name);
    addRow(top_name, ".", "folder", 0);
    struct Pending {
        int32_t item;
        std::string rel;   // below the top folder, "" for the top itself
    };
    std::deque<Pending> queue;
    queue.push_back({root, ""});
    int64_t unreadable = 0;
    std::string first_unreadable;
    bool first = true;
    while (!queue.empty()) {
        Pending at = std::move(queue.front());
        queue.pop_front();
        // The top folder's entries are already in `entries` from the check above, so the first
        // turn does not list it again.
        if (!first) {
            e = npPlatformListFolder((path + "/" + at.rel).c_str(), &entries);
            if (e != 0) {
                if (unreadable++ == 0) first_unreadable = at.rel + ": " + strerror(e);
                continue;
            }
        }
        first = false;
        for (const NPfolderEntry& entry : entries) {
            std::string rel = at.rel.empty() ? entry.name : at.rel + "/" + entry.name;
            const char* kind = entry.kind == kNPentryFolder ? "folder"
                               : entry.kind == kNPentryLink ? "link"
                               : entry.kind == kNPentryFile ? "file"
                                                            : "other";
            // `table->rows` is the index the next row will get, so the item must be added before
            // addRow() is called.
            int32_t item = tree->add(kNPitemSource, table->rows, entry.name);
            tree->items[(size_t)item].parent = at.item;
            if (entry.kind == kNPentryFile) tree->items[(size_t)item].size = (double)entry.size;
            addRow(entry.name, rel, kind, entry.size);
            // Only real folders are queued. A link back to a parent folder would otherwise keep
            // the walk going without end.
            if (entry.kind == kNPentryFolder) queue.push_back({item, rel});
            // Asks once per 16,384 items, the root included. After a stop, `table` and `tree`
            // still hold what was read so far.
            if (tick && (tree->items.size() & 0x3FFF) == 0 && !tick(tick_context, (int64_t)tree->items.size())) {
                *error = "stopped";
                return false;
            }
        }
    }
    if (unreadable)
        tree->notes.push_back("Could not read " + npImportCount(unreadable) + " folders (first: " +
                              first_unreadable + "); they stand empty");
    tree->by_size = true;
    npTreeLink(tree);
    return true;
}
