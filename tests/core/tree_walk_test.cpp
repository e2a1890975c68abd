// SPDX-License-Identifier: MIT
// The tree walker on small nodes of its own: the four orders, skipping and
// leaving out subtrees, lists that change during the walk, a chain deeper than a
// small thread stack could recurse, and a cyclic list.
#include "core/tree_walk.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The walker needs only a child array and a count.
struct TestNode {
    int id;
    TestNode* children[3];
    int32_t child_count;
    int32_t child_capacity = 3;  // entries of the table, as a node holds its own
};

using Walk = NPtreeWalkOf<TestNode>;

// 1 ─┬─ 2 ─┬─ 4
//    │     ├─ (empty entry)
//    │     └─ 5
//    └─ 3
struct SmallTree {
    TestNode n[6] = {};
    SmallTree() {
        for (int i = 0; i < 6; i++) n[i].id = i;
        n[1].children[0] = &n[2];
        n[1].children[1] = &n[3];
        n[1].child_count = 2;
        n[2].children[0] = &n[4];
        n[2].children[2] = &n[5];
        n[2].child_count = 3;
    }
    TestNode* root() { return &n[1]; }
};

// Ids of the visits, each with its depth: "1:0 2:1 ...".
template <class Next>
std::string visits(Walk& walk, Next next) {
    std::string text;
    for (TestNode* node = next(); node; node = next()) {
        char visit[32];
        snprintf(visit, sizeof visit, "%s%d:%d", text.empty() ? "" : " ", node->id, walk.depth());
        text += visit;
    }
    return text;
}

std::string preOrder(Walk& walk) { return visits(walk, [&] { return walk.nextPre(); }); }
std::string postOrder(Walk& walk) { return visits(walk, [&] { return walk.nextPost(); }); }

// The same text from the whole-walk form.
std::string forEachPost(Walk& walk, TestNode* root, NPtreeOrder order) {
    std::string text;
    walk.forEachPost(root, [&](TestNode* node, int32_t depth) {
        char visit[32];
        snprintf(visit, sizeof visit, "%s%d:%d", text.empty() ? "" : " ", node->id, depth);
        text += visit;
    }, order);
    return text;
}

// ## tree_walk-1: both orders, both sibling directions, the whole-walk form, one walker reused
TEST(TreeWalkTest, Orders) {
    struct Case {
        bool post;
        NPtreeOrder order;
        const char* expect;
    };
    const Case cases[] = {
        {false, kNPtreeFirstToLast, "1:0 2:1 4:2 5:2 3:1"},
        {false, kNPtreeLastToFirst, "1:0 3:1 2:1 5:2 4:2"},
        {true, kNPtreeFirstToLast, "4:2 5:2 2:1 3:1 1:0"},
        {true, kNPtreeLastToFirst, "3:1 5:2 4:2 2:1 1:0"},
    };
    SmallTree tree;
    Walk walk;
    for (const Case& c : cases) {
        walk.start(tree.root(), c.order);
        EXPECT_EQ(c.post ? postOrder(walk) : preOrder(walk), c.expect) << c.post << " " << c.order;
        EXPECT_FALSE(walk.failed());
        if (c.post) {
            EXPECT_EQ(forEachPost(walk, tree.root(), c.order), c.expect) << c.order;
        }
    }
    walk.start(nullptr);
    EXPECT_EQ(walk.nextPre(), nullptr);
    walk.start(nullptr);
    EXPECT_EQ(walk.nextPost(), nullptr);
    EXPECT_EQ(forEachPost(walk, nullptr, kNPtreeFirstToLast), "");

    tree.n[2].child_count = 7;  // a count past the array reads only the array
    walk.start(tree.root());
    EXPECT_EQ(preOrder(walk), "1:0 2:1 4:2 5:2 3:1");
}

