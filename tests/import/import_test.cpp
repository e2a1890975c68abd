// SPDX-License-Identifier: MIT
// The importer: tables, JSON trees and folders into nodes, the limits, the
// mapping, the record file and the viewer's load of other inputs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <queue>
#include <string>

#include "core/node_store.h"
#include "import/cmdline.h"
#include "import/import.h"
#include "import/records.h"
#include "import/sources.h"
#include "import/table.h"
#include "import/tree.h"
#include "io/file.h"
#include "io/io_support.h"
#include "platform/thread.h"
#include "support/context.h"
#include "support/records.h"

namespace {

std::string fixture(const char* name) { return npTestReadFile(std::string(VEXA_TEST_DATA) + "/import/" + name); }

std::string shape(NPdata* data, const NPnode* n) { return npTestShape(data, n); }

// Every pin root of the scene, in root order, separated by spaces.
std::string scene(NPdata* data) {
    std::string s;
    for (int32_t i = 3; i < data->root_count; i++) s += (i > 3 ? " " : "") + shape(data, data->root_nodes[i]);
    return s;
}

class ImportTest : public NPimportTest {
protected:
    std::string notes() const {
        std::string s;
        for (const std::string& n : result.notes) s += n + "\n";
        return s;
    }
};

// ## import-1: the three ways a table gives its hierarchy, and JSON trees
TEST_F(ImportTest, HierarchyFromParentsPathsLevelsAndJson) {
    struct Case {
        const char* file;
        std::vector<std::string> levels;
        const char* expected;
    } cases[] = {
        // Largest first: Ada's team earns most; Ha and Io are a cycle broken at Ha.
        {"people.csv", {}, "Ada(Bo(Di,Ed),Cy(Fa)) Ha(Io) Gu"},
        {"paths.csv", {}, "src(main.cpp,lib(a.cpp)) docs(readme.txt,guide(intro.md)) top.txt"},
        {"levels.csv", {"region", "country", "city"},
         "Asia(Japan(Tokyo,Osaka),Somewhere) Europe(France(Paris,Lyon),Spain(Madrid))"},
        // One root holding everything: its children are the towers.
        {"tree.json", {}, "gamma alpha(a1,a2) beta(b1,b2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        npTestFreeData(data);
        data = npTestNewData();
        NPimportOptions o;
        o.input = c.file;
        o.levels = c.levels;
        ASSERT_TRUE(run(fixture(c.file), o)) << error;
        EXPECT_EQ(scene(data), c.expected);
    }
}

// ## import-2: cycles and missing parents are named with their rows and stand as roots
TEST_F(ImportTest, CyclesAndMissingParentsAreReported) {
    ASSERT_TRUE(run(fixture("people.csv")));
    EXPECT_EQ(result.summary, "Imported table input: 9 rows, id=id, parent=manager_id, label=name, "
                              "size=salary, colour=dept (3 values)");
    EXPECT_EQ(notes(),
              "Missing parents: row 7 names a parent that is not in the table; it stands as a root\n"
              "Cycle: rows 8 and 9 are each other's ancestors; row 8 now stands as a root\n");
    EXPECT_EQ(result.nodes, 9);
    EXPECT_EQ(result.roots, 3);
}

// ## import-3: delimiters, quoting, a byte-order mark and CRLF line ends
TEST(ImportTable, DelimitersQuotingBomAndLineEnds) {
    struct Case {
        const char* name;
        std::string text;
        char delimiter;
        std::vector<std::string> row0;
    } cases[] = {
        {"comma", "a,b,c\n1,2,3\n", ',', {"1", "2", "3"}},
        {"tab", "a\tb\tc\n1\t2 x\t3\n", '\t', {"1", "2 x", "3"}},
        {"semicolon", "a;b;c\n1,5;2;3\n", ';', {"1,5", "2", "3"}},
        {"quoting", "a,b,c\n\"x, y\",\"say \"\"hi\"\"\",\"two\nlines\"\n", ',', {"x, y", "say \"hi\"", "two\nlines"}},
        {"bom and crlf", "\xEF\xBB\xBF" "a,b,c\r\n1,2,3\r\n", ',', {"1", "2", "3"}},
        {"lone cr", "a,b,c\r1,2,3\r", ',', {"1", "2", "3"}},
        {"short row padded", "a,b,c\n1\n", ',', {"1", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NPtable t;
        NPtableReport report;
        std::string error;
        ASSERT_TRUE(npTableRead(c.text, 0, &t, &report, &error)) << error;
        EXPECT_EQ(report.delimiter, c.delimiter);
        ASSERT_EQ(t.columns, (std::vector<std::string>{"a", "b", "c"}));
        ASSERT_EQ(t.rows, 1);
        for (int32_t k = 0; k < 3; k++) EXPECT_EQ(t.cell(0, k), c.row0[(size_t)k]);
    }
    NPtable t;
    NPtableReport report;
    std::string error;
    EXPECT_FALSE(npTableRead(std::string("a,b\n1,\0,2\n", 10), 0, &t, &report, &error));
    EXPECT_EQ(error, "the file holds binary data, not a text table");
}

// ## import-4: more than 266 children are grouped by range, in the order of the data
TEST_F(ImportTest, LongChildListsAreGroupedByRange) {
    std::string text = "id,parent\na,\nb,\nb1,b\n";
    for (int i = 1; i <= 600; i++) text += "c" + std::to_string(i) + ",a\n";
    ASSERT_TRUE(run(text));
    const NPnode* a = data->root_nodes[3];
    ASSERT_EQ(a->child_count, 3);
    const char* expected[3] = {"rows 1-250", "rows 251-500", "rows 501-600"};
    const int32_t sizes[3] = {250, 250, 100};
    for (int k = 0; k < 3; k++) {
        EXPECT_STREQ(npNodeRecordLabel(data, a->children[k]), expected[k]);
        EXPECT_EQ(a->children[k]->child_count, sizes[k]);
    }
    EXPECT_STREQ(npNodeRecordLabel(data, a->children[1]->children[0]), "c251");
    EXPECT_EQ(result.nodes, 603 + 3);
    EXPECT_EQ(notes(), "Grouped the 600 children of \"a\" into 3 nodes \"rows 1-250\" to \"rows 501-600\"\n");
}

// The bounds of every group, one level and two: a list at the child limit
// stays whole; one past it is grouped in 250s; past 266 groups the groups are
// grouped again, each upper group naming the whole range of rows below it.
TEST(ImportGrouping, RangesAtOneLevelAndTwo) {
    static const struct {
        int32_t children;
        std::vector<std::string> top;          // the labels of the root's children, first and last
        std::vector<int32_t> top_sizes;        // their child counts
        std::vector<std::string> inner;        // below the last top group: first and last labels
        const char* note;
    } kCases[] = {
        {266, {"c1", "c266"}, {0, 0}, {}, nullptr},
        {267, {"rows 1-250", "rows 251-267"}, {250, 17}, {"c251", "c267"},
         "Grouped the 267 children of \"root\" into 2 nodes \"rows 1-250\" to \"rows 251-267\""},
        {500, {"rows 1-250", "rows 251-500"}, {250, 250}, {"c251", "c500"},
         "Grouped the 500 children of \"root\" into 2 nodes \"rows 1-250\" to \"rows 251-500\""},
        {66500, {"rows 1-250", "rows 66,251-66,500"}, {250, 250}, {"c66251", "c66500"},
         "Grouped the 66,500 children of \"root\" into 266 nodes \"rows 1-250\" to \"rows 66,251-66,500\""},
        {66501, {"rows 1-62,500", "rows 62,501-66,501"}, {250, 17}, {"rows 62,501-62,750", "rows 66,501-66,501"},
         "Grouped the 66,501 children of \"root\" into 269 nodes \"rows 1-62,500\" to \"rows 62,501-66,501\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.children);
        NPimportTree tree;
        tree.add(kNPitemSource, 0, "root");
        for (int32_t i = 1; i <= c.children; i++) tree.items[(size_t)tree.add(kNPitemSource, i, "c" + std::to_string(i))].parent = 0;
        // Beside it a list just at the limit, which stays as it is.
        const int32_t full = tree.add(kNPitemSource, -1, "full");
        for (int32_t i = 0; i < kNPnodeChildMax; i++) tree.items[(size_t)tree.add(kNPitemSource, -1, "f")].parent = full;
        npTreeLink(&tree);
        npTreeGroup(&tree, kNPnodeChildMax, kNPnodeRootMax);
        const std::vector<int32_t>& top = tree.items[0].children;
        ASSERT_LE(top.size(), size_t(kNPnodeChildMax));
        ASSERT_GE(top.size(), 2u);
        const NPimportItem& first = tree.items[(size_t)top.front()];
        const NPimportItem& last = tree.items[(size_t)top.back()];
        EXPECT_EQ(first.label, c.top[0]);
        EXPECT_EQ(last.label, c.top[1]);
        EXPECT_EQ(first.children.size(), size_t(c.top_sizes[0]));
        EXPECT_EQ(last.children.size(), size_t(c.top_sizes[1]));
        if (!c.inner.empty()) {
            EXPECT_EQ(tree.items[(size_t)last.children.front()].label, c.inner[0]);
            EXPECT_EQ(tree.items[(size_t)last.children.back()].label, c.inner[1]);
        }
        EXPECT_EQ(tree.notes, c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{});
        EXPECT_EQ(tree.items[(size_t)full].children.size(), size_t(kNPnodeChildMax));
        // Every row is there once, in the order of the data, below groups whose
        // parents are the groups above them.
        std::vector<int32_t> leaves;
        std::vector<int32_t> stack(top.rbegin(), top.rend());
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            const NPimportItem& item = tree.items[(size_t)i];
            for (int32_t k : item.children) EXPECT_EQ(tree.items[(size_t)k].parent, i);
            if (item.kind == kNPitemGroup) stack.insert(stack.end(), item.children.rbegin(), item.children.rend());
            else leaves.push_back(item.row);
        }
        ASSERT_EQ(leaves.size(), size_t(c.children));
        for (int32_t i = 0; i < c.children; i++)
            if (leaves[(size_t)i] != i + 1) {
                ADD_FAILURE() << "row " << i + 1 << " is at place " << leaves[(size_t)i];
                break;
            }
    }
}

// Roots past the room left are grouped the same way, as root nodes.
TEST(ImportGrouping, RootsPastTheRoom) {
    static const struct { int32_t roots; std::vector<std::string> labels; } kCases[] = {
        {300, {}},
        {301, {"rows 1-250", "rows 251-301"}},
        {600, {"rows 1-250", "rows 251-500", "rows 501-600"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.roots);
        NPimportTree tree;
        for (int32_t i = 1; i <= c.roots; i++) tree.add(kNPitemSource, i, "r" + std::to_string(i));
        npTreeLink(&tree);
        npTreeGroup(&tree, kNPnodeChildMax, 300);
        if (c.labels.empty()) {
            EXPECT_EQ(tree.roots.size(), size_t(c.roots));
            EXPECT_TRUE(tree.notes.empty());
            continue;
        }
        ASSERT_EQ(tree.roots.size(), c.labels.size());
        for (size_t k = 0; k < c.labels.size(); k++) {
            EXPECT_EQ(tree.items[(size_t)tree.roots[k]].label, c.labels[k]);
            EXPECT_EQ(tree.items[(size_t)tree.roots[k]].parent, -1);
            EXPECT_EQ(tree.items[(size_t)tree.items[(size_t)tree.roots[k]].children.front()].label,
                      "r" + std::to_string(250 * k + 1));
        }
        EXPECT_EQ(tree.notes, std::vector<std::string>{"Grouped the " + std::to_string(c.roots) + " roots into " +
                                                       std::to_string(c.labels.size()) + " root nodes \"rows 1-250\" to \"" +
                                                       c.labels.back() + "\""});
    }
}

// Sizes switch to a log scale only when they span more than three decades: a
// thousandfold range stays linear, the next step past it is logarithmic; the
// span is taken from the smallest positive value, so zeros do not force it,
// and over roots and children alike.
TEST_F(ImportTest, LogScaleAboveThreeDecades) {
    static const struct { const char* table; bool log; } kCases[] = {
        {"name,value\na,1\nb,1000\n", false},
        {"name,value\na,1\nb,1000.01\n", true},
        {"name,value\na,0.5\nb,500\n", false},
        {"name,value\na,0.5\nb,500.01\n", true},
        {"name,value\na,0\nb,2\nc,2000\n", false},
        {"name,value\na,0\nb,2\nc,2000.5\n", true},
        {"name,value\na,-5\nb,1\nc,900\n", false},
        {"name,value\na,3\nb,3\n", false},
        {"id,parent,value\na,,1000\nb,a,0.5\n", true},     // the smallest is a child's
        {"id,parent,value\na,,2\nb,a,2001\n", true},       // the largest is a child's
        {"id,parent,value\na,,2\nb,a,2000\n", false},
    };
    for (const auto& c : kCases) {
        npTestFreeData(data);
        data = npTestNewData();
        ASSERT_TRUE(run(c.table)) << c.table << ": " << error;
        EXPECT_NE(result.summary.find("size=value"), std::string::npos) << c.table << result.summary;
        EXPECT_EQ(result.summary.find("size=value (log scale)") != std::string::npos, c.log)
            << c.table << result.summary;
    }
}

// ## import-5: beyond the node budget the lightest subtrees are summarised, and no
// source item is lost from the count
TEST_F(ImportTest, NodesBeyondTheBudgetAreSummarised) {
    std::string text = "id,parent,size\nbig,,\nsmall,,\n";
    for (int i = 1; i <= 200; i++) text += "b" + std::to_string(i) + ",big," + std::to_string(1000 + i) + "\n";
    for (int i = 1; i <= 100; i++) text += "s" + std::to_string(i) + ",small,1\n";
    NPimportOptions o;
    o.node_budget = 50;
    ASSERT_TRUE(run(text, o));
    EXPECT_LE(result.nodes, 50);
    int64_t kept = 0, summarised = 0;
    for (int32_t id = 8; id < npNodeNextId(data); id++) {
        NPnode* n = data->node_by_id[id];
        if (!n) continue;
        std::string label = npNodeRecordLabel(data, n);
        size_t more = label.find(" more");
        if (more == std::string::npos) {
            kept++;
        } else {
            size_t open = label.find('(');
            std::string digits = label.substr(open == std::string::npos ? 0 : open + 1);
            summarised += std::stoll(digits);
            if (open != std::string::npos) kept++;  // "small (100 more)" is itself kept
        }
    }
    EXPECT_EQ(kept + summarised, 302);
    // The heaviest children stay: b200 is kept, and the small ones fold first.
    EXPECT_NE(scene(data).find("b200"), std::string::npos);
    EXPECT_NE(notes().find("to stay within 50 nodes"), std::string::npos) << notes();
}

// ## import-6: mapping: sizes (log past three decades), categorical colours and shapes
TEST_F(ImportTest, SizeColourAndShapeMapping) {
    NPimportOptions o;
    o.levels = {"region", "country", "city"};
    o.shape = "country";
    ASSERT_TRUE(run(fixture("levels.csv"), o));
    EXPECT_EQ(result.summary, "Imported table input: 6 rows, levels=region,country,city, size=people (log scale), "
                              "colour=region (2 values), shape=country (3 values)");
    // Tokyo (14 million) stands taller than Somewhere (10) among the leaves.
    const NPnode* asia = data->root_nodes[3];
    const NPnode* tokyo = asia->children[0]->children[0];
    const NPnode* somewhere = asia->children[1];
    ASSERT_EQ(scene(data), "Asia(Japan(Tokyo,Osaka),Somewhere) Europe(France(Paris,Lyon),Spain(Madrid))");
    EXPECT_GT(tokyo->scale.z, somewhere->scale.z);
    // Both regions have their own colour, and a country's shape follows its value.
    EXPECT_NE(data->root_nodes[3]->color_index, data->root_nodes[4]->color_index);
    EXPECT_EQ(tokyo->geometry, asia->children[0]->children[1]->geometry);

    npTestFreeData(data);
    data = npTestNewData();
    o = {};
    o.size_scale = kNPscaleAuto;
    ASSERT_TRUE(run("name,value\na,1\nb,2\nc,3\n", o));
    EXPECT_EQ(result.summary, "Imported table input: 3 rows, no hierarchy (one tower per row), label=name, "
                              "size=value, colour=tower");
}

// ## import-7: errors leave the scene as it was
TEST_F(ImportTest, BadInputLeavesTheSceneAlone) {
    struct Case {
        const char* text;
        NPimportOptions options;
        const char* error;
    } cases[] = {
        {"a,b\n", {}, "the table has a header but no rows"},
        {"{\"name\": \"x\", \"children\": [", {}, "not valid JSON at byte 28: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"a,b\n1,2\n", [] { NPimportOptions o; o.size = "c"; return o; }(), "no column \"c\" for the size (the columns are: a, b)"},
        {"a,b\nx,y\n", [] { NPimportOptions o; o.size = "a"; return o; }(), "the size column \"a\" holds no numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t before = data->node_count;
        EXPECT_FALSE(run(c.text, c.options));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(data->node_count, before);
    }
    // A very wide header over short rows: padding them would take gigabytes.
    std::string wide;
    for (int i = 0; i < 5000; i++) wide += (i ? ",c" : "c") + std::to_string(i);
    wide += "\n";
    for (int i = 0; i < 5000; i++) wide += "x\n";
    EXPECT_FALSE(run(wide));
    EXPECT_EQ(error, "the table has too many cells for its size (5000 columns, most rows far shorter)");
}

// ## import-8: deep JSON costs no stack, and the depth the scene draws is kept
TEST_F(ImportTest, DeepJsonIsFoldedAtTheDrawnDepth) {
    std::string text;
    const int depth = 5000;
    for (int i = 0; i < depth; i++) text += "{\"name\":\"n\",\"children\":[";
    text += "{\"name\":\"leaf\"}";
    for (int i = 0; i < depth; i++) text += "]}";
    ASSERT_TRUE(run(text)) << error;
    EXPECT_EQ(result.source_items, depth + 1);
    EXPECT_NE(notes().find("deeper than 1,000 levels"), std::string::npos) << notes();
}

// ## import-8b: a table's name that holds a FIFO or a device is refused at once,
// not read for good; an empty file gives its own message
TEST_F(ImportTest, TableNamesThatAreNoRegularFileAreRefused) {
    NPtestDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.csv").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.csv").c_str()), 0);
    ASSERT_TRUE(npTestWriteFile(dir.file("empty.csv"), ""));
    static const struct { const char* name; const char* error; } kCases[] = {
        {"fifo.csv", "not a regular file"},
        {"zero.csv", "not a regular file"},
        {"empty.csv", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        NPimportOptions o;
        o.input = dir.file(c.name);
        bool ok = true;
        error.clear();
        capture([&] { ok = npImportRun(data, o, nullptr, 0, &result, &error); });
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// ## import-9: a folder: one node per folder and file, links never followed
TEST_F(ImportTest, FolderWalkDoesNotFollowLinks) {
    NPtestDir dir;
    ASSERT_EQ(mkdir(dir.file("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("a/c").c_str(), 0755), 0);
    ASSERT_TRUE(npTestWriteFile(dir.file("a/b.txt"), "hello"));
    ASSERT_TRUE(npTestWriteFile(dir.file("a/c/d.bin"), std::string(5000, 'x')));
    ASSERT_TRUE(npTestWriteFile(dir.file("e.txt"), "e"));
    ASSERT_EQ(symlink("/usr", dir.file("out").c_str()), 0);
    NPimportOptions o;
    o.input = dir.path;
    o.folder = true;
    bool ok = false;
    capture([&] { ok = npImportRun(data, o, nullptr, 0, &result, &error); });
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(scene(data), "a(b.txt,c(d.bin)) e.txt out");
    EXPECT_EQ(result.source_items, 7);  // the folder itself and six entries
    const NPnode* a = data->root_nodes[3];
    std::string fields = npRecordFields(data, a->children[1]->children[0]->table_id, a->children[1]->children[0]->record_id);
    EXPECT_EQ(fields, "name: d.bin\npath: a/c/d.bin\nkind: file\nextension: bin\nbytes: 5000\n");
    EXPECT_STREQ(npRecordFields(data, data->root_nodes[5]->table_id, data->root_nodes[5]->record_id), "name: out\npath: out\nkind: link\n");
}

// ## import-10.2: an output name or record file name that is a symbolic link, a
// FIFO or a device is refused with its reason; what it points at is untouched
TEST_F(ImportTest, PlantedOutputNamesRefused) {
    NPtestDir dir;
    NPimportOptions o;
    o.for_file = true;
    ASSERT_TRUE(run(fixture("people.csv"), o));
    const std::string victim = dir.file("victim"), out = dir.file("scene.csv");
    ASSERT_TRUE(npTestWriteFile(victim, "keep me"));
    struct Case { const char* tn; std::string out, planted; char kind; const char* why; } kCases[] = {
        {"a link as the output", out, out, 'l', " is a symbolic link"},
        {"a link as the record file", out, dir.file("scene.records.csv"), 'l', " is a symbolic link"},
        {"a FIFO as the output", out, out, 'p', " is not a regular file"},
        {"a device as the output", "/dev/null", "/dev/null", '-', " is not a regular file"},
    };
    for (const Case& c : kCases) {
        const int planted = c.kind == 'l'   ? symlink(victim.c_str(), c.planted.c_str())
                            : c.kind == 'p' ? mkfifo(c.planted.c_str(), 0644)
                                            : 0;
        ASSERT_EQ(planted, 0) << c.tn;
        error.clear();
        EXPECT_FALSE(npImportWriteFiles(data, result, c.out, &error)) << c.tn;
        EXPECT_EQ(error.find(c.planted + c.why), 0u) << c.tn << ": " << error;
        EXPECT_EQ(npTestReadFile(victim), "keep me") << c.tn;
        struct stat st;
        ASSERT_EQ(lstat(c.planted.c_str(), &st), 0) << c.tn;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << c.tn << ": the planted name was replaced";
        if (c.kind != '-') unlink(c.planted.c_str());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("scene.csv")));
}

// ## import-10.1: a table too large for one part of the record file's text:
// every row's record once, in the order of the record ids, with its own cells
TEST_F(ImportTest, RecordFileOfManyRowsKeepsEveryRowWhole) {
    constexpr int kRows = 40000;
    std::string table = "id,parent,name\n";
    for (int i = 1; i <= kRows; i++)
        table += std::to_string(i) + "," + (i <= 200 ? std::string() : std::to_string(i / 7)) + ",n" +
                 std::to_string(i) + "\n";
    NPtestDir dir;
    NPimportOptions o;
    o.for_file = true;
    ASSERT_TRUE(run(table, o)) << error;
    ASSERT_EQ(result.nodes, kRows);
    ASSERT_TRUE(npImportWriteFiles(data, result, dir.file("scene.csv"), &error)) << error;
    const std::string text = npTestReadFile(dir.file("scene.records.csv"));
    std::vector<char> seen(kRows + 1, 0);
    const size_t header = text.find("\nrecord_id,");
    ASSERT_NE(header, std::string::npos);
    size_t at = text.find('\n', header + 1) + 1, line = 0;
    ASSERT_EQ(text.substr(header + 1, at - header - 1), "record_id,label,id,parent,name\n");
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> f;
        for (size_t from = at;;) {
            const size_t comma = text.find(',', from);
            if (comma == std::string::npos || comma > end) {
                f.push_back(text.substr(from, end - from));
                break;
            }
            f.push_back(text.substr(from, comma - from));
            from = comma + 1;
        }
        line++;
        ASSERT_EQ(f.size(), 5u) << "line " << line;
        EXPECT_EQ(f[0], std::to_string(line));
        const int id = atoi(f[2].c_str());
        ASSERT_TRUE(id >= 1 && id <= kRows) << f[2];
        EXPECT_EQ(f[4], "n" + f[2]) << "line " << line;
        EXPECT_EQ(seen[id]++, 0) << "row " << id << " twice";
        at = end + 1;
    }
    EXPECT_EQ(line, (size_t)kRows);
}

// ## import-12: names of the record file, counts and row lists in messages
TEST(ImportWords, RecordPathsCountsAndRowLists) {
    EXPECT_EQ(npRecordFilePath("dir/scene.csv"), "dir/scene.records.csv");
    EXPECT_EQ(npRecordFilePath("SCENE.CSV"), "SCENE.records.csv");
    EXPECT_EQ(npRecordFilePath("scene"), "scene.records.csv");
    EXPECT_EQ(npImportCount(12408), "12,408");
    EXPECT_EQ(npImportCount(999), "999");
    EXPECT_EQ(npImportCount(1000000), "1,000,000");
    EXPECT_EQ(npImportRowList({4}), "row 4");
    EXPECT_EQ(npImportRowList({4, 9, 12}), "rows 4, 9 and 12");
    EXPECT_EQ(npImportRowList({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "rows 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more");
}

}  // namespace

namespace {

// ## import-13: bad tables are reported, never swallowed: what the import says
// and what the cells hold afterwards
TEST_F(ImportTest, BadTablesAreReportedWithTheirRows) {
    std::string late_nul = "name,note\n";
    for (int i = 0; i < 3000; i++) late_nul += "n" + std::to_string(i) + ",some words to pass 64 KiB\n";
    late_nul += std::string("bad,a\0b", 7) + "\nafter,fine\n";
    std::string ragged = "a,b,c\n";
    for (int i = 1; i <= 13; i++) ragged += i % 2 ? "1,2\n" : "1,2,3\n";
    ragged += "1,2,3,4\n";
    static const struct {
        const char* name;
        std::string text;
        const char* error;   // "" when the import goes on
        const char* note;    // a note it must give
    } kCases[] = {
        {"unterminated quote", "name,v\nx,1\ny,\"2\nz,3\nw,4\n", "a quote opened in row 2 is never closed", ""},
        {"unterminated in the header", "\"name,v\nx,1\n", "a quote opened in the header is never closed", ""},
        {"late NUL", late_nul, "", "NUL bytes in row 3001, each replaced by U+FFFD in its cell"},
        {"ragged", ragged, "",
         "7 rows have fewer cells than the header (rows 1, 3, 5, 7, 9 and 2 more); the missing cells are empty"},
        {"ragged long", ragged, "", "1 row has more cells than the header (row 14); the extra cells are left out"},
        {"invalid UTF-8", "name,v\nk\xF6ln,1\nok,2\n\xFF\xFE,3\n", "",
         "3 bytes that are not UTF-8 replaced by U+FFFD (the first in row 1)"},
        {"decimal comma", "name;wert\nx;1,5\ny;2,25\nz;1.234,5\n", "", "Numbers read with a decimal comma (1.234,5)"},
        {"JSON \\u0000", "[{\"name\": \"c\"}, {\"name\": \"a\\u0000b\", \"v\": 1}]", "",
         "NUL characters (\\u0000) in 1 string (the first in item 2), each replaced by U+FFFD"},
        {"JSON not UTF-8", "[{\"name\": \"k\xF6ln\"}]", "", "1 byte that is not UTF-8 replaced by U+FFFD"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        npTestFreeData(data);
        data = npTestNewData();
        const int32_t roots = data->root_count;
        bool ok = run(c.text);
        if (*c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(data->root_count, roots);  // nothing built
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_NE(notes().find(c.note), std::string::npos) << notes();
    }
}

// ## import-13.1: what the mended cells hold: U+FFFD in that cell only, the rest
// as it was, numbers read with the comma the table uses
TEST(ImportTable, MendedCellsAndDecimalCommas) {
    NPtable t;
    NPtableReport report;
    std::string error;
    // The NUL lies beyond 64 KiB: one at the start makes a binary file, refused.
    const std::string text = "a,b\n" + std::string(70000, 'z') + ",1\n" + std::string("p\0q", 3) + ",r\xC3\n";
    ASSERT_TRUE(npTableRead(text, 0, &t, &report, &error)) << error;
    ASSERT_EQ(t.rows, 2);
    EXPECT_EQ(t.cell(1, 0), "p\xEF\xBF\xBDq");
    EXPECT_EQ(t.cell(1, 1), "r\xEF\xBF\xBD");
    EXPECT_EQ(t.cell(0, 1), "1");
    EXPECT_EQ(report.nul_rows, 1);
    EXPECT_EQ(report.invalid_utf8, 1);

    static const struct {
        const char* cell;
        bool comma;
        double value;   // NAN: not a number
    } kNumbers[] = {
        {"1,5", true, 1.5},       {"1.234,5", true, 1234.5}, {"-0,25", true, -0.25},
        {"12.34,5", true, NAN},   {"1,2,3", true, NAN},      {"1.5", true, 1.5},
        {"1,5", false, NAN},      {"1.5", false, 1.5},       {"0x1p3", false, NAN},
    };
    for (const auto& n : kNumbers) {
        SCOPED_TRACE(n.cell);
        double v = 0;
        bool ok = npCellNumber(n.cell, &v, n.comma);
        EXPECT_EQ(ok, !std::isnan(n.value));
        if (ok) {
            EXPECT_EQ(v, n.value);
        }
    }
    // Only a semicolon table is looked at for decimal commas.
    ASSERT_TRUE(npTableRead("a;b\nx;1,5\ny;2,5\n", 0, &t, &report, &error));
    EXPECT_TRUE(t.decimal_comma);
    ASSERT_TRUE(npTableRead("a;b\nx;1,5\ny;2,5\n", 0, &t, &report, &error, nullptr, nullptr, -1));
    EXPECT_FALSE(t.decimal_comma);
    ASSERT_TRUE(npTableRead("a,b\nx,\"1,5\"\n", 0, &t, &report, &error));
    EXPECT_FALSE(t.decimal_comma);
}

// ## import-14: a table with no name, label or title column gets the first
// mostly distinct text column as its label, and the summary says which
TEST_F(ImportTest, LabelColumnIsChosenAndNamed) {
    static const struct {
        std::string text;
        const char* label;   // in the summary, "" for none
    } kCases[] = {
        {"size,package,section\n10,bash,shells\n20,grep,utils\n30,sed,utils\n", "package"},
        // Mostly repeated values are categories, not names.
        {"size,section,city\n1,utils,Oslo\n2,utils,Lima\n3,utils,Rome\n4,libs,Kyiv\n", "city"},
        // Numbers only: no label.
        {"a,b\n1,2\n3,4\n", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        npTestFreeData(data);
        data = npTestNewData();
        ASSERT_TRUE(run(c.text)) << error;
        if (*c.label) {
            EXPECT_NE(result.summary.find(std::string(", label=") + c.label + ","), std::string::npos) << result.summary;
        } else {
            EXPECT_EQ(result.summary.find("label="), std::string::npos) << result.summary;
        }
    }
    npTestFreeData(data);
    data = npTestNewData();
    ASSERT_TRUE(run(kCases[0].text));
    EXPECT_STREQ(npNodeRecordLabel(data, data->root_nodes[3]), "sed");  // the largest first
}

// ## import-15: an import beyond its memory budget stops with a clear message and
// leaves the scene as it was
TEST_F(ImportTest, MemoryBudgetStopsTheImport) {
    std::string text = "name,v\n";
    for (int i = 0; i < 20000; i++) text += "n" + std::to_string(i) + "," + std::to_string(i) + "\n";
    NPimportOptions o;
    o.memory_budget = 1 << 20;
    const int32_t roots = data->root_count;
    EXPECT_FALSE(run(text, o));
    EXPECT_NE(error.find("MiB it may take (the import_memory_mb setting)"), std::string::npos) << error;
    EXPECT_EQ(data->root_count, roots);
    o.memory_budget = 256u << 20;
    EXPECT_TRUE(run(text, o)) << error;
}

// ## import-16: standard input, and an output that is the input by another name
TEST_F(ImportTest, StandardInputAndInputAsOutput) {
    NPtestDir dir;
    const std::string input = dir.file("in.csv");
    ASSERT_TRUE(npTestWriteFile(input, "name,v\nx,1\ny,2\n"));
    // "-" reads standard input.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    FILE* f = fopen(input.c_str(), "r");
    ASSERT_NE(f, nullptr);
    dup2(fileno(f), 0);
    fclose(f);
    NPimportOptions o;
    o.input = "-";
    bool ok = false;
    capture([&] { ok = npImportRun(data, o, nullptr, 0, &result, &error); });
    dup2(saved, 0);
    close(saved);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(result.summary.rfind("Imported table standard input: 2 rows", 0), 0u) << result.summary;

    // The same file under other names is refused as the output.
    ASSERT_EQ(link(input.c_str(), dir.file("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink("in.csv", dir.file("soft.csv").c_str()), 0);
    ASSERT_TRUE(npTestWriteFile(dir.file("out.records.csv"), "x"));
    static const struct {
        std::string input, output;
        bool refused;
    } kCases[] = {
        {input, dir.path + "/./in.csv", true},
        {input, dir.file("hard.csv"), true},
        {input, dir.file("soft.csv"), true},
        {dir.file("out.records.csv"), dir.file("out.csv"), true},
        {input, dir.file("new.csv"), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.output);
        NPimportCmdLine line;
        line.inputs = {c.input.c_str()};
        line.output = c.output;
        FILE* sink = fopen("/dev/null", "w");
        EXPECT_EQ(npImportCmdLineCheck(&line, sink), c.refused ? kNPargsUsageStatus : -1);
        fclose(sink);
    }
}

// ## import-17: record files that are not regular files are refused at once; a
// damaged one is named
TEST(RecordFile, HostileRecordFilesAreRefusedQuickly) {
    NPtestDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo.records.csv").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.file("zero.records.csv").c_str()), 0);
    ASSERT_TRUE(npTestWriteFile(dir.file("later.records.csv"), "vexa records,3\n"));
    ASSERT_TRUE(npTestWriteFile(dir.file("other.records.csv"), "name,value\nx,1\n"));
    static const struct {
        const char* name;
        const char* error;
    } kCases[] = {
        {"fifo.records.csv", "FIFO"},
        {"zero.records.csv", "device"},
        {"later.records.csv", "a later version"},
        {"other.records.csv", "its first line is neither"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<NPrecordFileTable> tables;
        std::string error;
        EXPECT_FALSE(npRecordFileRead(dir.file(c.name).c_str(), &tables, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace

// A large table is read and built in parts on the worker threads: the node file,
// the record file, the summary and every note are those of one thread, also when
// quoted cells run over line ends (so that a part's cut falls inside a row),
// rows end in CR, CRLF or LF, and rows are short, long, blank, or mended.
TEST_F(ImportTest, PartsGiveTheFilesOfOneThread) {
    if (npThreadParallelWidth() < 2) GTEST_SKIP() << "one core: no parts to compare";
    std::string text = "region,country,city,name,value,kind\r\n";
    static const char* const kRegions[] = {"north", "south", "east", "\"west, far\""};
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int32_t r = 1; text.size() < (3u << 20); r++) {
        std::string row = std::string(kRegions[next(4)]) + ",c" + std::to_string(next(9)) + ",t" +
                          std::to_string(next(40)) + ",";
        // The later half quotes names over line ends, with doubled quotes and commas.
        if (text.size() > (3u << 19) && next(3) != 0)
            row += "\"name " + std::to_string(r) + "\nsays \"\"hi\"\",\r\nthen\"";
        else
            row += "n" + std::to_string(r);
        row += "," + std::to_string(next(100000)) + "." + std::to_string(next(100)) + ",k" + std::to_string(next(5));
        if (r % 997 == 0) row = "east,c1";                   // short
        if (r % 1511 == 0) row += ",extra,cells";            // long
        if (r % 2003 == 0) row = "   ";                      // blank
        if (r % 3001 == 0) row += std::string("\xFF\0x", 3);  // mended: not UTF-8, and a NUL
        text += row + kEnds[next(3)];
    }
    NPimportOptions o;
    o.for_file = true;
    o.levels = {"region", "country", "city"};
    o.label = "name";
    o.size = "value";
    o.colour = "kind";
    NPtestDir dir;
    std::string files[2], words[2];
    for (int32_t threads : {0, 1}) {
        SCOPED_TRACE(threads);
        npTestFreeData(data);
        data = npTestNewData();
        o.threads = threads;
        ASSERT_TRUE(run(text, o)) << error;
        std::string out = dir.file("scene" + std::to_string(threads) + ".csv");
        ASSERT_TRUE(npImportWriteFiles(data, result, out, &error)) << error;
        files[threads] = npTestReadFile(out) + npTestReadFile(npRecordFilePath(out));
        words[threads] = result.summary + "\n" + notes();
    }
    EXPECT_EQ(words[0], words[1]);
    EXPECT_TRUE(files[0] == files[1]) << "the parts' files differ from one thread's";
    // The mended, short, long and blank rows were met (and named alike above).
    EXPECT_NE(words[0].find("rows have fewer cells than the header (rows 997, 1994, "), std::string::npos) << words[0];
    EXPECT_NE(words[0].find("NUL bytes in rows "), std::string::npos) << words[0];

    // A quote left open late in the table names the same row either way.
    const std::string open = text + "north,c1,t1,\"never closed,1,k1\nsouth,c2,t2,n,2,k2\n";
    std::string errors[2];
    for (int32_t threads : {0, 1}) {
        o.threads = threads;
        EXPECT_FALSE(run(open, o));
        errors[threads] = error;
    }
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(errors[0].rfind("a quote opened in row ", 0), 0u) << errors[0];
}

namespace {
// The fit as the plain walk defines it, for trees made by hand: weights summed
// in the reverse of the breadth-first order, then the heaviest child of any
// kept node taken from one queue of every child met, until the budget.
std::vector<double> plainWeights(const NPimportTree& tree) {
    std::vector<double> weight(tree.items.size(), 0.0);
    std::vector<int32_t> order = npTreeOrder(tree);
    for (int32_t i : order) {
        const NPimportItem& item = tree.items[(size_t)i];
        weight[(size_t)i] = tree.by_size ? (std::isfinite(item.size) && item.size > 0 ? item.size : 0.0)
                                         : (item.kind == kNPitemSource ? 1.0 : 0.0);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (tree.items[(size_t)*it].parent >= 0) weight[(size_t)tree.items[(size_t)*it].parent] += weight[(size_t)*it];
    return weight;
}

std::vector<int32_t> plainKept(const NPimportTree& tree, int64_t budget) {
    const std::vector<NPimportItem>& items = tree.items;
    std::vector<int32_t> roots = tree.roots, kept_children(items.size(), 0), kept;
    std::stable_sort(roots.begin(), roots.end(),
                     [&](int32_t a, int32_t b) { return items[(size_t)a].weight > items[(size_t)b].weight; });
    const size_t keep_roots = (int64_t)roots.size() > budget ? (size_t)(budget - 1) : roots.size();
    int64_t used = (int64_t)keep_roots + (keep_roots < roots.size() ? 1 : 0), more = 0;
    std::priority_queue<std::pair<double, int32_t>> frontier;
    auto offer = [&](int32_t i) {
        kept.push_back(i);
        for (int32_t c : items[(size_t)i].children) frontier.push({items[(size_t)c].weight, c});
    };
    for (size_t i = 0; i < keep_roots; i++) offer(roots[i]);
    while (!frontier.empty()) {
        const int32_t c = frontier.top().second, p = items[(size_t)c].parent;
        const int32_t k = kept_children[(size_t)p], n = (int32_t)items[(size_t)p].children.size();
        const int64_t delta = (k + 1 < n ? 1 : 0) - (k > 0 && k < n ? 1 : 0);
        if (used + more + 1 + delta > budget) break;
        frontier.pop();
        used++, more += delta, kept_children[(size_t)p]++;
        offer(c);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}
}  // namespace

// Linking, weighing and summarising in parts on the worker threads give what
// the plain walk gives, to the bit: trees whose parents come before or after
// their children, sizes whose sums depend on their order (0.1s beside 1e17s),
// ties of weight (zero and missing sizes, lone children), one tower or many,
// and budgets from one node to all but one.
TEST(ImportFit, PartsGiveThePlainWalksWeightsAndChoice) {
    static const double kSizes[] = {0.1, 1e17, 3.0, 0.0, NAN, 1.0, 2.5e-3, 7e16};
    static const struct Case {
        int32_t items, roots;
        bool by_size, parents_after;
    } kCases[] = {
        {60, 3, true, false},
        {3000, 1, false, true},
        {120000, 40, true, true},
        {120000, 2000, false, false},
        {90000, 1, true, false},
    };
    for (const Case& c : kCases) {
        uint32_t seed = 2027u + (uint32_t)c.items + (uint32_t)c.roots;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % n;
        };
        // Item k's parent is an earlier one in the making; with parents_after
        // the places are shuffled, so that a parent often has the higher index.
        std::vector<int32_t> place((size_t)c.items);
        for (int32_t k = 0; k < c.items; k++) place[(size_t)k] = k;
        if (c.parents_after)
            for (int32_t k = c.items - 1; k > 0; k--) std::swap(place[(size_t)k], place[next((uint32_t)k + 1)]);
        NPimportTree base;
        base.items.resize((size_t)c.items);
        base.by_size = c.by_size;
        for (int32_t k = 0; k < c.items; k++) {
            NPimportItem& item = base.items[(size_t)place[(size_t)k]];
            item.row = k;
            item.label = "r" + std::to_string(k);
            item.kind = next(7) == 0 ? kNPitemMade : kNPitemSource;
            item.size = kSizes[next(8)];
            // Early items take many children; a fifth of the rest are lone chains.
            item.parent = k < c.roots ? -1 : place[(size_t)(next(5) == 0 ? k - 1 : next((uint32_t)k))];
        }
        for (int32_t threads : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.items << " items, " << c.roots << " roots, threads " << threads);
            NPimportTree tree = base;
            npTreeLink(&tree, threads);
            for (size_t i = 0; i < tree.items.size(); i++)
                ASSERT_TRUE(std::is_sorted(tree.items[i].children.begin(), tree.items[i].children.end())) << i;
            npTreeWeigh(&tree, threads);
            const std::vector<double> weights = plainWeights(tree);
            for (size_t i = 0; i < weights.size(); i++)
                ASSERT_EQ(std::memcmp(&weights[i], &tree.items[i].weight, sizeof(double)), 0)
                    << "item " << i << ": " << tree.items[i].weight << " against " << weights[i];
            EXPECT_EQ(npTreeNodeCount(tree, threads), (int64_t)npTreeOrder(tree).size());
            for (int64_t budget : {(int64_t)1, (int64_t)2, (int64_t)c.roots + 5, (int64_t)c.items / 3, (int64_t)c.items - 1}) {
                SCOPED_TRACE(budget);
                NPimportTree fitted = tree;
                npTreeSummarise(&fitted, budget, threads);
                EXPECT_LE(npTreeNodeCount(fitted), budget);
                // The source items the fitted tree still holds are those the walk keeps.
                std::vector<int32_t> held;
                for (int32_t i : npTreeOrder(fitted))
                    if (fitted.items[(size_t)i].kind != kNPitemMore) held.push_back(i);
                std::sort(held.begin(), held.end());
                ASSERT_EQ(held, plainKept(tree, budget));
            }
        }
    }
}
