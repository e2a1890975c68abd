// SPDX-License-Identifier: MIT
// What a load says about a bad file or a bad line: files that are no node file
// are refused in one line of words, every per-line error names its line, a
// message that repeats is collapsed, and lines a full table kept out are counted.
#include <sys/stat.h>

#include <string>

#include "core/node_store.h"
#include "io/file.h"
#include "io/io_support.h"
#include "support/context.h"

namespace {

class LoadMessagesTest : public ContextTest {
protected:
    NPtestDir dir;
    std::string loadFile(const std::string& path) {
        return capture([&] { npNodeFileLoad(path.c_str(), data); });
    }
    std::string load(const std::string& body) { return npTestLoadText(data, npTestHeader() + body); }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

std::string pin(int id, int parent = 0, int level = 0, int type = kNPnodePin) {
    return npTestNodeLine({{1, std::to_string(id)}, {2, std::to_string(type)},
                           {5, std::to_string(parent)}, {6, std::to_string(level)}});
}

// ## load_messages-1: files that are no node file: one line after the specified
// ones, nothing loaded, no raw bytes on the console
TEST_F(LoadMessagesTest, NotANodeFile) {
    const char png_bytes[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\x1b[2J";
    const std::string png(png_bytes, sizeof png_bytes - 1);
    const char elf_bytes[] = "\x7f" "ELF\x02\x01\x01\0\0\0\0\0\x1b]0;x\x07";
    const std::string elf(elf_bytes, sizeof elf_bytes - 1);
    const struct { const char* name; std::string text; std::string said; } kCases[] = {
        {"picture.csv", png, "Bytes Read: 24\nLoading File\n"
                             "not a node file: binary data (NUL byte at offset 8)\n"},
        {"program.csv", elf, "Loading File\nnot a node file: binary data (NUL byte at offset 7)\n"},
        {"table.csv", "name,value,color\nalpha,1,red\nbeta,2,blue\n",
         "Loading File\nnot a node file: the header has 3 columns (name,value,color); "
         "a node file has 94 starting id,type,data\n"},
        {"one.csv", "just some words\n",
         "not a node file: the header has 1 column (just some words); a node file has 94 starting id,type,data\n"},
        {"wide.csv", std::string(70, 'w') + ",x\n",
         "not a node file: the header has 2 columns (" + std::string(60, 'w') + "...); a node"},
    };
    for (const auto& c : kCases) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(npTestWriteFile(path, c.text));
        int32_t nodes = data->node_count, roots = data->root_count;
        std::string out = loadFile(path);
        EXPECT_NE(out.find(c.said), std::string::npos) << c.name << ":\n" << out;
        EXPECT_EQ(out.find("File Version"), std::string::npos) << c.name;
        EXPECT_EQ(out.find("Done"), std::string::npos) << c.name;
        EXPECT_EQ(data->node_count, nodes) << c.name;
        EXPECT_EQ(data->root_count, roots) << c.name;
        // No control byte of the file reaches the console (the NULs there are the
        // program folder line's).
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.name;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << c.name;
    }

    // A folder: refused at the open (regular files only), the specified lines, then why.
    std::string folder = dir.file("scenes.csv");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string out = loadFile(folder);
    EXPECT_NE(out.find("err 4288 - cannot open file \nnot a node file: " + folder +
                       " is a directory\n"),
              std::string::npos) << out;

    // A named pipe with no writer: refused at once instead of waiting forever
    // for one (the test would hang here), and a device likewise.
    std::string pipe = dir.file("pipe.csv");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const struct { std::string path; std::string said; } kSpecial[] = {
        {pipe, "Not loaded: " + pipe + " is not a regular file"},
        {"/dev/null", "Not loaded: /dev/null is not a regular file"},
    };
    for (const auto& c : kSpecial) {
        int32_t nodes = data->node_count;
        out = loadFile(c.path);
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(out.find("Reading File"), std::string::npos) << out;
        EXPECT_EQ(data->node_count, nodes);
    }

    // A node file stays one: another header above node lines, a NUL after a node
    // line, and control bytes there only leave the console echo.
    const struct { const char* name; std::string text; } kLoads[] = {
        {"other_header.csv", "a,b,c\n" + pin(10)},
        {"nul_later.csv", npTestHeader() + pin(11) + std::string("\0\0\0\n", 4) + pin(12)},
        {"control.csv", "id,type\x1b[31m\n" + pin(13)},
    };
    for (const auto& c : kLoads) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(npTestWriteFile(path, c.text));
        int32_t roots = data->root_count;
        out = loadFile(path);
        EXPECT_GT(data->root_count, roots) << c.name << ":\n" << out;
        EXPECT_EQ(out.find("not a node file"), std::string::npos) << c.name;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.name;
        EXPECT_NE(out.find("Done\n"), std::string::npos) << c.name;
    }
    EXPECT_NE(out.find("File Version 2 Contents:\nid,type[31m\n"), std::string::npos) << out;
    EXPECT_EQ(npNodeFileProblem(png.data(), png.size()), "binary data (NUL byte at offset 8)");
}

// ## load_messages-2: every per-line error is followed by its line number and
// what is wrong, in words
TEST_F(LoadMessagesTest, LineNumbers) {
    const std::string full = pin(10);
    const struct { const char* what; std::string body; const char* said; } kCases[] = {
        {"short line", pin(9) + "\n" + full.substr(0, full.rfind(',')) + "\n",
         "err 4256 - scanNumRet: 93  id: 10\n"
         "line 4: 93 of 94 numbers read; a node line has 94 numbers separated by commas\n"},
        {"wrong size", npTestNodeLine({{1, "10"}, {2, "5"}, {94, "421"}}),
         "err 4257 - unexpected end line size: 421\n"
         "line 2: the last number (size) is 421, a node line ends with 420; the line is read all the same\n"},
        {"unknown type", pin(9) + pin(10, 0, 0, 9),
         "err 4840 - id: 10 type: 9 unknown\nline 3: type 9 is no node type (0 to 6); the line is not loaded\n"},
        {"node type no root may have", pin(9) + pin(10, 0, 0, 3),
         "err 4840 - id: 10 type: 3 unknown\nline 3: type 3 is not a root type (a root line, branch level 0, "
         "is of type 0 world, 1 camera, 5 pin or 6 grid); the line is not loaded\n"},
        {"parent out of range", pin(10, 300000, 1),
         "err 4834 - id: 300000 out of range, npMapSortAdd()\n"
         "line 2: parent id 300000 is outside 1 to 262,143; the node is put below the world root\n"},
        {"id out of range", pin(-5),
         "err 4833 - id: -5 out of range, npMapSortAdd()\n"
         "line 2: id -5 is outside 1 to 262,143; the node is loaded, but no line can name it as its parent\n"},
        {"id used twice", pin(10) + "\r\n" + pin(10),
         "warning 4834 - id: 10 previously used in table, overwriting\n"
         "line 4: id 10 was used by an earlier line; the lines after this one that name it as their parent mean this node\n"},
    };
    for (const auto& c : kCases) {
        std::string out = load(c.body);
        EXPECT_NE(out.find(c.said), std::string::npos) << c.what << ":\n" << out;
    }
    // Outside a load the same messages carry no line.
    std::string out = capture([&] { npNodeNew(nullptr, data, kNPnodePin); });
    EXPECT_EQ(out.find("line "), std::string::npos);
}

// ## load_messages-3: a message repeated more than 20 times in a load prints 20
// times and then once with the rest counted; lines the full id table kept out
// are counted at the end
TEST_F(LoadMessagesTest, RepeatsCollapse) {
    std::string body;
    for (int i = 0; i < 25; i++) body += pin(100 + i, 0, 0, 9);
    std::string out = load(body);
    EXPECT_EQ(count(out, "err 4840 - id: "), 20u);
    EXPECT_EQ(count(out, "\nline "), 20u);
    EXPECT_NE(out.find("err 4840 - id: 119 type: 9 unknown\n"), std::string::npos);
    EXPECT_EQ(out.find("err 4840 - id: 120 type: 9 unknown\n"), std::string::npos);
    EXPECT_NE(out.find("\nNode Count: 0\n... and 5 more like this (err 4840)\n"), std::string::npos) << out;
    // The next load counts afresh.
    out = load(pin(200, 0, 0, 9));
    EXPECT_EQ(out.find("more like this"), std::string::npos);

    // The id table runs out two lines in: 1,200 lines are not loaded.
    NPnode* world = data->root_nodes[0];
    npConsoleMute(true);
    while (npNodeNextId(data) <= kNPnodeIdMax - 2) npNodeDelete(true, npNodeNew(world, data, 0), data);
    npConsoleMute(false);
    body.clear();
    for (int i = 0; i < 1202; i++) body += pin(1000 + i);
    int32_t nodes = data->node_count;
    out = load(body);
    EXPECT_EQ(data->node_count, nodes + 2);
    EXPECT_EQ(count(out, "err 4289 - node ID exceeds size of kNPnodeMax\n"), 20u);
    EXPECT_NE(out.find("err 4289 - node ID exceeds size of kNPnodeMax\n"
                       "line 4: every node id (1 to 262,143) has been given out; the line is not loaded\n"),
              std::string::npos);
    // What ran out is the ids, not the table, which holds a handful of nodes.
    EXPECT_NE(out.find("\nNode Count: 2\n... and 1,180 more like this (err 4289)\n"
                       "every node id up to 262,143 has been given out (the scene holds " +
                       std::to_string(data->node_count) + " nodes): 1,200 lines were not loaded; "
                       "a new scene (Ctrl+N) or a file opened in its place (Ctrl+O) starts the ids again\n"),
              std::string::npos) << out.substr(out.size() > 600 ? out.size() - 600 : 0);
    EXPECT_EQ(out.find("the node table is full"), std::string::npos);
}

}  // namespace

namespace {

// ## load_messages-5: -q leaves out the line-by-line listing and nothing else;
// whether the file was taken is what a batch run's status follows
TEST_F(LoadMessagesTest, QuietListingAndResult) {
    std::string body;
    for (int id = 10; id < 130; id++) body += pin(id);
    const std::string path = dir.file("many.csv");
    ASSERT_TRUE(npTestWriteFile(path, npTestHeader() + body));
    const std::string loud = loadFile(path);
    npConsoleSetQuiet(true);
    bool taken = false;
    const std::string quiet = capture([&] { taken = npNodeFileLoad(path.c_str(), data); });
    npConsoleSetQuiet(false);
    EXPECT_TRUE(taken);
    EXPECT_NE(loud.find("file id: "), std::string::npos);
    EXPECT_EQ(quiet.find("file id: "), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("... "), std::string::npos) << quiet;
    for (const char* kept : {"Open File: ", "Bytes Read: ", "Loading File\n", "Done\n"})
        EXPECT_NE(quiet.find(kept), std::string::npos) << kept;

    // Not taken: missing, or no node file.
    ASSERT_TRUE(npTestWriteFile(dir.file("bytes.csv"), std::string("id,type\n\0\1", 10)));
    for (const char* name : {"absent.csv", "bytes.csv"}) {
        capture([&] { taken = npNodeFileLoad(dir.file(name).c_str(), data); });
        EXPECT_FALSE(taken) << name;
    }
}

}  // namespace
