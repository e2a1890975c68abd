// SPDX-License-Identifier: MIT
// Finding nodes by their records (see find.h).
#include "commands/find.h"

#include <algorithm>
#include <cstring>

#include "commands/command.h"
#include "commands/select.h"
#include "commands/undo.h"
#include "core/console.h"
#include "import/records.h"
#include "platform/text.h"

namespace {
bool contains(std::string_view hay, std::string_view needle) {
    return needle.empty() || memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}
}  // namespace

bool NPfind::refresh(NPdata* data) {
    // The records are replaced, never changed in place: their state's identity
    // tells a new set of records (a load, an undo) from the same one.
    const Signature now = {data->node_count, data->core.last_id, npRecordCount(data), npRecordsState(data).get()};
    data_ = data;
    if (now == built_) return false;
    build(data);
    built_ = now;
    search(false);
    return true;
}

void NPfind::build(NPdata* data) {
    text_.clear();
    starts_.clear();
    ids_.clear();
    const int32_t high = std::min(data->core.node_id_high, kNPnodeIdMax);
    for (int32_t id = 1; id <= high; id++) {
        const NPnode* node = data->node_by_id[id];
        if (!node || node->record_id == 0) continue;
        NPrecordView record;
        if (!npRecordFind(data, node->table_id, node->record_id, &record)) continue;
        // The index holds offsets of 32 bits: a scene whose text outgrows them
        // keeps the nodes indexed so far.
        if (text_.size() > (size_t)UINT32_MAX - (1u << 20)) break;
        starts_.push_back((uint32_t)text_.size());
        ids_.push_back(id);
        npTextFoldCase(record.label ? record.label : "", &text_);
        text_.push_back('\n');
        for (std::string_view value : record.values) {
            if (value.empty()) continue;
            npTextFoldCase(value, &text_);
            text_.push_back('\n');
        }
    }
}

// "#74" or "id 74" names node 74 itself, with a record or without (the id the
// console prints for a click); 0 when the query is not such a name.
static int32_t namedId(std::string_view q) {
    if (q.starts_with("#")) q.remove_prefix(1);
    else if (q.starts_with("id")) {
        q.remove_prefix(2);
        if (q.starts_with(" ")) q.remove_prefix(1);
    } else
        return 0;
    if (q.empty() || q.size() > 7) return 0;
    int32_t id = 0;
    for (char c : q) {
        if (c < '0' || c > '9') return 0;
        id = id * 10 + (c - '0');
    }
    return id <= kNPnodeIdMax ? id : 0;
}

void NPfind::setQuery(std::string_view text) {
    std::string folded;
    npTextFoldCase(text, &folded);
    const bool within = !folded_.empty() && contains(folded, folded_) && !namedId(folded_);
    query_.assign(text);
    folded_ = std::move(folded);
    search(within);
}

void NPfind::search(bool within_last) {
    current_ = -1;
    const std::string_view q = folded_;
    if (q.empty() || q.find('\n') != std::string_view::npos) {
        entries_.clear();
        matches_.clear();
        return;
    }
    // An id is looked up, not searched for. The entries stay empty, so typing
    // on from it searches the whole index again.
    if (const int32_t id = namedId(q); id > 0 && data_ && data_->node_by_id[id]) {
        entries_.clear();
        matches_.assign(1, id);
        return;
    }
    auto entryEnd = [&](size_t e) { return e + 1 < starts_.size() ? starts_[e + 1] : text_.size(); };
    std::vector<int32_t> found;
    if (within_last) {
        // Whatever matches the longer text matched the shorter one too.
        for (int32_t e : entries_) {
            std::string_view entry(text_.data() + starts_[e], entryEnd(e) - starts_[e]);
            if (contains(entry, q)) found.push_back(e);
        }
    } else {
        // One pass over the whole text; after a hit the rest of that node's
        // text is skipped.
        const char* base = text_.data();
        size_t at = 0;
        while (at < text_.size()) {
            const void* hit = memmem(base + at, text_.size() - at, q.data(), q.size());
            if (!hit) break;
            const size_t offset = (size_t)((const char*)hit - base);
            const size_t e = (size_t)(std::upper_bound(starts_.begin(), starts_.end(), (uint32_t)offset) - starts_.begin()) - 1;
            found.push_back((int32_t)e);
            at = entryEnd(e);
        }
    }
    entries_ = std::move(found);
    matches_.resize(entries_.size());
    for (size_t i = 0; i < entries_.size(); i++) matches_[i] = ids_[entries_[i]];
}

bool NPfind::select(NPdata* data, int32_t i) {
    if (i < 0 || i >= (int32_t)matches_.size()) return false;
    const int32_t id = matches_[i];
    NPnode* node = id > 0 && id <= kNPnodeIdMax ? data->node_by_id[id] : nullptr;
    if (!node) return false;
    current_ = i;
    npSelectAndFly(data, node);
    return true;
}

bool NPfind::next(NPdata* data) {
    if (matches_.empty()) return false;
    const int32_t from = current_ + 1 >= (int32_t)matches_.size() ? 0 : current_ + 1;
    return select(data, from);
}

int32_t NPfind::markAll(NPdata* data) {
    int32_t marked = 0;
    npUndoBegin(data, kNPcmdSelectOn);
    for (int32_t id : matches_) {
        NPnode* node = id > 0 && id <= kNPnodeIdMax ? data->node_by_id[id] : nullptr;
        if (!node) continue;
        marked++;
        if (node->selected == 1) continue;
        npUndoTouch(data, node);
        node->selected = 1;
    }
    npUndoEnd(data);
    npPrintf("Marked %d matches of \"%s\"\n", marked, query_.c_str());
    return marked;
}

std::string NPfind::describe(NPdata* data, int32_t id) const {
    const NPnode* node = id > 0 && id <= kNPnodeIdMax ? data->node_by_id[id] : nullptr;
    if (!node) return std::string();
    NPrecordView record;
    const bool has = npRecordFind(data, node->table_id, node->record_id, &record);
    const char* label = has && record.label && *record.label ? record.label : nullptr;
    std::string out = label ? label : "id " + std::to_string(id);
    std::string folded;
    if (label) npTextFoldCase(label, &folded);
    if (!has || folded_.empty() || contains(folded, folded_)) return out;
    for (size_t c = 0; c < record.values.size() && record.columns && c < record.columns->size(); c++) {
        folded.clear();
        npTextFoldCase(record.values[c], &folded);
        if (!contains(folded, folded_)) continue;
        std::string_view value = record.values[c];
        // One line in the list: a long value is cut at a character boundary.
        size_t n = value.size();
        if (n > 60) {
            n = 60;
            while (n > 0 && ((unsigned char)value[n] & 0xC0) == 0x80) n--;
        }
        out.append("  (").append((*record.columns)[c]).append(": ");
        for (char ch : value.substr(0, n)) out.push_back((unsigned char)ch < 0x20 || ch == 0x7F ? ' ' : ch);
        if (n < value.size()) out.append("...");
        out.append(")");
        break;
    }
    return out;
}
