// SPDX-License-Identifier: MIT
// Records in the scene: imported sources keep their own records through every
// save, load, undo and new scene, and never collide with one another.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/scene.h"
#include "commands/undo.h"
#include "core/node_store.h"
#include "import/records.h"
#include "commands/file.h"
#include "io/file.h"
#include "io/io_support.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "support/context.h"

namespace {

std::string fixture(const char* name) { return std::string(VEXA_TEST_DATA) + "/import/" + name; }

// Every node with a record, tree by tree in root order: its table's legend
// source, its label and its fields, one line each.
std::string records(NPdata* data) {
    std::string out;
    std::vector<const NPnode*> stack;
    for (int32_t i = data->root_count - 1; i >= 3; i--) stack.push_back(data->root_nodes[i]);
    while (!stack.empty()) {
        const NPnode* n = stack.back();
        stack.pop_back();
        if (n->record_id != 0) {
            const char* label = npNodeRecordLabel(data, n);
            const char* fields = npRecordFields(data, n->table_id, n->record_id);
            const NPlegend* legend = npRecordsLegend(data, n->table_id);
            out += std::string(legend ? legend->source : "?") + " | " + (label ? label : "-") + " | ";
            for (const char* f = fields ? fields : ""; *f; f++) out += *f == '\n' ? ';' : *f;
            out += "\n";
        }
        for (int32_t c = n->child_count - 1; c >= 0; c--) stack.push_back(n->children[c]);
    }
    return out;
}

// The labels of the root towers, in root order.
std::string towers(NPdata* data) {
    std::string s;
    for (int32_t i = 3; i < data->root_count; i++) {
        const char* label = npNodeRecordLabel(data, data->root_nodes[i]);
        s += (i > 3 ? " " : "") + std::string(label ? label : "-");
    }
    return s;
}

bool save(NPdata* data, const std::string& path) {
    return npFileSave(data, path.c_str(), npTextBufferNew(kNPtextBufferSize));
}


class RecordsTest : public ContextTest {
protected:
    NPtestDir dir;
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(npUndoInstall(data));
        npTestScriptDialogs(true);
    }
    void TearDown() override {
        npTestScriptDialogs(false);
        ContextTest::TearDown();
    }
    // L: a file added to the scene, one undoable step.
    void add(const std::string& path) {
        npTestDialogAnswer() = path;
        capture([&] { npCommand(kNPcmdOpenFile, data); });
    }
};

// ## records-1: two sources imported into one scene, saved and loaded in a fresh
// program: every node keeps its own label and fields, and the two sources' nodes
// name different tables
TEST_F(RecordsTest, TwoSourcesSurviveSaveAndReload) {
    static const struct {
        const char* first;
        const char* second;
        const char* towers;   // after both imports
    } kCases[] = {
        {"people.csv", "packages.csv", "Ada Ha Gu coreutils libc6 bash tar grep sed zlib1g c++"},
        {"tree.json", "people.csv", "gamma alpha beta Ada Ha Gu"},
        {"packages.csv", "packages.csv",
         "coreutils libc6 bash tar grep sed zlib1g c++ coreutils libc6 bash tar grep sed zlib1g c++"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        NPdata* first = npTestNewData();
        capture([&] {
            npFileLoad(fixture(c.first).c_str(), first);
            npFileLoad(fixture(c.second).c_str(), first);
        });
        EXPECT_EQ(towers(first), c.towers);
        const NPnode* a = first->root_nodes[3];
        const NPnode* b = first->root_nodes[first->root_count - 1];
        EXPECT_NE(a->table_id, b->table_id);
        EXPECT_EQ(npRecordsTables(first).size(), 2u);
        const std::string before = records(first);
        const std::string scene = dir.file("scene.csv");
        std::string said = capture([&] { EXPECT_TRUE(save(first, scene)); });
        EXPECT_NE(said.find(" saved to scene.records.csv\n"), std::string::npos) << said;
        npTestFreeData(first);

        NPdata* fresh = npTestNewData();
        said = capture([&] { npFileLoad(scene.c_str(), fresh); });
        EXPECT_NE(said.find("Records: "), std::string::npos) << said;
        EXPECT_EQ(towers(fresh), c.towers);
        EXPECT_EQ(records(fresh), before);
        npTestFreeData(fresh);
    }
}

// ## records-1.1: the fields are the source's own cells, whatever the order of loads
TEST_F(RecordsTest, FieldsAreTheSourceRows) {
    capture([&] {
        npFileLoad(fixture("packages.csv").c_str(), data);
        npFileLoad(fixture("people.csv").c_str(), data);
    });
    const std::string all = records(data);
    EXPECT_NE(all.find("packages.csv | c++ | package: c++;version: 12.2;installed_kb: 48;section: devel;\n"),
              std::string::npos) << all;
    EXPECT_NE(all.find("people.csv | Bo | id: 2;name: Bo;manager_id: 1;salary: 5200;dept: eng;\n"),
              std::string::npos) << all;
    const NPlegend* legend = npRecordsLegend(data, data->root_nodes[3]->table_id);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->label.column, "package");
    EXPECT_EQ(legend->size.column, "installed_kb");
    EXPECT_EQ(legend->size.low, 48.0);
    EXPECT_EQ(legend->size.high, 17440.0);
    EXPECT_FALSE(legend->size.log_scale);  // under three decades
    EXPECT_EQ(legend->colour.column, "section");
}

