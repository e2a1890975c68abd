// SPDX-License-Identifier: MIT
// Node file lines: the header, the writer, the reader's column rules and the
// version-1 conversion.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/command.h"
#include "core/node_store.h"
#include "io/csv.h"
#include "io/field_map.h"
#include "io/io_support.h"
#include "support/context.h"

namespace {

class CsvTest : public ContextTest {
protected:
    std::string writeScene() {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        int n = npCSVWriteScene(data, buffer);
        std::string text = n > 0 ? std::string(buffer, (size_t)n) : std::string();
        free(buffer);
        return text;
    }
    NPnode* lastRoot() { return data->root_nodes[data->root_count - 1]; }
};

// Every stored field set to a value of its own.
void setDistinct(NPnode* n, int base) {
    float f = (float)base + 0.25f;
    auto next = [&] { f += 1.125f; return f; };
    n->selected = 1;
    n->channel = {base + 1, base + 2, base + 3};
    n->channel_index = {base + 4, base + 5, base + 6};
    n->average = {base + 7, base + 8, base + 9};
    n->interval = {base + 10, base + 11, base + 12};
    n->rotate_vec = {next(), next(), next(), next()};
    for (NPfloatXYZ* v : {&n->scale, &n->translate, &n->origin, &n->rotate_rate, &n->rotate,
                          &n->scale_rate, &n->translate_rate, &n->translate_vec, &n->limit_hi,
                          &n->limit_lo, &n->proximity})
        *v = {next(), -next(), next()};
    n->shader = base + 13;
    n->geometry = base + 14;
    n->line_width = next();
    n->point_size = next();
    n->ratio = next();
    n->color_index = base + 15;
    n->color = {(uint8_t)(base + 16), (uint8_t)(base + 17), (uint8_t)(base + 18), (uint8_t)(base + 19)};
    n->color_fade = (uint8_t)(base + 20);
    n->texture_id = base + 21;
    n->hide = (uint8_t)(base + 22);
    n->freeze = (uint8_t)(base + 23);
    n->topo = base + 24;
    n->facet = base + 25;
    n->auto_zoom = {base + 26, base + 27, base + 28};
    n->trigger_hi = {(uint8_t)(base + 29), (uint8_t)(base + 30), (uint8_t)(base + 31)};
    n->trigger_lo = {(uint8_t)(base + 32), (uint8_t)(base + 33), (uint8_t)(base + 34)};
    n->proximity_mode = {(uint8_t)(base + 35), (uint8_t)(base + 36), (uint8_t)(base + 37)};
    n->segments = {base + 38, -(base + 39), base + 40};
    n->value = -(base + 41);
    n->format_id = base + 42;
    n->table_id = base + 43;
    n->record_id = base + 44;
}

// Every stored field of a and b, the current child excepted.
void expectSameFields(const NPnode* a, const NPnode* b) {
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->branch_level, b->branch_level);
    EXPECT_EQ(a->selected, b->selected);
    // Everything from the channels to the proximity modes lies in one stretch
    // of the record; the floats were chosen to print exactly in six decimals.
    size_t from = offsetof(NPnode, channel), to = offsetof(NPnode, segments);
    EXPECT_EQ(memcmp((const char*)a + from, (const char*)b + from, to - from), 0);
    EXPECT_EQ(a->segments.x, b->segments.x);
    EXPECT_EQ(a->segments.y, b->segments.y);
    EXPECT_EQ(a->segments.z, b->segments.z);
    EXPECT_EQ(a->value, b->value);
    EXPECT_EQ(a->format_id, b->format_id);
    EXPECT_EQ(a->table_id, b->table_id);
    EXPECT_EQ(a->record_id, b->record_id);
    EXPECT_EQ(b->size, 420);
}

// ## csv-1: the header is generated from the node map, exactly
TEST_F(CsvTest, Header) {
    char text[2048];
    int n = npCSVWriteHeader(data, text);
    EXPECT_EQ(std::string(text, (size_t)n), npTestHeader());       // csv-1.1
    EXPECT_EQ(std::count(text, text + n, ','), 93);                  // csv-1.2
    EXPECT_EQ(npCSVWriteHeader(data, nullptr), 0);                    // csv-1.3
    EXPECT_EQ(data->field_maps[1], kNPtypeMap);                       // csv-1.4
    int rows = 0;
    for (const NPmapRow* r = kNPnodeMap; r->name; r++) rows++;
    EXPECT_EQ(rows, 48);
}

