// SPDX-License-Identifier: MIT
// The store's limits met through files, and trees far deeper than the call stack:
// every limit gives its message, refuses only what does not fit, and leaves a
// consistent scene; every walk over a 200,000-level chain finishes.
#include <string>

#include "commands/command.h"
#include "core/node_check.h"
#include "core/node_store.h"
#include "io/csv.h"
#include "io/file.h"
#include "io/io_support.h"
#include "commands/update.h"
#include "support/context.h"

namespace {

class LimitsTest : public ContextTest {
protected:
    void expectConsistent(const char* tn) {
        std::string why;
        EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << tn << ": " << why;
    }
    std::string load(const std::string& body) { return npTestLoadText(data, npTestHeader() + body); }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

std::string line(int id, int type, int parent, int level) {
    return npTestNodeLine({{1, std::to_string(id)}, {2, std::to_string(type)},
                           {5, std::to_string(parent)}, {6, std::to_string(level)}});
}

// Node lines in bulk: one template line, only id, type, parent and level written
// per line (the texts below run to tens of megabytes).
struct LineMaker {
    std::string tail;  // the columns after branch_level, line feed included
    LineMaker() {
        std::string l = npTestNodeLine({});
        size_t at = 0;
        for (int i = 0; i < 6; i++) at = l.find(',', at) + 1;
        tail = "," + l.substr(at);
    }
    void add(std::string* text, int id, int type, int parent, int level) const {
        *text += std::to_string(id);
        *text += ',';
        *text += std::to_string(type);
        *text += ",0,0,";
        *text += std::to_string(parent);
        *text += ',';
        *text += std::to_string(level);
        *text += tail;
    }
};

// ## limits-1: a file with more roots than the root list holds
TEST_F(LimitsTest, RootsFromAFile) {
    LineMaker maker;
    std::string text = npTestHeader();
    for (int i = 0; i < kNPnodeRootMax; i++) maker.add(&text, 100 + i, kNPnodePin, 0, 0);
    maker.add(&text, 100 + kNPnodeRootMax, kNPnodePin, 100, 1);  // a child of the first still fits
    std::string out = npTestLoadText(data, text);
    // 3 fixed roots, so 16,380 of the 16,383 pin roots fit; 3 are refused.
    EXPECT_EQ(data->root_count, kNPnodeRootMax);                                   // limits-1.1
    EXPECT_EQ(count(out, "err 4489 - kNPnodeRootMax - max root nodes hit limit\n"), 3u);
    EXPECT_EQ(data->node_count, 7 + (kNPnodeRootMax - 3) + 1);                    // limits-1.2
    EXPECT_EQ(data->root_nodes[3]->child_count, 1);
    EXPECT_NE(out.find("\nNode Count: 16381\n"), std::string::npos);
    expectConsistent("limits-1.3");
}

// ## limits-2: a parent given more children than a child list holds, by lines and by orphans
TEST_F(LimitsTest, ChildrenFromAFile) {
    std::string body = line(500, kNPnodePin, 10, 1);            // waits for its parent
    body += line(10, kNPnodePin, 0, 0);
    for (int i = 0; i < kNPnodeChildMax + 1; i++) body += line(11 + i, kNPnodePin, 10, 1);
    body += line(400, kNPnodePin, 11 + kNPnodeChildMax, 2);    // below the refused child
    std::string out = load(body);
    NPnode* root = data->root_nodes[3];
    EXPECT_EQ(root->child_count, kNPnodeChildMax);                                 // limits-2.1
    EXPECT_EQ(count(out, "err 4488 - kNPnodeChildMax hit, cannot create child node\n"), 1u);
    // The orphan finds its parent full, the refused child's child finds no parent:
    // both stay held below the world root.
    EXPECT_NE(out.find("err 4836 - kNPnodeChildMax, cannot add to parent\n"), std::string::npos);
    EXPECT_NE(out.find("err 4835 - node or nodeParent is NULL\n"), std::string::npos); // limits-2.2
    EXPECT_EQ(data->node_count, 7 + 1 + 1 + kNPnodeChildMax + 1);
    expectConsistent("limits-2.3");
}

// ## limits-3: after the last id has been issued a load creates nothing and changes nothing
TEST_F(LimitsTest, LoadAfterTheLastId) {
    NPnode* world = data->root_nodes[0];
    npConsoleMute(true);
    while (npNodeNextId(data) <= kNPnodeIdMax - 2) npNodeDelete(true, npNodeNew(world, data, 0), data);
    npConsoleMute(false);
    int32_t nodes = data->node_count;
    std::string out = load(line(10, kNPnodePin, 0, 0) + line(11, kNPnodePin, 10, 1) +
                           line(12, kNPnodePin, 11, 2) + line(13, kNPnodePin, 12, 3) +
                           line(2, kNPnodeCamera, 0, 0));
    EXPECT_EQ(data->node_count, nodes + 2);                                        // limits-3.1
    ASSERT_NE(data->node_by_id[kNPnodeIdMax], nullptr);                            // the last id
    EXPECT_EQ(data->node_by_id[kNPnodeIdMax]->branch_level, 1);
    EXPECT_EQ(count(out, "err 4289 - node ID exceeds size of kNPnodeMax\n"), 2u); // limits-3.2
    EXPECT_EQ(out.find("orphanID"), std::string::npos);  // the refused lines left nothing
    EXPECT_NE(out.find("\nNode Count: 3\n"), std::string::npos);                  // limits-3.3
    expectConsistent("limits-3.4");
}

// ## limits-4: a chain 200,000 levels deep loads, updates, saves, takes commands and deletes
TEST_F(LimitsTest, DeepChain) {
    const int depth = 200000;
    LineMaker maker;
    std::string text = npTestHeader();
    text.reserve(text.size() + (size_t)depth * (maker.tail.size() + 24));
    // The chain's root comes last, so the whole chain below it waits as one orphan
    // and is attached (with every branch level set again) after the last line.
    for (int i = 1; i < depth; i++) maker.add(&text, 100 + i, kNPnodePin, 99 + i, i);
    maker.add(&text, 100, kNPnodePin, 0, 0);
    std::string out = npTestLoadText(data, text);
    text = std::string();
    ASSERT_NE(out.find("orphan id: 101 attached to parent id: 100\n"), std::string::npos);
    NPnode* root = data->root_nodes[3];
    NPnode* deepest = root;
    int levels = 0;
    while (deepest->child_count == 1) {
        deepest = deepest->children[0];
        levels++;
    }
    EXPECT_EQ(levels, depth - 1);                                                  // limits-4.1
    EXPECT_EQ(deepest->branch_level, depth - 1);
    expectConsistent("limits-4.2");

    deepest->translate_rate = {1.0f, 0.0f, 0.0f};                                 // limits-4.3
    float x = deepest->translate.x;
    npUpdateNodes(data);
    EXPECT_EQ(deepest->translate.x, x + 1.0f);

    char* buffer = (char*)malloc(kNPtextBufferSize);                              // limits-4.4
    ASSERT_NE(buffer, nullptr);
    int length = npCSVWriteScene(data, buffer);
    ASSERT_GT(length, 0);
    size_t lines = 0;
    for (int i = 0; i < length; i++) lines += buffer[i] == '\n';
    EXPECT_EQ(lines, 1u + 7u + (size_t)depth);
    free(buffer);

    // Marking every node and changing a colour walks the whole chain, children first.
    capture([&] { npCommand(kNPcmdSelectAll, data); });                           // limits-4.5
    EXPECT_EQ(deepest->selected, 1);
    data->selected_node = root;
    data->root_index = 3;
    int32_t colour = deepest->color_index;
    capture([&] { npCommand(kNPcmdColorNext, data); });
    EXPECT_EQ(deepest->color_index, colour + 1);
    EXPECT_EQ(data->selected_node, root);

    // Deleting the root deletes the chain deepest first, one line per node.
    int32_t deepest_id = deepest->id, root_id = root->id;                         // limits-4.6
    out = capture([&] { npNodeDelete(true, root, data); });
    EXPECT_EQ(count(out, "Delete id: "), (size_t)depth);
    EXPECT_EQ(out.find("Delete id: " + std::to_string(deepest_id) + " "), 0u);
    EXPECT_EQ(out.rfind("Delete id: "), out.rfind("Delete id: " + std::to_string(root_id) + " "));
    EXPECT_EQ(data->node_count, 7);
    expectConsistent("limits-4.7");
}

// ## limits-5: a 200,000-level chain that names the world root as its parent is dropped whole
TEST_F(LimitsTest, DeepOrphanDropped) {
    const int depth = 200000;
    LineMaker maker;
    std::string text = npTestHeader();
    text.reserve(text.size() + (size_t)depth * (maker.tail.size() + 24));
    maker.add(&text, 1, kNPnodeWorld, 0, 0);
    for (int i = 0; i < depth; i++) maker.add(&text, 100 + i, kNPnodePin, i ? 99 + i : 1, i + 1);
    std::string out = npTestLoadText(data, text);
    EXPECT_NE(out.find("err 4838 - orphan id: 100   missing parent id: 1\n"), std::string::npos);
    EXPECT_EQ(data->node_count, 7);                                                // limits-5.1
    EXPECT_EQ(data->load_id_map[100 + depth - 1], nullptr);                        // limits-5.2
    expectConsistent("limits-5.3");
}

}  // namespace
