// SPDX-License-Identifier: MIT
// The hierarchy an import builds before any node exists: items with parents and
// children, made from a table (id and parent columns, a path column, grouping
// columns, or none), a JSON tree or a folder; then fitted to the node store's
// limits by grouping long child lists and summarising what does not fit.
#ifndef VEXA_IMPORT_TREE_H
#define VEXA_IMPORT_TREE_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "import/table.h"

enum : int32_t {
    kNPitemSource = 0,   // one source row (a table row, a JSON object, a folder entry)
    kNPitemMade = 1,     // a path or grouping level that no row describes
    kNPitemGroup = 2,    // a range of a long child list ("files 251-500")
    kNPitemMore = 3,     // what did not fit below a node ("312 more")
};

struct NPimportItem {
    int32_t parent = -1;             // item index; -1 for a root
    int32_t row = -1;                // table row of the source; -1 for made items
    int32_t kind = kNPitemSource;
    std::string label;
    std::vector<int32_t> children;   // in the order of the data
    double size = NAN;               // the size column's value
    double weight = 0.0;             // sizes (or source items) of the subtree
    int64_t items = 0;               // source items in the subtree
};

struct NPimportTree {
    std::vector<NPimportItem> items;
    std::vector<int32_t> roots;
    std::string noun = "rows";           // what a group's range counts
    std::vector<std::string> notes;      // what the import changed, for the report
    int64_t grouped_parents = 0;         // parents whose children were grouped
    int64_t groups_made = 0;
    int64_t summarised_items = 0;        // source items folded into "N more" nodes
    int64_t summary_nodes = 0;
    bool by_size = false;                // weights are sizes, not item counts
    int32_t depth = 0;                   // levels below the roots, from the last weighing

    int32_t add(int32_t kind, int32_t row, std::string label);
};

// The hierarchy columns of a table: -1 where unused.
struct NPhierarchy {
    int32_t id = -1, parent = -1, path = -1;
    std::vector<int32_t> levels;
    int32_t label = -1;
    int32_t size = -1;
};

// Builds the items of a table: one per row, linked as the hierarchy says.
// Cycles and parents missing from the table are reported in notes with their
// row numbers (1 is the first row below the header) and those rows become roots.
// Rows are taken in parts on the worker threads (`threads` 1: this thread alone),
// with the same tree either way.
void npTreeFromTable(const NPtable& table, const NPhierarchy& h, NPimportTree* tree, int32_t threads = 0);

// Links children lists from parents (rows in order) and computes the weights:
// after items and parents are set by hand (JSON, folders). Both run in parts
// on the worker threads (`threads` 1: this thread alone), with the same lists
// and the same weights, to the bit, either way.
void npTreeLink(NPimportTree* tree, int32_t threads = 0);
void npTreeWeigh(NPimportTree* tree, int32_t threads = 0);

// One root holding everything: its children become the roots (one tower each).
// Returns the label of the root taken away, or "" when nothing changed.
std::string npTreeUnwrap(NPimportTree* tree);

// Folds what lies deeper than `max_depth` levels below a root into the node at
// that depth (its label gains "(N more)"): the scene draws no deeper.
void npTreeLimitDepth(NPimportTree* tree, int32_t max_depth);

// Groups every child list longer than `child_max` (and the roots beyond
// `root_max`) into range nodes of up to 250, in the order of the data.
void npTreeGroup(NPimportTree* tree, int32_t child_max, int32_t root_max, int32_t threads = 0);

// Items reachable from the roots: the nodes the tree will take (counted in
// parts on the worker threads; `threads` 1: this thread alone).
int64_t npTreeNodeCount(const NPimportTree& tree, int32_t threads = 0);

// Keeps at most `budget` nodes: the heaviest subtrees stay, and below each node
// what does not fit becomes one "N more" node.
// Lists are closed up in parts on the worker threads (`threads` 1: this one).
void npTreeSummarise(NPimportTree* tree, int64_t budget, int32_t threads = 0);

// The nodes in creation order (parents before children): roots, then breadth first.
std::vector<int32_t> npTreeOrder(const NPimportTree& tree);

// 12408 as "12,408".
std::string npImportCount(int64_t n);
// "rows 4, 9 and 12" / "rows 4, 9, 12 and 40 more": up to ten numbers of a list.
std::string npImportRowList(const std::vector<int64_t>& rows);

#endif