// ## csv-2: a scene written and read back keeps every stored field
TEST_F(CsvTest, RoundTripEveryField) {
    capture([&] { npCommand(kNPcmdNew, data); });                         // pin root 8 with child 9
    NPnode* root = lastRoot();
    NPnode* child = root->children[0];
    NPnode* grandchild = npNodeNew(child, data, kNPnodePin);
    NPnode* camera = data->root_nodes[1]->children[2];
    setDistinct(root, 100);
    setDistinct(child, 200);
    setDistinct(grandchild, 300);
    setDistinct(camera, 400);
    // Odd floats: zero signs, six-decimal rounding.
    grandchild->translate = {-0.0f, 1e-7f, -123456.5f};
    std::string first = writeScene();

    NPdata* other = npTestNewData();
    std::string out = npTestLoadText(other, first);
    EXPECT_NE(out.find("\nNode Count: 10\n"), std::string::npos);
    NPnode* root2 = other->root_nodes[other->root_count - 1];
    ASSERT_EQ(root2->child_count, 1);
    NPnode* child2 = root2->children[0];
    ASSERT_EQ(child2->child_count, 1);
    expectSameFields(root, root2);
    expectSameFields(child, child2);
    expectSameFields(camera, other->root_nodes[1]->children[2]);
    NPnode* grand2 = child2->children[0];
    EXPECT_EQ(grand2->translate.x, 0.0f);
    EXPECT_TRUE(std::signbit(grand2->translate.x));
    EXPECT_EQ(grand2->translate.y, 0.0f);                             // six decimals
    EXPECT_EQ(grand2->translate.z, -123456.5f);
    // A second save gives the same text but for the ids the nodes got in memory.
    char* buffer = (char*)malloc(kNPtextBufferSize);
    int n = npCSVWriteScene(other, buffer);
    std::string second(buffer, (size_t)n);
    free(buffer);
    EXPECT_EQ(first.size(), second.size());
    npTestFreeData(other);
}

// ## csv-3: one node's line, as the writer prints it
TEST_F(CsvTest, WriteNodeLine) {
    NPnode* grid = data->root_nodes[2];
    char buffer[kNPcsvLineMax * 2];
    data->write_cursor = buffer;
    data->io.write_end = buffer + sizeof buffer;
    int n = npCSVWriteNode(grid, data);
    // The grid's own defaults, written as %d / %f.
    std::vector<std::pair<int, std::string>> cols = {
        {1, "7"}, {2, "6"}, {3, "7"}, {7, "7"}, {52, "1.000000"}, {54, "0.100000"}, {55, "3"},
        {58, "255"}, {59, "150"}, {61, "1"}, {87, "12"}, {88, "12"}};
    for (int c = 22; c <= 49; c++) cols.push_back({c, "0.000000"});
    cols.push_back({24, "1.000000"});
    for (int c : {26, 27, 28}) cols.push_back({c, "1.000000"});
    for (int c : {53, 75, 76, 77, 78, 79, 80, 81, 82, 83}) cols.push_back({c, "0.000000"});
    EXPECT_EQ(std::string(buffer, (size_t)n), npTestNodeLine(cols));
    EXPECT_EQ(data->write_cursor, buffer + n);
    // Less room than the longest line: nothing is written.
    data->io.write_end = data->write_cursor + kNPcsvLineMax - 1;
    EXPECT_EQ(npCSVWriteNode(grid, data), -1);
    EXPECT_EQ(data->write_cursor, buffer + n);
}

