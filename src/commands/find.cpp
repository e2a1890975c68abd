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
// Each value of a record's lines ("name: value\n"), in order.
template <class Fn>
void eachField(const char* lines, Fn&& fn) {
    if (!lines) return;
    std::string_view rest(lines);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        size_t colon = line.find(": ");
        fn(line, colon == std::string_view::npos ? line : line.substr(colon + 2));
    }
}

bool contains(std::string_view hay, std::string_view needle) {
    return needle.empty() || memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
}
}  // namespace

bool NPfind::refresh(NPdata* data) {
    const Signature now = {data->node_count, data->last_id, npRecordCount(data), data->records};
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
    const int32_t high = std::min(data->node_id_high, kNPnodeIdMax);
    for (int32_t id = 1; id <= high; id++) {
        const NPnode* node = data->node_by_id[id];
        if (!node || node->record_id == 0) continue;
        const char* label = npRecordLabel(data, node->record_id);
        const char* lines = npRecordFields(data, node->record_id);
        if (!label && !lines) continue;
        // The index holds offsets of 32 bits: a scene whose text outgrows them
        // keeps the nodes indexed so far.
        if (text_.size() > (size_t)UINT32_MAX - (1u << 20)) break;
        starts_.push_back((uint32_t)text_.size());
        ids_.push_back(id);
        if (label) npTextFoldCase(label, &text_);
        text_.push_back('\n');
        eachField(lines, [&](std::string_view, std::string_view value) {
            npTextFoldCase(value, &text_);
            text_.push_back('\n');
        });
    }
}

void NPfind::setQuery(std::string_view text) {
    std::string folded;
    npTextFoldCase(text, &folded);
    const bool within = !folded_.empty() && contains(folded, folded_);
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
    const char* label = npRecordLabel(data, node->record_id);
    std::string out = label ? label : "id " + std::to_string(id);
    std::string folded;
    if (label) npTextFoldCase(label, &folded);
    if (folded_.empty() || contains(folded, folded_)) return out;
    std::string_view shown;
    eachField(npRecordFields(data, node->record_id), [&](std::string_view line, std::string_view value) {
        if (!shown.empty()) return;
        folded.clear();
        npTextFoldCase(value, &folded);
        if (contains(folded, folded_)) shown = line;
    });
    if (!shown.empty()) out.append("  (").append(shown).append(")");
    return out;
}