// ## tree_walk-2: pre-order skips a node's children; post-order leaves a child out
TEST(TreeWalkTest, SkipAndLeaveOut) {
    SmallTree tree;
    Walk walk;
    walk.start(tree.root());
    std::string seen;
    for (TestNode* node = walk.nextPre(); node; node = walk.nextPre()) {
        seen += std::to_string(node->id);
        if (node->id == 2) walk.skipChildren();
    }
    EXPECT_EQ(seen, "123");

    // Each child is asked about once, as the walk reaches it, before its subtree.
    std::string asked, done;
    walk.start(tree.root(), kNPtreeLastToFirst);
    auto admit = [&](TestNode* child) {
        asked += std::to_string(child->id);
        return child->id != 5;
    };
    for (TestNode* node = walk.nextPost(admit); node; node = walk.nextPost(admit))
        done += std::to_string(node->id);
    EXPECT_EQ(asked, "3254");
    EXPECT_EQ(done, "3421");
}

// ## tree_walk-3: a post-order visit that unlinks the node from its parent, as a
// delete does, still reaches every node when siblings go last to first
TEST(TreeWalkTest, UnlinkDuringPostOrder) {
    SmallTree tree;
    Walk walk;
    walk.start(tree.root(), kNPtreeLastToFirst);
    std::vector<TestNode*> parents = {nullptr, nullptr, &tree.n[1], &tree.n[1], &tree.n[2], &tree.n[2]};
    std::string done;
    for (TestNode* node = walk.nextPost(); node; node = walk.nextPost()) {
        done += std::to_string(node->id);
        if (TestNode* parent = parents[node->id]) {
            for (int i = 0; i < 3; i++)
                if (parent->children[i] == node) parent->children[i] = nullptr;
            parent->child_count--;
        }
    }
    EXPECT_EQ(done, "35421");
    EXPECT_EQ(tree.n[1].child_count, 0);
}

// ## tree_walk-4: a 30,000-deep chain on a 64 KiB thread stack, both orders
struct Chain {
    std::vector<TestNode> nodes;
    std::string pre, post;
};

void* walkChain(void* arg) {
    Chain& chain = *(Chain*)arg;
    Walk walk;
    for (int post = 0; post < 2; post++) {
        walk.start(&chain.nodes[0]);
        int first = -1, count = 0, deepest = 0;
        for (TestNode* node = post ? walk.nextPost() : walk.nextPre(); node;
             node = post ? walk.nextPost() : walk.nextPre()) {
            if (count == 0) first = node->id;
            count++;
            if (walk.depth() > deepest) deepest = walk.depth();
        }
        char text[80];
        snprintf(text, sizeof text, "%d first, %d nodes, deepest %d", first, count, deepest);
        (post ? chain.post : chain.pre) = text;
    }
    return nullptr;
}

TEST(TreeWalkTest, DeepChain) {
    Chain chain;
    chain.nodes.resize(30000);
    for (size_t i = 0; i < chain.nodes.size(); i++) {
        chain.nodes[i].id = (int)i;
        if (i + 1 < chain.nodes.size()) {
            chain.nodes[i].children[0] = &chain.nodes[i + 1];
            chain.nodes[i].child_count = 1;
        }
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);  // far less than 30,000 nested calls need
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, walkChain, &chain), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(chain.pre, "0 first, 30000 nodes, deepest 29999");
    EXPECT_EQ(chain.post, "29999 first, 30000 nodes, deepest 29999");
}

// ## tree_walk-5: a node listed as its own child ends the walk at the depth limit
TEST(TreeWalkTest, CyclicListEnds) {
    TestNode loop = {};
    loop.children[0] = &loop;
    loop.child_count = 1;
    Walk walk;
    for (int form = 0; form < 3; form++) {
        walk.start(&loop);
        int32_t count = 0;
        if (form == 2) {
            EXPECT_TRUE(walk.forEachPost(&loop, [&](TestNode*, int32_t) { count++; }));
        } else {
            while (form ? walk.nextPost() : walk.nextPre()) count++;
        }
        EXPECT_EQ(count, kNPtreeWalkDepthMax + 1) << form;
        EXPECT_FALSE(walk.failed());
    }
}

}  // namespace