// ## csv-4: a scene that does not fit its buffer is refused, never overrun
TEST_F(CsvTest, SceneTooLargeForBuffer) {
    for (int i = 0; i < 20; i++) capture([&] { npCommand(kNPcmdNew, data); });
    std::string whole = writeScene();
    std::vector<char> buffer(whole.size() + 64, '#');
    size_t capacity = whole.size() / 2;
    EXPECT_EQ(npCSVWriteSceneSized(data, buffer.data(), capacity), -1);
    for (size_t i = capacity; i < buffer.size(); i++) ASSERT_EQ(buffer[i], '#') << i;
    // Exactly the room it needs plus the writer's margin: it fits.
    // With the writer's margin of one longest line it fits, byte for byte.
    std::vector<char> roomy(whole.size() + kNPcsvLineMax);
    ASSERT_EQ(npCSVWriteSceneSized(data, roomy.data(), roomy.size()), (int)whole.size());
    EXPECT_EQ(std::string(roomy.data(), whole.size()), whole);
}

// ## csv-4.1: a scene large enough to be written in parts on the worker threads
// gives the line-by-line writer's text byte for byte, and fits or is refused
// at the same size, never writing past its buffer
TEST_F(CsvTest, LargeSceneInPartsAsLineByLine) {
    for (int r = 0; r < 240; r++) {
        NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
        ASSERT_NE(root, nullptr);
        setDistinct(root, r % 40);
        for (int c = 0; c < 70 + r % 30; c++) {
            NPnode* child = npNodeNew(root, data, kNPnodePin);
            ASSERT_NE(child, nullptr);
            setDistinct(child, (r + c) % 50);
            if (c % 17 == 0) setDistinct(npNodeNew(child, data, kNPnodePin), c % 30);  // a level deeper
        }
    }
    ASSERT_GE(data->node_count, 20000);
    std::vector<char> line_by_line((size_t)data->node_count * 1200 + kNPcsvLineMax);
    data->write_cursor = line_by_line.data();
    data->io.write_end = line_by_line.data() + line_by_line.size();
    data->write_cursor += npCSVWriteHeader(data, line_by_line.data());
    char* last_start = data->write_cursor;
    for (int32_t i = 0; i < data->root_count; i++) {
        last_start = data->write_cursor;
        ASSERT_GT(npCSVWriteNode(data->root_nodes[i], data), 0);
        if (data->root_nodes[i]->child_count == 0) continue;
        // The tree's last line starts where its text, less that line, ends.
        ASSERT_GE(npCSVWriteTree(data->root_nodes[i], data), 0);
        last_start = data->write_cursor - 1;
        while (last_start > line_by_line.data() && last_start[-1] != '\n') last_start--;
    }
    const std::string expected(line_by_line.data(), data->write_cursor);
    const size_t fits = (size_t)(last_start - line_by_line.data()) + kNPcsvLineMax;

    std::vector<char> buffer(expected.size() + kNPcsvLineMax + 64, '#');
    ASSERT_EQ(npCSVWriteSceneSized(data, buffer.data(), fits), (int)expected.size());
    EXPECT_TRUE(std::string(buffer.data(), expected.size()) == expected) << "the same text";
    std::fill(buffer.begin(), buffer.end(), '#');
    EXPECT_EQ(npCSVWriteSceneSized(data, buffer.data(), fits - 1), -1);
    for (size_t i = fits - 1; i < buffer.size(); i++) ASSERT_EQ(buffer[i], '#') << i;
}

