// SPDX-License-Identifier: MIT
// Hostile input end to end: paths and names longer than their buffers, page
// addresses past 4,095 characters, very long lines, values no field can hold
// carried through every command, frame, save and reload, parent rings, lying BMP
// headers, and saves into folders that cannot take them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "display/frame.h"
#include "commands/command.h"
#include "core/node_check.h"
#include "core/node_store.h"
#include "display/stereo.h"
#include "io/channel.h"
#include "io/csv.h"
#include "io/dialog.h"
#include "commands/file.h"
#include "io/file.h"
#include "io/hostile_scene.h"
#include "io/io_support.h"
#include "platform/platform.h"
#include "commands/update.h"
#include "support/context.h"

namespace {

std::string line(int id, int type, int parent, int level, NPtestCols more = {}) {
    return npTestTreeLine(id, type, parent, level, std::move(more));
}

std::string consistency(const NPdata* data) {
    std::string why;
    return npNodeCheckInvariants(data, &why) ? "" : why;
}

std::string sceneText(NPdata* data) {
    std::vector<char> text((size_t)(data->node_count + 2) * kNPcsvLineMax);
    int n = npCSVWriteSceneSized(data, text.data(), text.size());
    return std::string(text.data(), n > 0 ? (size_t)n : 0);
}

class HostileTest : public ContextTest {
protected:
    NPtestDir dir;
    std::string load(const std::string& body) { return npTestLoadText(data, npTestHeader() + body); }
    std::string save(const std::string& path) {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        return capture([&] { npFileSave(data, path.c_str(), buffer); });
    }
};

// ## hostile-1: names and paths at and past the length of their buffers
TEST_F(HostileTest, LongNamesAndPaths) {
    // hostile-1.1: a load by name whose path is one byte too long for the 260-byte
    // path buffer is refused; one that just fits is read.
    std::string folder = dir.path + "/";
    while (folder.size() < 200) {
        folder += std::string(40, 'd') + "/";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }
    std::string fits = folder + std::string(259 - folder.size(), 'f');
    ASSERT_TRUE(npTestWriteFile(fits, npTestHeader() + line(10, 5, 0, 0)));
    int32_t roots = data->root_count;
    std::string out = capture([&] { npFileLoad(fits.c_str(), data); });
    EXPECT_NE(out.find("Loading File\n"), std::string::npos) << out;
    EXPECT_EQ(data->root_count, roots + 1);
    out = capture([&] { npFileLoad((fits + "g").c_str(), data); });
    EXPECT_NE(out.find("err 4284 - file path too long: 260 characters, max 259\n"), std::string::npos);
    EXPECT_EQ(data->root_count, roots + 1);
    out = capture([&] { npFileLoad(std::string(5000, 'r').c_str(), data); });
    EXPECT_NE(out.find("err 4284 - file path too long: "), std::string::npos);

    // hostile-1.2: a save may name a file as long as a folder entry can be (255).
    std::string longest = dir.file(std::string(NAME_MAX, 'n'));
    out = save(longest);
    EXPECT_NE(out.find("Bytes Written: "), std::string::npos) << out;
    EXPECT_EQ(npTestReadFile(longest), sceneText(data));

    // hostile-1.3: past what the system takes, the save is refused and nothing is made.
    std::string too_long = dir.file(std::string(NAME_MAX + 1, 'n'));
    out = save(too_long);
    EXPECT_NE(out.find("Failed to open/create file: File name too long\n"
                       "err 4215 - file open failed, cannot write file\n"), std::string::npos);
    out = save(dir.path + "/" + std::string(PATH_MAX + 10, 'p'));
    EXPECT_NE(out.find("err 4215 - file open failed, cannot write file\n"), std::string::npos);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.path() != dir.path;
    EXPECT_EQ(entries, 2u);  // the nested folders and the longest name
}

// ## hostile-2: record page addresses at and past 4,095 characters, from the command line
TEST_F(HostileTest, LongPageAddress) {
    std::string script = dir.file("xdg-open");
    std::string record = dir.file("argv.txt");
    ASSERT_TRUE(npTestWriteFile(script, "#!/bin/sh\n"
                                        "printf '%s\\n' \"$#\" > \"$VEXA_ARGV_OUT.tmp\"\n"
                                        "printf '%s' \"$1\" >> \"$VEXA_ARGV_OUT.tmp\"\n"
                                        "mv \"$VEXA_ARGV_OUT.tmp\" \"$VEXA_ARGV_OUT\"\n"));
    chmod(script.c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    setenv("VEXA_ARGV_OUT", record.c_str(), 1);

    std::string longest = "http://h/" + std::string(kNPpageAddressMax - 1 - 9, 'a');  // 4,095
    std::string longer = "http://h/" + std::string(kNPpageAddressMax - 9, 'b');        // 4,096
    std::string much_longer = "http://h/" + std::string(100000, 'c');
    char arg0[] = "vexa";
    char* argv[] = {arg0, longest.data(), longer.data(), much_longer.data(), nullptr};
    data->argc = 4;
    data->argv = argv;
    std::string out = capture([&] { npFrameUpdate(data); });
    EXPECT_NE(out.find("err 4219 - page address too long: 4096 characters, max 4095\n"),
              std::string::npos);                                                  // hostile-2.1
    EXPECT_NE(out.find("err 4219 - page address too long: 100009 characters, max 4095\n"),
              std::string::npos);
    EXPECT_EQ(std::string(data->record_page_address), longest);                   // hostile-2.2
    data->argc = 0;
    data->argv = nullptr;

    data->selected_node->record_id = INT_MIN;                                      // hostile-2.3
    EXPECT_EQ(capture([&] { npFileCommand(kNPcmdRecordPage, data); }), "");
    for (int i = 0; i < 1000 && access(record.c_str(), F_OK) != 0; i++) npPlatformSleepMs(10);
    EXPECT_EQ(npTestReadFile(record), "1\n" + longest + "?id=-2147483648");
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("VEXA_ARGV_OUT");
}

// ## hostile-3: very long lines and fields in node and channel texts
TEST_F(HostileTest, LongLines) {
    std::string huge_int(300000, '9');
    std::string huge_float = "1" + std::string(300000, '0') + ".5";
    std::string garbage(4 << 20, 'x');
    for (size_t i = 0; i < garbage.size(); i += 997) garbage[i] = (char)(i % 7 == 0 ? '\0' : ',');
    std::string body = line(10, 5, 0, 0, {{55, huge_int}, {29, huge_float}, {30, "-" + huge_float}}) +
                       garbage + "\n" +                                      // no number: no node
                       line(11, 5, 10, 1) +
                       std::string(1 << 20, ' ') + line(12, 5, 10, 1) +       // 1 MB before field 1
                       line(13, 5, 10, 1, {{94, "420" + garbage}});           // 4 MB after field 94
    int32_t nodes = data->node_count;
    std::string out = load(body + std::string(1 << 20, '7'));                // ends mid-number
    NPnode* root = data->root_nodes[data->root_count - 1];
    EXPECT_EQ(root->color_index, -1);        // hostile-3.1: saturated, then its low 32 bits
    EXPECT_TRUE(std::isinf(root->translate.x) && root->translate.x > 0);
    EXPECT_TRUE(std::isinf(root->translate.y) && root->translate.y < 0);
    EXPECT_EQ(root->child_count, 3);                                             // hostile-3.2
    EXPECT_EQ(data->node_count, nodes + 4);
    EXPECT_NE(out.find("err 4256 - scanNumRet: 1  id: -1\n"), std::string::npos);  // hostile-3.3
    EXPECT_EQ(consistency(data), "");

    // hostile-3.4: a channel text of long lines, NUL bytes and fields of 100,000
    // characters: only whole samples count, each bad line once.
    std::string sample = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\n";
    std::string text = std::string("head\0er\n", 8) + sample +
                       std::string(100000, '5') + "," + sample +                 // field 1 too wide
                       std::string("1,2\0,3\n", 7) + garbage + "\n" +           // field 3 runs on
                       sample.substr(0, 58) + std::string(100000, '6') + "\n" +  // field 23 too wide
                       sample.substr(0, sample.size() - 3) + "77\n";
    out = capture([&] { npChannelParse(text.data(), text.size(), data); });
    EXPECT_NE(out.find("Sample Count: 2\n"), std::string::npos);
    size_t bad = 0;
    for (size_t at = out.find("WARNING: Bad Format\n"); at != std::string::npos;
         at = out.find("WARNING: Bad Format\n", at + 1))
        bad++;
    EXPECT_EQ(bad, 4u);
    EXPECT_EQ(data->channel_data[29 * kNPchannelSampleMax + 0], 30.0f);
    EXPECT_EQ(data->channel_data[29 * kNPchannelSampleMax + 1], 77.0f);
    EXPECT_EQ(data->frame_limit, 1);
}

// ## hostile-5: a save into a folder that takes no new file, of a file the user may
//    write, rewrites the file in place; a backup is kept where one can be
TEST_F(HostileTest, ReadOnlyFolder) {
    struct Case { const char* tn; bool backup_there; const char* last_line; } kCases[] = {
        {"hostile-5.1", false, "No backup of %s kept: Permission denied\n"},
        {"hostile-5.2", true, ""},
    };
    std::string folder = dir.file("closed");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string path = folder + "/scene.csv", backup = path + "~";
    chmod(dir.path.c_str(), 0755);
    for (const Case& c : kCases) {
        chmod(folder.c_str(), 0755);
        unlink(backup.c_str());
        ASSERT_TRUE(npTestWriteFile(path, "previous contents\n"));
        chmod(path.c_str(), 0666);   // the file alone can be rewritten
        if (c.backup_there) {
            ASSERT_TRUE(npTestWriteFile(backup, "an older backup\n"));
            chmod(backup.c_str(), 0666);
            // The backup must be the saving user's own (the save runs as 65534 under root).
            if (geteuid() == 0) {
                ASSERT_EQ(chown(backup.c_str(), 65534, 65534), 0);
            }
        }
        chmod(folder.c_str(), 0555);
        int pipe_fd[2];
        ASSERT_EQ(pipe(pipe_fd), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Root writes into any folder: the save runs with an ordinary user's rights.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
            char* buffer = (char*)malloc(kNPtextBufferSize);
            npConsoleCaptureBegin();
            npFileSave(data, path.c_str(), buffer);
            std::string out = npConsoleCaptureEnd();
            ssize_t n = write(pipe_fd[1], out.data(), out.size());
            _exit(n == (ssize_t)out.size() ? 0 : 4);
        }
        close(pipe_fd[1]);
        std::string out;
        char chunk[4096];
        for (ssize_t n; (n = read(pipe_fd[0], chunk, sizeof chunk)) > 0;) out.append(chunk, (size_t)n);
        close(pipe_fd[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.tn << " (3: no user to become)";
        char last[512];
        snprintf(last, sizeof last, c.last_line, path.c_str());
        EXPECT_NE(out.find(path + " was written in place: its folder is not writable\n" + last +
                           "Done\n\n"), std::string::npos) << c.tn << out;
        EXPECT_EQ(npTestReadFile(path).substr(0, 3), "id,") << c.tn;
        EXPECT_EQ(npTestReadFile(backup), c.backup_there ? "previous contents\n" : "") << c.tn;
        size_t entries = 0;
        for (auto& e : std::filesystem::directory_iterator(folder)) entries += !e.path().empty();
        EXPECT_EQ(entries, c.backup_there ? 2u : 1u) << c.tn << ": nothing else was left";
    }
    chmod(folder.c_str(), 0755);
}

// ## hostile-6: BMP headers that lie about the image are refused without reading past the file
TEST(HostileBmp, LyingHeaders) {
    NPtestDir dir;
    auto bmp = [](int32_t w, int32_t h, uint32_t size_field, size_t file_size) {
        std::string b(file_size, '\x55');
        for (size_t i = 0; i < 54 && i < b.size(); i++) b[i] = 0;
        auto u32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4 && at + i < b.size(); i++) b[at + i] = (char)(v >> (8 * i));
        };
        if (b.size() >= 2) b[0] = 'B', b[1] = 'M';
        u32(2, size_field);
        u32(10, 54);
        u32(18, (uint32_t)w);
        u32(22, (uint32_t)h);
        if (b.size() > 28) b[26] = 1, b[28] = 24;
        return b;
    };
    static const struct { const char* tn; int32_t w, h; uint32_t size_field; size_t file; bool loads; } kCases[] = {
        {"hostile-6.1", 2, 2, 54 + 16, 54 + 16, true},            // honest
        {"hostile-6.2", 2, 2, 54 + 16, 54 + 15, false},           // one byte short
        {"hostile-6.3", 2, 2, 54 + 16, 54 + 4000, true},          // more than it says: ignored
        {"hostile-6.4", 1 << 30, 1 << 30, 54, 54, false},         // size wraps to 54
        {"hostile-6.5", 16384, 16384, 54 + 16384u * 49152u, 54, false},  // 768 MB promised
        {"hostile-6.6", 0x55555556, 3, 54 + 4, 58, false},        // row size overflows 32 bits
        {"hostile-6.7", -2, 2, 54 + 16, 70, false},
        {"hostile-6.8", 2, 0, 54, 54, false},
        {"hostile-6.9", 2, 2, 54 + 16, 30, false},                // header cut off
    };
    for (const auto& c : kCases) {
        std::string path = dir.file(c.tn);
        ASSERT_TRUE(npTestWriteFile(path, bmp(c.w, c.h, c.size_field, c.file)));
        NPlogoImage image{};
        EXPECT_EQ(npLogoLoadBMP(path.c_str(), &image), c.loads) << c.tn;
        if (c.loads) {
            EXPECT_EQ(image.size, 16u) << c.tn;
        }
        free(image.pixels);
    }
}

// ## hostile-7: rings of parent ids, a node its own parent: nothing lost, no loop made
TEST_F(HostileTest, ParentRings) {
    static const struct { const char* tn; int ring; int level; } kCases[] = {
        {"hostile-7.1", 1, 2}, {"hostile-7.2", 2, 1}, {"hostile-7.3", 3, 5}, {"hostile-7.4", 1000, 1},
    };
    int first = 100;
    for (const auto& c : kCases) {
        std::string body;
        for (int i = 0; i < c.ring; i++)
            body += line(first + i, 5, first + (i + 1) % c.ring, c.level);
        int32_t nodes = data->node_count;
        std::string out = load(body);
        EXPECT_EQ(data->node_count, nodes + c.ring) << c.tn;
        // Exactly one link of the ring is refused; the rest hang below it, held.
        EXPECT_NE(out.find("is its own descendant\n"), std::string::npos) << c.tn;
        EXPECT_EQ(out.find("is its own descendant\n"), out.rfind("is its own descendant\n")) << c.tn;
        EXPECT_EQ(consistency(data), "") << c.tn;
        first += c.ring;
    }
}

// ## hostile-8: an orphan attached inside a held subtree whose file id a later line
//    took over still gets the level of its new place
TEST_F(HostileTest, LevelsInsideHeldSubtrees) {
    std::string out = load(line(4, 5, 8, 1) +     // waits for file id 8
                           line(8, 5, 8, 1) +     // its own parent: held below the world root
                           line(8, 5, 8, 2));     // below the held one; takes file id 8
    EXPECT_NE(out.find("orphan id: 4 attached to parent id: 8\n"), std::string::npos);
    NPnode* attached = data->load_id_map[4];
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->parent, data->load_id_map[8]);
    EXPECT_EQ(attached->branch_level, 3);                                          // hostile-8.1
    EXPECT_EQ(consistency(data), "");                                              // hostile-8.2
}

// The root index of a node's tree, or -1 for a node held below the world root.
int32_t rootIndexOf(const NPdata* data, const NPnode* node) {
    while (node->parent) node = node->parent;
    for (int32_t i = 0; i < data->root_count; i++)
        if (data->root_nodes[i] == node) return i;
    return -1;
}

// ## hostile-4: values no field can hold survive every command, frame, save and reload
TEST(HostileScene, ExtremeValuesEverywhere) {
    std::vector<int32_t> codes;
    for (int32_t c = 4270; c <= 4331; c++)
        if (c != kNPcmdFullScreen) codes.push_back(c);
    for (int32_t c : {4246, 4248, 4250, 4251, 4252, 4269, 4256, 4257}) codes.push_back(c);
    std::string channels = "h\n";
    for (const char* v : {"1e38", "-1e38", "nan", "7"}) {
        for (int k = 0; k < 30; k++) channels += (k ? "," : "") + std::string(v);
        channels += "\n";
    }
    for (const char* fill : kNPtestExtremeFills) {
        SCOPED_TRACE(std::string("hostile-4 fill ") + fill);
        NPdata* data = npTestNewData();
        ASSERT_NE(data, nullptr);
        std::string text = npTestExtremeScene(fill);
        npTestLoadText(data, text);
        ASSERT_EQ(consistency(data), "") << "after the load";
        npTestCapture([&] { npChannelParse(channels.data(), channels.size(), data); });

        // Every node command and selection command on every node of the trees,
        // with and without Shift and Alt, a frame after each node.
        std::vector<NPnode*> nodes;
        for (int32_t id = 1; id < npNodeNextId(data); id++)
            if (data->node_by_id[id] && rootIndexOf(data, data->node_by_id[id]) >= 0)
                nodes.push_back(data->node_by_id[id]);
        npTestCapture([&] {
            for (NPnode* node : nodes) {
                for (int32_t flags = 0; flags < 4; flags++) {
                    for (int32_t code : codes) {
                        data->selected_node = node;
                        data->root_index = rootIndexOf(data, node);
                        data->shift_down = flags & 1;
                        data->alt_down = flags >> 1;
                        npCommand(code, data);
                    }
                }
                npFrameUpdate(data);
            }
            // The mouse modes drive the camera and the selection with these values.
            for (int32_t mode : {0, 2, 4, 5, 6, 7}) {
                data->mouse_mode = mode;
                data->mouse_accum_x = 3.0f;
                data->mouse_accum_y = -2.0f;
                npFrameUpdate(data);
            }
            npCommand(kNPcmdSelectAll, data);
            npCommand(kNPcmdColorNext, data);
            npCommand(kNPcmdDelete, data);
        });
        ASSERT_EQ(consistency(data), "") << "after the commands";

        // What the writer makes of it loads again, line for line.
        std::string written = sceneText(data);
        ASSERT_FALSE(written.empty());
        size_t lines = 0;
        for (char c : written) lines += c == '\n';
        NPdata* again = npTestNewData();
        std::string out = npTestLoadText(again, written);
        EXPECT_NE(out.find("\nNode Count: " + std::to_string(lines - 1) + "\n"), std::string::npos);
        EXPECT_EQ(consistency(again), "") << "after the reload";
        npTestFreeData(again);
        npTestFreeData(data);
    }
}

}  // namespace
