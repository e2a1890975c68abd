// SPDX-License-Identifier: MIT
// The tree walker: visits a node and its subtree parents first (pre-order) or
// children first (post-order), children first to last or last to first, with a
// stack of its own instead of the call stack, so a file's chain of nodes far
// deeper than any thread's stack is walked like a shallow one. The stack keeps
// its memory from walk to walk; a walker kept in the context allocates nothing
// once it has seen the deepest tree.
#ifndef VEXA_CORE_TREE_WALK_H
#define VEXA_CORE_TREE_WALK_H

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/node.h"

// The order siblings are visited in.
enum NPtreeOrder : uint8_t {
    kNPtreeFirstToLast,
    kNPtreeLastToFirst,
};

// A sound tree is never deeper than there are nodes; a corrupt, cyclic child list
// is, and the walk visits nothing more than this many levels below the start.
constexpr int32_t kNPtreeWalkDepthMax = kNPnodeMax;

// One walk at a time per walker; a walk started inside another needs a walker of
// its own. Children are read from the nodes as the walk reaches them, so a visit
// may change the child lists of nodes not yet left (as a delete does): the walk
// follows what the list holds then. Empty child entries are passed over.
// Node is NPnode or const NPnode.
template <class Node>
class NPtreeWalkOf {
public:
    NPtreeWalkOf() = default;
    NPtreeWalkOf(const NPtreeWalkOf&) = delete;
    NPtreeWalkOf& operator=(const NPtreeWalkOf&) = delete;
    ~NPtreeWalkOf() { free(frames_); }

    // Begins a walk of `root` and its subtree (NULL: a walk that visits nothing).
    void start(Node* root, NPtreeOrder order = kNPtreeFirstToLast) {
        order_ = order;
        count_ = 0;
        root_ = root;
        entered_ = nullptr;
        failed_ = false;
    }

    // Pre-order: returns the next node, each before its subtree, the root first;
    // NULL when the walk is over.
    Node* nextPre() {
        if (root_) {
            entered_ = root_;
            root_ = nullptr;
            depth_ = 0;
            return entered_;
        }
        if (entered_) {
            Node* node = entered_;
            entered_ = nullptr;
            if (!push(node)) return nullptr;
        }
        while (count_ > 0) {
            Node* child;
            if (!takeChild(frames_[count_ - 1], &child)) {
                count_--;
                continue;
            }
            if (!child || count_ > kNPtreeWalkDepthMax) continue;
            entered_ = child;
            depth_ = count_;
            return child;
        }
        return nullptr;
    }

    // Pre-order: the node nextPre returned last is not descended into.
    void skipChildren() { entered_ = nullptr; }

    // Post-order: returns the next node, each after its subtree, the root last;
    // NULL when the walk is over. admit(child) is asked once for each child as
    // the walk reaches it: false leaves the child out, its subtree with it.
    template <class Admit>
    Node* nextPost(Admit&& admit) {
        if (root_) {
            Node* root = root_;
            root_ = nullptr;
            if (!push(root)) return nullptr;
        }
        while (count_ > 0) {
            Node* child;
            if (takeChild(frames_[count_ - 1], &child)) {
                if (child && admit(child) && !push(child)) return nullptr;
                continue;
            }
            count_--;
            depth_ = count_;
            return frames_[count_].node;
        }
        return nullptr;
    }
    Node* nextPost() {
        return nextPost([](Node*) { return true; });
    }

    // The whole post-order walk at once, its position kept in locals: the per-frame
    // update's form. visit(node, depth) for each node after its subtree, the root
    // last at depth 0; visit must not use this walker. False when the stack could
    // not grow and the walk ended early.
    template <class Visit>
    bool forEachPost(Node* root, Visit&& visit, NPtreeOrder order = kNPtreeFirstToLast) {
        start(nullptr, order);
        if (!root) return true;
        if (capacity_ == 0 && !grow()) return false;
        Frame* frames = frames_;
        int32_t capacity = capacity_;
        int32_t count = 0;
        frames[count++] = frameFor(root, order);
        while (count > 0) {
            Node* child;
            if (takeChild(frames[count - 1], &child, order)) {
                if (!child) continue;
                if (count == capacity) {
                    if (count > kNPtreeWalkDepthMax) continue;
                    if (!grow()) return false;
                    frames = frames_;
                    capacity = capacity_;
                }
                frames[count++] = frameFor(child, order);
                continue;
            }
            count--;
            visit(frames[count].node, count);
        }
        return true;
    }

    // Levels below the root of the node returned last (the root: 0).
    int32_t depth() const { return depth_; }
    // True when the walk ended early because its stack could not grow.
    bool failed() const { return failed_; }

private:
    struct Frame {
        Node* node;
        int32_t next;  // the next child entry to visit (last to first: counts down)
    };

    // The entries a walk may read: the count, within the table the node holds.
    static int32_t entries(const Node* node) {
        int32_t n = node->child_count < node->child_capacity ? node->child_count : node->child_capacity;
        return n < kNPnodeChildMax ? n : kNPnodeChildMax;
    }

    // OUT: *child, the entry visited (may be NULL). False once the node's list is done.
    static bool takeChild(Frame& frame, Node** child, NPtreeOrder order) {
        if (order == kNPtreeFirstToLast) {
            if (frame.next >= entries(frame.node)) return false;
            *child = frame.node->children[frame.next++];
        } else {
            if (frame.next < 0) return false;
            *child = frame.node->children[frame.next--];
        }
        return true;
    }
    bool takeChild(Frame& frame, Node** child) const { return takeChild(frame, child, order_); }

    static Frame frameFor(Node* node, NPtreeOrder order) {
        return {node, order == kNPtreeFirstToLast ? 0 : entries(node) - 1};
    }

    // Doubles the stack up to the depth limit. False (the walk over) when the
    // memory cannot be had; at the limit it stays as it is.
    bool grow() {
        int32_t grown = capacity_ ? capacity_ * 2 : 64;
        if (grown > kNPtreeWalkDepthMax + 1) grown = kNPtreeWalkDepthMax + 1;
        Frame* bigger = (Frame*)realloc(frames_, sizeof(Frame) * (size_t)grown);
        if (!bigger) {
            failed_ = true;
            count_ = 0;
            return false;
        }
        frames_ = bigger;
        capacity_ = grown;
        return true;
    }

    // Stacks a node to visit its children. At the depth limit it is not stacked
    // (its children go unvisited); when the stack cannot grow the walk ends.
    bool push(Node* node) {
        if (count_ == capacity_) {
            if (count_ > kNPtreeWalkDepthMax) return true;
            if (!grow()) return false;
        }
        frames_[count_++] = frameFor(node, order_);
        return true;
    }

    Frame* frames_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;        // frames in use
    int32_t depth_ = 0;
    NPtreeOrder order_ = kNPtreeFirstToLast;
    bool failed_ = false;
    Node* root_ = nullptr;     // not yet visited
    Node* entered_ = nullptr;  // pre-order: returned, its children not yet begun
};

using NPtreeWalk = NPtreeWalkOf<NPnode>;

// Returns the walker *slot holds, made on first use (a walker kept in the
// context); NULL when no memory can be had.
inline NPtreeWalk* npTreeWalkGet(NPtreeWalk** slot) {
    if (!*slot) *slot = new (std::nothrow) NPtreeWalk;
    return *slot;
}
// Frees the walker *slot holds (none: nothing) and empties the slot.
inline void npTreeWalkFree(NPtreeWalk** slot) {
    delete *slot;
    *slot = nullptr;
}

#endif