// ## csv-5: nodes below the world root outside its child list are not written
TEST_F(CsvTest, UnlistedWorldChildNotWritten) {
    NPnode* hidden = npNodeNew(data->root_nodes[0], data, kNPnodePin);
    ASSERT_NE(hidden, nullptr);
    std::string text = writeScene();
    EXPECT_EQ(text.find("\n" + std::to_string(hidden->id) + ",5,"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 7);
}

// ## csv-6: stored columns follow the reader's rules
TEST_F(CsvTest, ColumnRules) {
    struct Case { const char* tn; int column; const char* text; };
    std::string text = npTestHeader() +
        npTestNodeLine({{1, "10"}, {2, "5"}, {56, "300"}, {57, "-1"}, {58, " +7"}, {84, "1.9"},
                        {85, "-1.9"}, {86, "257.5"}, {87, "-2.7"}, {88, "1e999"}, {89, "nan"},
                        {8, "5000"}, {29, "1e-3"}, {30, "-2.5E2"}, {31, "0x1p-1"}, {93, "2147483648"},
                        {92, "-2147483649"}, {91, "99999999999999999999"}, {22, "inf"}, {23, "1e"}});
    npTestLoadText(data, text);
    NPnode* n = lastRoot();
    EXPECT_EQ(n->color.r, 44);                   // csv-6.1: low 8 bits of 300
    EXPECT_EQ(n->color.g, 255);                  // csv-6.2: of -1
    EXPECT_EQ(n->color.b, 7);                    // csv-6.3: white space and sign
    EXPECT_EQ(n->proximity_mode.x, 1);           // csv-6.4: floats truncated toward zero
    EXPECT_EQ(n->proximity_mode.y, 255);         // csv-6.5: -1, low 8 bits
    EXPECT_EQ(n->proximity_mode.z, 1);           // csv-6.6: 257, low 8 bits
    EXPECT_EQ(n->segments.x, -2);                // csv-6.7
    EXPECT_EQ(n->segments.y, INT_MAX);           // csv-6.8: infinity saturates
    EXPECT_EQ(n->segments.z, 0);                 // csv-6.9: NaN gives 0
    EXPECT_EQ(n->child_index, kNPnodeChildMax - 1);  // csv-6.10: kept inside the child list
    EXPECT_FLOAT_EQ(n->translate.x, 0.001f);     // csv-6.11
    EXPECT_EQ(n->translate.y, -250.0f);          // csv-6.12
    EXPECT_EQ(n->translate.z, 0.5f);             // csv-6.13: hex float
    EXPECT_EQ(n->record_id, INT_MIN);            // csv-6.14: as glibc stores it
    EXPECT_EQ(n->table_id, INT_MAX);             // csv-6.15
    EXPECT_EQ(n->format_id, -1);                 // csv-6.16: saturated long, low 32 bits
    EXPECT_TRUE(std::isinf(n->rotate_vec.x));    // csv-6.17
    EXPECT_EQ(n->rotate_vec.y, 1.0f);            // csv-6.18: dangling exponent
}

// ## csv-7: short lines, wrong sizes and blank lines
TEST_F(CsvTest, LineChecks) {
    std::string full = npTestNodeLine({{1, "10"}, {2, "5"}});
    std::string short93 = full.substr(0, full.rfind(',')) + "\n";
    int32_t before = data->node_count;
    std::string out = npTestLoadText(data, npTestHeader() + short93);
    EXPECT_NE(out.find("err 4256 - scanNumRet: 93  id: 10\n"), std::string::npos);   // csv-7.1
    EXPECT_EQ(data->node_count, before);

    out = npTestLoadText(data, npTestHeader() + npTestNodeLine({{1, "11"}, {2, "5"}, {94, "421"}}));
    EXPECT_NE(out.find("err 4257 - unexpected end line size: 421\n"), std::string::npos);  // csv-7.2
    EXPECT_EQ(data->node_count, before + 1);
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);

    // csv-7.3: a blank line (white space included) between two nodes makes no extra
    // node; the line after it is read once.
    before = data->node_count;
    std::string a = npTestNodeLine({{1, "20"}, {2, "5"}});
    std::string b = npTestNodeLine({{1, "21"}, {2, "5"}});
    out = npTestLoadText(data, npTestHeader() + a + "\n" + b + "  \t\r\n" + a);
    EXPECT_NE(out.find("\nNode Count: 3\n"), std::string::npos);
    EXPECT_EQ(data->node_count, before + 3);

    // csv-7.4: a line of text, a lone comma, an empty field: no node, no crash.
    before = data->node_count;
    out = npTestLoadText(data, npTestHeader() + "hello\n,\n1,,3\n");
    EXPECT_NE(out.find("err 4256 - scanNumRet: 1  id: 1\n"), std::string::npos);
    EXPECT_EQ(data->node_count, before);

    // csv-7.5: NUL bytes are ordinary characters that end no text and start no
    // number; a very long number is still one field.
    std::string line = npTestNodeLine({{1, "30"}, {2, "5"}});
    std::string with_nul = line;
    with_nul[line.find(',', 10)] = '\0';
    out = npTestLoadText(data, npTestHeader() + std::string(1, '\0') + "\n" + with_nul + line);
    EXPECT_NE(out.find("err 4256 - scanNumRet: "), std::string::npos);
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);
    std::string huge = npTestNodeLine({{1, "31"}, {2, "5"}, {29, std::string(100000, '9')},
                                       {30, "0." + std::string(100000, '0') + "1"}});
    out = npTestLoadText(data, npTestHeader() + huge);
    EXPECT_TRUE(std::isinf(data->root_nodes[data->root_count - 1]->translate.x));
    EXPECT_EQ(data->root_nodes[data->root_count - 1]->translate.y, 0.0f);
}

