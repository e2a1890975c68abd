// SPDX-License-Identifier: MIT
// Finding nodes by what their records say: an index over every node's label and
// field values, folded to one case, searched for a part of either as the user
// types. Selecting a match does what a click on it does; "mark all" marks every
// match as one step of the history.
#ifndef VEXA_COMMANDS_FIND_H
#define VEXA_COMMANDS_FIND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/data.h"

class NPfind {
public:
    // Builds the index again when the scene's nodes or records changed since it
    // was built (a cheap check, fine to make every frame), and runs the query
    // over it again then. True when it was rebuilt.
    bool refresh(NPdata* data);
    // Sets the text to find and updates the matches. A query that extends the
    // last one looks only within the last one's matches. Empty: no matches.
    // "#74" or "id 74" (any case) matches the node with id 74 alone, whether
    // it has a record or not, when it exists in the scene last refreshed.
    void setQuery(std::string_view text);
    const std::string& query() const { return query_; }

    // The ids of the matching nodes, in id order (the order of the index).
    const std::vector<int32_t>& matches() const { return matches_; }
    // The match the next "step" goes to, -1 before the first step.
    int32_t current() const { return current_; }
    // Nodes in the index.
    size_t size() const { return starts_.size(); }

    // Selects match i and flies to it as a click would; false when there is no
    // such match (or its node went).
    bool select(NPdata* data, int32_t i);
    // Steps to the match after the current one (round to the first) and selects it.
    bool next(NPdata* data);
    // Marks every matching node, one step of the history; returns how many.
    int32_t markAll(NPdata* data);

    // How the list shows the node with id `id`: its label (or "id 73"), and
    // when the query is found in a field rather than the label, that field's
    // line after it ("Café du Nord  (city: Paris)").
    std::string describe(NPdata* data, int32_t id) const;

private:
    struct Signature {
        int32_t node_count = -1, last_id = -1;
        int64_t records = -1;
        const void* store = nullptr;
        bool operator==(const Signature&) const = default;
    };
    Signature built_;
    std::string text_;              // every node's folded label and values, '\n' after each
    std::vector<uint32_t> starts_;  // where each node's text begins in text_
    std::vector<int32_t> ids_;      // the node of each entry
    std::string query_;             // as typed
    std::string folded_;            // folded
    std::vector<int32_t> entries_;  // the matching entries
    std::vector<int32_t> matches_;  // their node ids
    int32_t current_ = -1;
    NPdata* data_ = nullptr;        // the scene of the last refresh, for ids

    void build(NPdata* data);
    void search(bool within_last);
};

#endif