// ## records-2: undo and redo of a load, a new scene and an opened file take the
// records with the nodes
TEST_F(RecordsTest, UndoAndRedoCarryTheRecords) {
    add(fixture("people.csv"));
    const std::string people = towers(data);
    ASSERT_EQ(people, "Ada Ha Gu");
    add(fixture("packages.csv"));
    const std::string both = towers(data);
    ASSERT_EQ(both, "Ada Ha Gu coreutils libc6 bash tar grep sed zlib1g c++");
    const std::string both_records = records(data);

    capture([&] { npUndo(data); });
    EXPECT_EQ(towers(data), people);
    EXPECT_EQ(npRecordsTables(data).size(), 1u);
    capture([&] { npRedo(data); });
    EXPECT_EQ(records(data), both_records);

    capture([&] { npSceneNew(data); });
    EXPECT_EQ(towers(data), "");
    EXPECT_FALSE(npRecordsAny(data));
    capture([&] { npUndo(data); });
    EXPECT_EQ(records(data), both_records);

    npTestDialogAnswer() = fixture("packages.csv");
    capture([&] { npSceneOpen(data); });
    EXPECT_EQ(towers(data), "coreutils libc6 bash tar grep sed zlib1g c++");
    EXPECT_EQ(npRecordsTables(data).size(), 1u);
    capture([&] { npUndo(data); });
    EXPECT_EQ(records(data), both_records);
}

// ## records-3: a saved scene loaded into a scene that already holds its table
// ids: the loaded nodes get new ones and each copy shows its own records
TEST_F(RecordsTest, TakenTableIdsAreRemapped) {
    const std::string people = dir.file("people.scene.csv");
    capture([&] { npFileLoad(fixture("people.csv").c_str(), data); });
    ASSERT_TRUE(save(data, people));
    capture([&] { npSceneNew(data); });
    capture([&] { npFileLoad(fixture("packages.csv").c_str(), data); });
    ASSERT_EQ(data->root_nodes[3]->table_id, 1);  // the same id the saved people had
    add(people);
    EXPECT_EQ(towers(data), "coreutils libc6 bash tar grep sed zlib1g c++ Ada Ha Gu");
    EXPECT_NE(data->root_nodes[data->root_count - 1]->table_id, 1);
    const std::string loaded = records(data);
    EXPECT_NE(loaded.find("people.csv | Io | id: 9;"), std::string::npos) << loaded;
    EXPECT_EQ(loaded.find("packages.csv | Io"), std::string::npos) << loaded;
    capture([&] { npUndo(data); });
    EXPECT_EQ(towers(data), "coreutils libc6 bash tar grep sed zlib1g c++");
}

// ## records-4: which record file a save writes, keeps or replaces
TEST_F(RecordsTest, SavesWriteReplaceOrLeaveTheRecordFile) {
    const std::string scene = dir.file("s.csv"), beside = dir.file("s.records.csv");
    // No records in the scene: the file beside stays as it is.
    ASSERT_TRUE(npTestWriteFile(beside, "record_id,label\n1,theirs\n"));
    ASSERT_TRUE(save(data, scene));
    EXPECT_EQ(npTestReadFile(beside), "record_id,label\n1,theirs\n");
    // Records: a stale file is replaced, its old version kept as a backup.
    capture([&] { npFileLoad(fixture("people.csv").c_str(), data); });
    ASSERT_TRUE(save(data, scene));
    EXPECT_EQ(npTestReadFile(beside).rfind(kNPrecordFileHeader, 0), 0u);
    EXPECT_EQ(npTestReadFile(beside + "~"), "record_id,label\n1,theirs\n");
    // A node file that cannot be saved leaves the record file alone.
    const std::string before = npTestReadFile(beside);
    ASSERT_EQ(mkdir(dir.file("d.csv").c_str(), 0700), 0);
    capture([&] { EXPECT_FALSE(save(data, dir.file("d.csv"))); });
    struct stat st;
    EXPECT_NE(lstat(dir.file("d.records.csv").c_str(), &st), 0);
    EXPECT_EQ(npTestReadFile(beside), before);
}

// ## records-5: a record file of the first version (no first line) still loads
// and gets a table of its own
TEST_F(RecordsTest, FirstVersionRecordFilesStillLoad) {
    std::string text = npTestHeader();
    text += npTestNodeLine({{1, "1"}, {2, "0"}, {94, "420"}});  // the world root, reused
    text += npTestNodeLine({{1, "10"}, {2, "5"}, {94, "420"}, {93, "1"}});
    text += npTestNodeLine({{1, "11"}, {2, "5"}, {94, "420"}, {93, "2"}});
    ASSERT_TRUE(npTestWriteFile(dir.file("old.csv"), text));
    ASSERT_TRUE(npTestWriteFile(dir.file("old.records.csv"), "record_id,label,name\n1,one,uno\n2,two,dos\n"));
    capture([&] { npFileLoad(fixture("people.csv").c_str(), data); });
    std::string said = capture([&] { npFileLoad(dir.file("old.csv").c_str(), data); });
    EXPECT_NE(said.find("Records: 2 from old.records.csv\n"), std::string::npos) << said;
    EXPECT_EQ(towers(data), "Ada Ha Gu one two");
    const NPnode* one = data->root_nodes[data->root_count - 2];
    EXPECT_NE(one->table_id, 0);
    EXPECT_NE(one->table_id, data->root_nodes[3]->table_id);
    EXPECT_STREQ(npRecordFields(data, one->table_id, one->record_id), "name: uno\n");
    // The fixed roots the load reused name no table.
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(data->root_nodes[i]->table_id, 0) << "root " << i;
}

}  // namespace