// ## csv-8: version-1 files: skipped first line, converted values
TEST_F(CsvTest, VersionOneConversion) {
    std::string text = "\n" + npTestHeader() +
        npTestNodeLine({{1, "10"}, {2, "8"}, {81, "77.9"}}) +                  // a root pin
        npTestNodeLine({{1, "11"}, {2, "8"}, {5, "10"}, {6, "1"}}) +          // fills its child
        npTestNodeLine({{1, "12"}, {2, "5"}, {5, "11"}, {6, "2"}, {29, "5"}, {38, "1"},
                        {39, "0.5"}, {35, "2"}, {36, "-1"}}) +
        npTestNodeLine({{1, "3"}, {2, "1"}, {5, "2"}, {6, "1"}, {38, "1"}, {39, "2"}, {40, "9"},
                        {35, "1"}, {36, "1"}}) +
        npTestNodeLine({{1, "13"}, {2, "6"}, {5, "7"}, {6, "1"}});
    std::string out = npTestLoadText(data, text);
    EXPECT_EQ(out.find("File Version 1 Contents:\n"), 0u);
    NPnode* root = data->root_nodes[3];
    ASSERT_EQ(root->child_count, 1);                             // csv-8.1: filled, not added
    EXPECT_EQ(root->record_id, 77);                              // csv-8.2
    EXPECT_EQ(root->line_width, 1.0f);
    NPnode* pin = root->children[0]->children[0];
    ASSERT_NE(pin, nullptr);
    const float k = 57.29578f;
    EXPECT_EQ(pin->translate.z, 5.0f);                           // csv-8.3
    EXPECT_EQ(pin->translate.x, 1.0f * k - 90.0f);
    EXPECT_FLOAT_EQ(pin->translate.x, -32.70422f);
    EXPECT_EQ(pin->rotate.x, 0.0f);
    EXPECT_EQ(pin->rotate.z, -0.5f * k);
    EXPECT_EQ(pin->rotate.y, 0.0f);
    EXPECT_EQ(pin->translate_rate.x, 2.0f * k);
    EXPECT_EQ(pin->rotate_rate.z, 1.0f * k);
    NPnode* camera = data->root_nodes[1]->children[0];           // file id 3: preset camera
    EXPECT_EQ(camera->rotate.x, 90.0f - 1.0f * k);               // csv-8.4
    EXPECT_EQ(camera->rotate.y, 2.0f * k);
    EXPECT_EQ(camera->rotate.z, 0.0f);
    EXPECT_EQ(camera->rotate_rate.x, -1.0f * k);
    NPnode* grid = data->root_nodes[2]->children[0];             // below the grid root
    ASSERT_NE(grid, nullptr);
    uint32_t bits;
    memcpy(&bits, &grid->scale.x, 4);
    EXPECT_EQ(bits, 0x3EAAAAAAu);                                // csv-8.5: 0.33333331
    memcpy(&bits, &grid->scale.z, 4);
    EXPECT_EQ(bits, 0x3EFFFFFFu);                                // 0.49999997
    EXPECT_EQ(grid->texture_id, 1);
    EXPECT_EQ(grid->segments.z, 1);
    EXPECT_EQ(((NPgrid*)grid->data)->segments.y, 30.0f);
    EXPECT_EQ(pin->rotate_vec.z, 1.0f);
    // The selection ends on the camera root's current child.
    EXPECT_EQ(data->root_index, 1);
    EXPECT_EQ(data->selected_camera, data->root_nodes[1]->children[data->root_nodes[1]->child_index]);
    EXPECT_EQ(data->selected_node, data->selected_camera);
}

}  // namespace
