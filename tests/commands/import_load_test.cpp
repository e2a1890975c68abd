// SPDX-License-Identifier: MIT
// The viewer's loads of what the importer reads: a table or a folder named to
// the loader is imported, a node file stays a node file, and the records beside
// vexa-import's node file come back with it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <string>

#include "commands/file.h"
#include "core/node_store.h"
#include "import/import.h"
#include "import/records.h"
#include "io/file.h"
#include "io/io_support.h"
#include "support/context.h"
#include "support/records.h"

namespace {

std::string fixture(const char* name) { return npTestReadFile(std::string(VEXA_TEST_DATA) + "/import/" + name); }

std::string shape(NPdata* data, const NPnode* n) { return npTestShape(data, n); }

using ImportTest = NPimportTest;

// ## import-10: the record file round trip: vexa-import's files load back in the
// viewer with every line a node and every record's fields
TEST_F(ImportTest, RecordFileRoundTrip) {
    NPtestDir dir;
    NPimportOptions o;
    o.for_file = true;
    ASSERT_TRUE(run(fixture("people.csv"), o));
    std::string out = dir.file("scene.csv");
    ASSERT_TRUE(npImportWriteFiles(data, result, out, &error)) << error;
    const std::string records = npTestReadFile(dir.file("scene.records.csv"));
    EXPECT_EQ(records.substr(0, 29), "vexa records,2\ntable,1,input\n");
    EXPECT_NE(records.find("\nrecord_id,label,id,name,manager_id,salary,dept\n1,Ada,1,Ada,,"), std::string::npos)
        << records;

    NPdata* viewer = npTestNewData();
    std::string console = capture([&] { npFileLoad(out.c_str(), viewer); });
    EXPECT_NE(console.find("\nNode Count: 16\n"), std::string::npos) << console;  // 9 and the 7 fixed
    EXPECT_NE(console.find("Records: 9 from scene.records.csv\n"), std::string::npos) << console;
    EXPECT_EQ(viewer->node_count, 7 + 9);
    const NPnode* ada = viewer->root_nodes[3];
    EXPECT_STREQ(npRecordFields(viewer, ada->table_id, ada->record_id), "id: 1\nname: Ada\nsalary: 9000\ndept: board\n");
    EXPECT_EQ(shape(viewer, ada), "Ada(Bo(Di,Ed),Cy(Fa))");
    npTestFreeData(viewer);
}

// ## import-11: the viewer imports a file that is not a node file, and says what it chose
TEST_F(ImportTest, ViewerImportsOtherFiles) {
    NPtestDir dir;
    std::string path = dir.file("people.csv");
    ASSERT_TRUE(npTestWriteFile(path, fixture("people.csv")));
    std::string console = capture([&] { npFileLoad(path.c_str(), data); });
    EXPECT_NE(console.find("Bytes Read: 178\n"
                           "Imported table people.csv: 9 rows, id=id, parent=manager_id, label=name, "
                           "size=salary, colour=dept (3 values)\n"
                           "9 nodes in 3 towers\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("Node Count"), std::string::npos);
    EXPECT_EQ(data->node_count, 7 + 9);

    // A folder named to the loader is walked.
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_TRUE(npTestWriteFile(dir.file("sub/x.txt"), "x"));
    console = capture([&] { npFileLoad(dir.file("sub").c_str(), data); });
    EXPECT_NE(console.find("Imported folder sub: 2 entries, size=bytes, colour=extension (1 value), shape=kind\n"),
              std::string::npos) << console;
    EXPECT_EQ(data->node_count, 7 + 9 + 1);  // the folder itself holds the one tower

    // A node file is still a node file, and so is an empty one, whatever its
    // header says, as long as that line can be a node file's header; a table
    // that merely has an id column is not one.
    std::string header = npTestHeader();
    std::string upper = header;
    for (char& c : upper) c = (char)toupper((unsigned char)c);
    std::string renamed;
    for (int i = 1; i <= 94; i++) renamed += (i > 1 ? ",c" : "c") + std::to_string(i);
    const std::string root = npTestNodeLine({{1, "40"}, {2, "5"}});
    const std::string child = npTestNodeLine({{1, "41"}, {2, "5"}, {5, "40"}, {6, "1"}});
    const std::string cut = root.substr(0, root.find(",0,0,0,"));
    // JSON written on one line: more commas on its first line than a node line has.
    std::string json_items;
    for (int i = 0; i < 60; i++) json_items += std::string(i ? "," : "") + "{\"name\": \"n" + std::to_string(i) + "\", \"value\": 1}";
    const std::string json_line = "[" + json_items + "]";
    const std::string json_object = "{\"name\": \"top\", \"children\": [" + json_items + "]}";
    const struct { const char* what; std::string text; bool node; } kHeaders[] = {
        {"empty", "", true},
        {"older layout", "\nheader\n", true},
        {"header alone", header, true},
        {"own header above a node line", "my own header\n" + root, true},
        {"upper case, empty first line", upper + "\n" + root + child, true},
        {"94 other names, short first line", renamed + "\n" + cut + "\n" + root + child, true},
        {"ID,TYPE cut short, empty first line", "ID,TYPE\n\n" + root + child, true},
        {"id column, a node line further on", "Id,Kind,What\n\n" + cut + "\n" + root, true},
        {"table", "name,value\na,1\n", false},
        {"JSON tree on one line", json_line, false},
        {"JSON object on one line, after a byte-order mark", "\xEF\xBB\xBF " + json_object, false},
        {"table with an id column", fixture("people.csv"), false},
    };
    for (const auto& c : kHeaders)
        EXPECT_EQ(npIsNodeText(c.text.data(), c.text.size()), c.node) << c.what;

    // Loaded by the viewer, such a file keeps its hierarchy.
    std::string edited = dir.file("EDITED.CSV");
    ASSERT_TRUE(npTestWriteFile(edited, upper + "\n" + root + child));
    int32_t roots = data->root_count;
    console = capture([&] { npFileLoad(edited.c_str(), data); });
    EXPECT_EQ(console.find("Imported"), std::string::npos) << console;
    ASSERT_EQ(data->root_count, roots + 1) << console;
    EXPECT_EQ(data->root_nodes[roots]->child_count, 1) << console;

    // A JSON tree on one line is imported, not read as node lines.
    std::string tree = dir.file("tree.json");
    ASSERT_TRUE(npTestWriteFile(tree, json_line));
    console = capture([&] { npFileLoad(tree.c_str(), data); });
    EXPECT_NE(console.find("Imported JSON tree.json: 60 items"), std::string::npos) << console;
    EXPECT_EQ(console.find("Node Count"), std::string::npos) << console;
}


}  // namespace
