// SPDX-License-Identifier: MIT
// Finding nodes by their records: matching, the incremental search, selecting,
// stepping and marking every match.
#include "commands/find.h"

#include <string>
#include <vector>

#include "commands/undo.h"
#include "core/node_store.h"
#include "import/import.h"
#include "import/records.h"
#include "support/context.h"
#include "support/records.h"

namespace {

class FindTest : public ContextTest {
protected:
    NPfind find;
    // A pin root carrying a record with `label` and field lines.
    NPnode* record(const char* label, const char* lines = "") {
        NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
        npTestGiveRecord(data, n, ++records, label, lines);
        return n;
    }
    int32_t records = 0;
    std::vector<int32_t> ids(const char* query) {
        find.refresh(data);
        find.setQuery(query);
        return find.matches();
    }
};

// Part of a label or of a field's value matches, whatever the case, in any script.
TEST_F(FindTest, PartOfLabelOrValueInAnyCaseAndScript) {
    const int32_t cafe = record("Café du Nord", "city: Paris\nkind: bar\n")->id;
    const int32_t tokyo = record("東京都", "city: 東京\n")->id;
    const int32_t street = record("STRASSE 5", "")->id;
    const int32_t moscow = record("Москва", "country: Россия\n")->id;
    const int32_t greek = record("ΣΟΦΊΑ", "")->id;
    const struct { const char* query; std::vector<int32_t> want; } cases[] = {
        {"café", {cafe}},
        {"CAFÉ DU", {cafe}},
        {"nord", {cafe}},
        {"paris", {cafe}},          // a field's value
        {"city", {}},               // field names are not searched
        {"東京", {tokyo}},
        {"straße", {street}},       // full folding: ß is ss
        {"москва", {moscow}},
        {"РОССИЯ", {moscow}},
        {"σοφία", {greek}},
        {"a", {cafe, street}},      // "bar", "strasse"; a Greek alpha is no Latin a
        {"du nord\nparis", {}},     // no match across lines
        {"", {}},
        {"\xff\xfe", {}},           // not UTF-8: folds safely and finds nothing
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.want) << c.query;
    EXPECT_EQ(find.size(), 5u);
}

// "#N" or "id N" is that node alone, with a record or without; typing on
// from it searches the text again.
TEST_F(FindTest, AnIdNamesItsNode) {
    NPnode* plain = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* named = record("id 1 of the list", "");
    const int32_t p = plain->id;
    const struct { std::string query; std::vector<int32_t> want; } cases[] = {
        {"#" + std::to_string(p), {p}},
        {"ID " + std::to_string(p), {p}},
        {"id" + std::to_string(named->id), {named->id}},
        {"#999999", {}},            // past the id table: no such node
        {"#262143", {}},            // no node there
        {"#", {}},
        {"#1x", {}},
        {"id 1 of", {named->id}},   // not an id: its text is searched
    };
    for (const auto& c : cases) EXPECT_EQ(ids(c.query.c_str()), c.want) << c.query;
    find.setQuery("id 1");
    find.setQuery("id 1 ");
    EXPECT_EQ(find.matches(), std::vector<int32_t>{named->id}) << "typing on from an id";
    capture([&] { EXPECT_TRUE(find.select(data, 0)); });
    EXPECT_EQ(data->selected_node, named);
}

// Typing on narrows the last matches, deleting widens again: the same as a fresh search.
TEST_F(FindTest, IncrementalSearchEqualsAFreshOne) {
    const char* words[] = {"alpha", "alpine", "alp", "beta", "Alpenglühen", "palp", "halpa"};
    for (const char* w : words) record(w, "note: kalpa\n");
    record("zulu", "");
    const char* typed[] = {"a", "al", "alp", "alpi", "alp", "lp", "glü", "z", "zu", ""};
    for (const char* q : typed) {
        find.setQuery(q);
        NPfind fresh;
        fresh.refresh(data);
        fresh.setQuery(q);
        find.refresh(data);
        EXPECT_EQ(find.matches(), fresh.matches()) << q;
    }
}

// The index follows the scene: new records and deleted nodes.
TEST_F(FindTest, IndexFollowsTheScene) {
    record("one", "");
    NPnode* two = record("one two", "");
    EXPECT_EQ(ids("one").size(), 2u);
    capture([&] { npNodeDelete(true, two, data); });
    EXPECT_TRUE(find.refresh(data));
    EXPECT_EQ(find.matches().size(), 1u) << "the query runs again on the new index";
    EXPECT_FALSE(find.refresh(data)) << "nothing changed: nothing rebuilt";
    NPnode* three = record("one three", "");
    EXPECT_EQ(ids("one"), (std::vector<int32_t>{data->root_nodes[3]->id, three->id}));
}

// Selecting is a click: the node alone marked, current, its line, the glide.
TEST_F(FindTest, SelectNextAndMarkAll) {
    NPnode* a = record("red apple", "");
    NPnode* b = record("green apple", "");
    NPnode* c = record("pear", "colour: apple green\n");
    b->selected = 1;
    ids("apple");
    ASSERT_EQ(find.matches().size(), 3u);
    EXPECT_EQ(capture([&] { EXPECT_TRUE(find.select(data, 0)); }), "recordID: 1 \n");
    EXPECT_EQ(data->selected_node, a);
    EXPECT_EQ(a->selected, 1);
    EXPECT_EQ(b->selected, 0) << "a click on an unmarked node clears the other marks";
    EXPECT_EQ(data->root_nodes[data->pin_root_index], a);
    EXPECT_EQ(data->orbit_gliding, 1);

    std::string steps;
    for (int i = 0; i < 3; i++) steps += capture([&] { find.next(data); });
    EXPECT_EQ(steps, "recordID: 2 \nrecordID: 3 \nrecordID: 1 \n") << "round to the first";
    EXPECT_FALSE(find.select(data, 3));

    EXPECT_EQ(find.describe(data, c->id), "pear  (colour: apple green)");
    EXPECT_EQ(find.describe(data, a->id), "red apple");
}

TEST_F(FindTest, MarkAllIsOneStep) {
    ASSERT_TRUE(npUndoInstall(data));
    NPnode* a = record("apple", "");
    NPnode* b = record("apple pie", "");
    NPnode* c = record("plum", "");
    ids("APPLE");
    const int32_t steps = npUndoStats(data).steps;
    EXPECT_EQ(capture([&] { EXPECT_EQ(find.markAll(data), 2); }), "Marked 2 matches of \"APPLE\"\n");
    EXPECT_EQ(a->selected + b->selected + c->selected, 2);
    EXPECT_EQ(npUndoStats(data).steps, steps + 1);
    capture([&] { EXPECT_TRUE(npUndo(data)); });
    EXPECT_EQ(a->selected + b->selected, 0) << "one undo takes every mark back";
}

// A generated table of 100,000 records, imported as the viewer does: the match
// of one name is that record's node, and selecting it makes it current.
TEST_F(FindTest, HundredThousandRecordScene) {
    constexpr int kRows = 100000;
    std::string table = "id,name,city\n";
    const char* cities[] = {"Lyon", "Zürich", "Київ", "大阪"};
    for (int i = 1; i <= kRows; i++)
        table += std::to_string(i) + ",Name-" + std::to_string(i) + "-x," + cities[i % 4] + "\n";
    NPimportOptions o;
    o.input = "people.csv";
    o.label = "name";
    NPimportResult result;
    std::string error;
    bool ok = false;
    capture([&] { ok = npImportRun(data, o, table.data(), table.size(), &result, &error); });
    ASSERT_TRUE(ok) << error;
    ASSERT_GE(npRecordCount(data), kRows);
    find.refresh(data);
    ASSERT_GE(find.size(), (size_t)kRows);

    find.setQuery("name-73512-");
    ASSERT_EQ(find.matches().size(), 1u);
    std::string line;
    line = capture([&] { ASSERT_TRUE(find.select(data, 0)); });
    const NPnode* node = data->selected_node;
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(npNodeRecordLabel(data, node), "Name-73512-x");
    EXPECT_EQ(line, "recordID: " + std::to_string(node->record_id) + " \n");

    find.setQuery("КИЇВ");
    EXPECT_EQ(find.matches().size(), (size_t)kRows / 4);
}

}  // namespace
