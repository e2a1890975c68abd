// SPDX-License-Identifier: MIT
// Loading and saving node files: paths, console reports, line ends, repeated
// loads, the save through a temporary file and every refusal.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "commands/command.h"
#include "core/node_store.h"
#include "io/csv.h"
#include "commands/file.h"
#include "io/file.h"
#include "io/id_map.h"
#include "io/io_support.h"
#include "core/load_report.h"
#include "support/context.h"

namespace {

// These tests load and save node files through the program's own entry points and compare the
// captured console text, the node tree and the bytes on disk with exact expectations. The
// fixture's helpers wrap one load or one save each and return what was printed, while scene text
// written to memory serves as the reference for saved files. Nodes pile up in the shared context
// during a test, so checks count from a root total taken just before a load. The last tests
// compare two ways of reading the same text, using a second context so that both start from the
// same state.
std::string exeFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    std::string s(path);
    return s.substr(0, s.rfind('/') + 1);
}

// Builds one type 5 line from an id, a parent id and a level. The defaults of 0 make a root:
// pinLine(10) is a root and pinLine(11, 10, 1) its child.
std::string pinLine(int id, int parent = 0, int level = 0) {
    return npTestNodeLine({{1, std::to_string(id)}, {2, "5"}, {5, std::to_string(parent)},
                           {6, std::to_string(level)}});
}

class FileTest : public ContextTest {
public:
protected:
    NPtestDir dir;
    std::string loadPath(const std::string& name) {
        return capture([&] { npFileLoad(name.c_str(), data); });
    }
    std::string save(const std::string& path) {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        return capture([&] { npFileSave(data, path.c_str(), buffer); });
    }
    // Returns the text that a save of the current scene should put on disk. It reads the member
    // `data`, so a caller that wants another context's text must swap that pointer first. A zero
    // or negative count from the writer gives an empty string.
    std::string sceneText() {
        char* buffer = (char*)malloc(kNPtextBufferSize);
        int n = npCSVWriteScene(data, buffer);
        std::string text(buffer, n > 0 ? (size_t)n : 0);
        free(buffer);
        return text;
    }
    // Looks for the ".saving-" mark of the temporary file in the names directly inside the test
    // folder; subfolders are not searched.
    bool noTempLeft() {
        for (auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.path().string().find(".saving-") != std::string::npos) return false;
        return true;
    }
};

// ## file-1: a load by name reads from the program's folder; absolute names as given
TEST_F(FileTest, LoadByName) {
    std::string folder = exeFolder();
    // The process id keeps the name apart from that of another run, since this file has to lie in
    // the program's real folder and not in the test's own.
    std::string name = "vexa-file-test-" + std::to_string(getpid()) + ".csv";
    std::string text = npTestHeader() + pinLine(10);
    ASSERT_TRUE(npTestWriteFile(folder + name, text));
    std::string out = loadPath(name);
    // Removed before the first check, so a failed expectation cannot leave the file beside the
    // executable.
    unlink((folder + name).c_str());
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // The line keeps the length of the full executable path, with a NUL for each character of the
    // program's name. For "/a/b/test" (9 characters) the folder "/a/b/" takes 5 and 4 NULs follow.
    // Only the count from readlink is used here, because readlink does not terminate its buffer.
    std::string cwd_line = "CWD Path: " + folder + std::string((size_t)n - folder.size(), '\0') + "\n";
    std::string expected_start = cwd_line + "\nOpen File: " + folder + name + "\nReading File...\n" +
                                 "Bytes Read: " + std::to_string(text.size()) + "\nLoading File\n" +
                                 "File Version 2 Contents:\n";
    EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);          // file-1.1
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "Done\n\n");

    std::string absolute = dir.file("abs.csv");                               // file-1.2
    ASSERT_TRUE(npTestWriteFile(absolute, text));
    out = loadPath(absolute);
    EXPECT_NE(out.find("\nOpen File: " + absolute + "\n"), std::string::npos);
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);

    out = loadPath(dir.file("missing.csv"));                                 // file-1.3
    EXPECT_NE(out.find("Failed to open/create file: No such file or directory\n"
                       "err 4288 - cannot open file \n"), std::string::npos);

    // The slash and 300 letters make 301 characters, over the limit of 259. The path must be
    // refused before it is announced, hence the check that "Open File" is absent.
    std::string deep = "/" + std::string(300, 'd');                           // file-1.4
    out = loadPath(deep);
    EXPECT_NE(out.find("err 4284 - file path too long: 301 characters, max 259\n"), std::string::npos);
    EXPECT_EQ(out.find("Open File"), std::string::npos);
}

// ## file-2: empty, header-only and unterminated files; every line-end form
TEST_F(FileTest, TextForms) {
    std::string empty = dir.file("empty.csv");
    ASSERT_TRUE(npTestWriteFile(empty, ""));
    // Taken before the load to show that a file of zero bytes leaves the scene as it was, whereas
    // a header alone counts as a load of 0 nodes.
    int32_t nodes = data->node_count;
    std::string out = loadPath(empty);                                        // file-2.1
    EXPECT_NE(out.find("Reading File...\nerr 4218 - file read failure, returned: 0\n"
                       "Bytes Read: 0\nerr 4287 - zero bytes read\n"), std::string::npos);
    EXPECT_EQ(data->node_count, nodes);

    out = npTestLoadText(data, npTestHeader());                               // file-2.2
    EXPECT_NE(out.find("\nNode Count: 0\n"), std::string::npos);
    // With no node line to select, the selection falls to the root at index 2.
    EXPECT_EQ(data->selected_node, data->root_nodes[2]);
    EXPECT_EQ(data->root_index, 2);

    // Three nodes but only two new roots: 10 and 12 stand alone and 11 hangs under 10. Each form
    // below must therefore add 3 nodes and 2 roots, give the first new root one child and leave 12
    // selected.
    std::string lf = npTestHeader() + pinLine(10) + pinLine(11, 10, 1) + pinLine(12);
    struct Case { const char* tn; std::string text; } kCases[] = {
        {"file-2.3 line feeds", lf},
        {"file-2.4 no final line feed", lf.substr(0, lf.size() - 1)},
        {"file-2.5 CR LF", std::regex_replace(lf, std::regex("\n"), "\r\n")},
        {"file-2.6 lone CR", std::regex_replace(lf, std::regex("\n"), "\r")},
    };
    for (const Case& c : kCases) {
        // Earlier cases leave their roots in place, so the new ones start at this index.
        int32_t roots = data->root_count;
        out = npTestLoadText(data, c.text);
        EXPECT_NE(out.find("\nNode Count: 3\n"), std::string::npos) << c.tn;
        EXPECT_EQ(data->root_count, roots + 2) << c.tn;
        EXPECT_EQ(data->root_nodes[roots]->child_count, 1) << c.tn;
        EXPECT_EQ(data->selected_node, data->root_nodes[data->root_count - 1]) << c.tn;
    }
}

// ## file-3: a second load adds pins again but reuses the fixed roots and presets
TEST_F(FileTest, LoadTwice) {
    capture([&] { npCommand(kNPcmdNew, data); });
    std::string text = sceneText();
    npTestLoadText(data, text);
    std::string out = npTestLoadText(data, text);
    // Three fixed roots stay single, and the new scene and the two loads add one pin root each: 3
    // + 3 = 6.
    EXPECT_EQ(data->root_count, 6);                                           // file-3.1
    EXPECT_EQ(data->root_nodes[1]->child_count, 4);                           // file-3.2
    // The 7 are the three fixed roots and the four children of root 1, which a load reuses. Each
    // of the three pin roots brings one child, so the total is 7 + 3 * 2 = 13.
    EXPECT_EQ(data->node_count, 7 + 3 * 2);
    EXPECT_EQ(data->root_nodes[4]->child_count, 1);
    EXPECT_NE(out.find("File Version 2 Contents:\n" + text.substr(0, 80)), std::string::npos);
    // The first node line is printed right after the header's first 80 characters.
    size_t first_line = text.find('\n') + 1;
    EXPECT_NE(out.find(text.substr(0, 80) + text.substr(first_line, 80) + "Processing Nodes...\n"),
              std::string::npos);
}

// ## file-4: a save reports its steps, writes the scene text and loads back
TEST_F(FileTest, SaveAndLoadBack) {
    capture([&] { npCommand(kNPcmdNew, data); });
    // A value that a new scene would not hold by itself, so finding it again in the other context
    // shows that it travelled through the file.
    data->root_nodes[3]->record_id = 4242;
    std::string path = dir.file("scene.csv");
    ASSERT_TRUE(npTestWriteFile(path, "old"));
    // The save goes through a temporary file, so the old file's permission bits survive only if
    // they are carried over to the new one.
    chmod(path.c_str(), 0640);
    std::string text = sceneText();
    std::string out = save(path);
    // A save echoes the first 79 characters of the text, one fewer than the 80 a load prints.
    std::string expected = "\nSave File: " + path + "\nProcessing...\nWriting...\nBytes Written: " +
                           std::to_string(text.size()) + "\nFile Contents:\n" + text.substr(0, 79) +
                           "\nDone\n\n";
    EXPECT_EQ(out, expected);                                                 // file-4.1
    EXPECT_EQ(npTestReadFile(path), text);                                    // file-4.2
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);                                      // file-4.3
    EXPECT_TRUE(noTempLeft());

    // A fresh context has no pins yet, so the 4 roots are its three fixed ones and the single pin
    // read from the file.
    NPdata* other = npTestNewData();                                          // file-4.4
    capture([&] { npFileLoad(path.c_str(), other); });
    EXPECT_EQ(other->root_count, 4);
    EXPECT_EQ(other->root_nodes[3]->record_id, 4242);
    npTestFreeData(other);

    // file-4.5: code 4 saves VEXA0001.CSV into the working directory.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Command 4 takes no path and writes a relative name, so the working directory decides where
    // the file lands. It is put back at the end because the whole process shares it.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    out = capture([&] { npFileCommand(kNPcmdSaveFile, data); });
    EXPECT_EQ(npTestReadFile(dir.file("VEXA0001.CSV")), text);
    EXPECT_EQ(capture([&] { npFileCommand(108, data); npFileCommand(109, data); }), "");
    ASSERT_EQ(chdir(cwd), 0);
}

// ## file-5: a save that cannot finish leaves the old file as it was
TEST_F(FileTest, FailedSaveKeepsOldFile) {
    std::string out = save(dir.path + "/no/such/folder/scene.csv");          // file-5.1
    EXPECT_EQ(out, "\nSave File: " + dir.path + "/no/such/folder/scene.csv\n"
                   "Failed to open/create file: No such file or directory\n"
                   "err 4215 - file open failed, cannot write file\n");

    std::string path = dir.file("keep.csv");                                  // file-5.2
    ASSERT_TRUE(npTestWriteFile(path, "previous contents\n"));
    out = save(dir.path);                                                     // a folder
    EXPECT_NE(out.find("err 4215 - file open failed, cannot write file\n"), std::string::npos);

    // file-5.4: devices are refused by name and stay devices; nothing is written.
    for (const char* device : {"/dev/null", "/dev/full"}) {
        out = save(device);
        EXPECT_EQ(out, std::string("\nSave File: ") + device + "\nFailed to open/create file: Invalid argument\n"
                       "err 4215 - file open failed, cannot write file\nNot saved: " + device +
                       " is not a regular file (a FIFO, socket, device or folder)\n") << device;
        struct stat st;
        ASSERT_EQ(stat(device, &st), 0);
        // Putting a regular file in the device's place would also look like a finished save, so
        // the type is checked as well as the message.
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // file-5.3: the disk fills part-way (a file size limit stands in for it).
    for (int i = 0; i < 5; i++) capture([&] { npCommand(kNPcmdNew, data); });
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // back afterwards.
    small.rlim_cur = 3000;
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with "File too large", the error the save must report.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    out = save(path);
    // Restored before the checks, since the limit holds for every file this process writes, not
    // just the scene.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_NE(out.find("Bytes Written: 3000\n"), std::string::npos);
    EXPECT_NE(out.find("of " + std::to_string(sceneText().size()) + " bytes written, file not replaced\n"
                       "Not saved: " + path + ": File too large\n"),
              std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 6), "Done\n\n");
    EXPECT_EQ(npTestReadFile(path), "previous contents\n");
    EXPECT_TRUE(noTempLeft());
}

// ## file-6: a scene larger than the text buffer is refused and nothing is replaced
TEST_F(FileTest, SceneLargerThanBuffer) {
    // Widest floats everywhere: about 2,100 bytes a line, 64,000 lines.
    NPnode* first = nullptr;
    int32_t made = 0;
    size_t line = 0, total = 0;
    // Adds pin roots, each filled with children up to the per-node maximum, until the estimated
    // text passes the buffer size. At about 2,100 bytes a line, 64,000 lines come to some 134.4
    // million bytes, just over the 134,217,727 that fit.
    while (total <= kNPtextBufferSize) {
        NPnode* root = nullptr;
        capture([&] { root = npNodeNew(nullptr, data, kNPnodePin); });
        for (int i = 0; i < kNPnodeChildMax && total <= kNPtextBufferSize; i++) {
            NPnode* n = i == 0 ? root : npNodeNew(root, data, kNPnodePin);
            ASSERT_NE(n, nullptr);
            float* f = &n->rotate_vec.x;
            // Fills 28 floats in a row from rotate_vec.x, so it depends on those members lying
            // next to each other in NPnode. Moving or adding a member in that stretch changes what
            // is overwritten.
            for (int k = 0; k < 28; k++) f[k] = -FLT_MAX;
            n->limit_hi = n->limit_lo = n->proximity = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
            n->line_width = n->point_size = n->ratio = -FLT_MAX;
            if (!first) {
                first = n;
                char probe[kNPcsvLineMax * 2];
                // The node writer works through the context's cursor and end pointer, so both must
                // be set before a single line can be measured. That one length then stands for
                // every node, which avoids writing out the scene on each turn.
                data->write_cursor = probe;
                data->io.write_end = probe + sizeof probe;
                line = (size_t)npCSVWriteNode(n, data);
            }
            total += line;
            made++;
        }
    }
    std::string path = dir.file("big.csv");
    ASSERT_TRUE(npTestWriteFile(path, "previous contents\n"));
    std::string out = save(path);
    EXPECT_NE(out.find("Processing...\nerr 4220 - scene does not fit the 134217727-byte text buffer,"
                       " file not written\nDone\n\n"), std::string::npos) << made;
    EXPECT_EQ(npTestReadFile(path), "previous contents\n");
    EXPECT_TRUE(noTempLeft());
}

// ## file-7: the buffer bounds a load: a file of exactly its size loads, one more is refused
TEST_F(FileTest, FileSizeLimit) {
    // Both turns use the same path; O_TRUNC empties it first, so the second file is built afresh,
    // one byte longer.
    for (size_t size : {kNPtextBufferSize, kNPtextBufferSize + 1}) {
        std::string path = dir.file("sparse.csv");
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        std::string start = npTestHeader() + pinLine(10);
        ASSERT_EQ(write(fd, start.data(), start.size()), (ssize_t)start.size());
        // Extending the file leaves a hole, so 128 MiB need not be written. The NULs must not turn
        // into nodes, which is why exactly one root is expected from the full-size file.
        ASSERT_EQ(ftruncate(fd, (off_t)size), 0);  // the rest reads as NUL bytes
        close(fd);
        int32_t roots = data->root_count;
        std::string out = loadPath(path);
        if (size == kNPtextBufferSize) {
            EXPECT_NE(out.find("Bytes Read: 134217727\nLoading File\n"), std::string::npos);
            EXPECT_EQ(data->root_count, roots + 1);
        } else {
            // The count stops at the buffer size even though the file holds one byte more; the
            // error line is what tells the two cases apart.
            EXPECT_NE(out.find("Bytes Read: 134217727\n"
                               "err 4283 - file larger than 134217727 bytes, not loaded\n"),
                      std::string::npos);
            EXPECT_EQ(data->root_count, roots);
        }
    }
}

// ## file-8: loading from an opened file; none and empty
TEST_F(FileTest, LoadOpenFile) {
    // A missing handle gives 4298 and an empty file 4297, where a load by path gives 4288 and
    // 4287, so the code shows which way the file came in.
    EXPECT_EQ(capture([&] { npFileLoadOpen(nullptr, data); }), "err 4298 - cannot open file \n");
    std::string empty = dir.file("empty.csv");
    ASSERT_TRUE(npTestWriteFile(empty, ""));
    std::string out = capture([&] { npFileLoadOpen(fopen(empty.c_str(), "r"), data); });
    EXPECT_EQ(out, "Reading File...\nerr 4218 - file read failure, returned: 0\nBytes Read: 0\n"
                   "err 4297 - zero bytes read\n");
    std::string scene = dir.file("one.csv");
    ASSERT_TRUE(npTestWriteFile(scene, npTestHeader() + pinLine(10)));
    out = capture([&] { npFileLoadOpen(fopen(scene.c_str(), "r"), data); });
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);
}

}  // namespace

namespace {

// The line-by-line reading that the block scanner must reproduce exactly.
std::string readLineByLine(NPdata* data, const std::string& text) {
    return npTestCapture([&] {
        const char* p = text.data();
        const char* end = p + text.size();
        // Returns the start of the next line, or `end` when none follows. CR LF counts as one line
        // end; taken as two it would add a blank line and shift every later line number.
        auto skip = [&](const char* q) {
            while (q < end && *q != '\n' && *q != '\r') q++;
            if (q >= end) return end;
            return (*q == '\r' && q + 1 < end && q[1] == '\n') ? q + 2 : q + 1;
        };
        npPrintf("Processing Nodes...\n");
        memset(data->load_id_map, 0, kNPnodeMax * sizeof(NPnode*));
        data->orphan_count = data->load_line_count = 0;
        NPnode* last = nullptr;
        int32_t made = 0;
        int32_t number = 1;
        npLoadReportBegin(data);
        // The first skip passes the header, so the first node line is number 2. A last line
        // without a line end is still read, because the loop stops only when a line would start at
        // `end`.
        for (const char* line = p;;) {
            line = skip(line);
            number++;
            if (line >= end) break;
            npLoadReportSetLine(data, number);
            int32_t scan = 0;
            // Overwritten even when a line makes no node, so the summary after the loop appears
            // only if the final line read made one.
            last = npCSVReadNode(data, &scan, 2, line, end);
            if (last) made++;
            if (scan == kNPscanEnd) break;
        }
        if (last)
            npPrintf("\nid: %d   type: %d   branchLevel: %d   colorIndex: %d   recordID: %d\n",
                     last->id, last->type, last->branch_level, last->color_index, last->record_id);
        npLoadReportSetLine(data, 0);
        npAttachOrphans(data);
        npPrintf("\nNode Count: %d\n", made);
        npLoadReportEnd(data);
    });
}

// ## file-9: scanning thousands of lines in parallel gives exactly the line-by-line result
TEST_F(FileTest, BlockScanMatchesLineByLine) {
    std::string text = npTestHeader();
    // Mostly groups of three: i = 22 gives id 122 under parent 121. The special cases also break
    // some groups: i = 57 is a blank line, so ids 158 and 159 name a parent, 157, that does not
    // exist.
    for (int i = 0; i < 20000; i++) {
        int id = 100 + i;
        switch (i % 50) {
        case 7: text += "\n"; break;                                        // blank line
        case 13: text += pinLine(id).substr(0, 60) + "\r\n"; break;          // short line
        // The parent comes three lines later: id 121 names 124, which has not been read yet.
        case 21: text += pinLine(id, id + 3, 1); break;                     // an orphan
        case 33: text += npTestNodeLine({{1, std::to_string(id)}, {2, "9"}}); break;  // unknown root
        case 41: text += npTestNodeLine({{1, std::to_string(id)}, {2, "5"}, {94, "7"}}); break;
        default: text += (i % 3) ? pinLine(id, 100 + i - i % 3, 1) : pinLine(id); break;
        }
    }
    text += "   \n\n";
    NPdata* other = npTestNewData();
    std::string want = readLineByLine(other, text);
    std::string got = npTestLoadText(data, text);
    // Drops the opening lines and the echo of the file, which the line-by-line reading does not
    // print.
    got = got.substr(got.find("Processing Nodes...\n"));
    EXPECT_EQ(got.size(), want.size());
    // Compared as a plain truth value, since EXPECT_EQ would print both long texts on a mismatch.
    EXPECT_TRUE(got == want);
    EXPECT_EQ(data->node_count, other->node_count);
    std::string ours = sceneText();
    NPdata* mine = data;
    // sceneText reads the member, so it is pointed at the other context for one call and then put
    // back.
    data = other;
    std::string theirs = sceneText();
    data = mine;
    // The contexts share the process's id counter, so the ids differ; drop them.
    auto withoutIds = [](const std::string& scene) {
        std::string out;
        size_t at = 0;
        while (at < scene.size()) {
            // Every line must end in a line feed. Without one, `eol` would be npos, `at` would
            // wrap to 0 and the loop would start over.
            size_t eol = scene.find('\n', at);
            std::string line = scene.substr(at, eol - at);
            at = eol + 1;
            std::vector<std::string> cols;
            // The end of the line closes the last column as a comma would, and `<=` keeps an empty
            // one after a trailing comma: "7,5," gives "7", "5" and "".
            for (size_t s = 0, c; s <= line.size(); s = c + 1) {
                c = line.find(',', s);
                if (c == std::string::npos) c = line.size();
                cols.push_back(line.substr(s, c - s));
            }
            for (size_t i = 0; i < cols.size(); i++)
                if (i != 0 && i != 2 && i != 4 && i != 6) out += cols[i] + ",";
            out += "\n";
        }
        return out;
    };
    EXPECT_TRUE(withoutIds(ours) == withoutIds(theirs));
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), std::count(theirs.begin(), theirs.end(), '\n'));
    npTestFreeData(other);
}

// ## file-10: a regular file is mapped, anything else read; both give the same
// load, and an opened file is read from where it stands
TEST_F(FileTest, ReadAndMappedLoadsAgree) {
    std::string text = npTestHeader();
    for (int i = 0; i < 12000; i++) text += (i % 4) ? pinLine(100 + i, 100 + i - i % 4, 1) : pinLine(100 + i);
    // Whole pages: the mapped text ends where its mapping does.
    text.append((65536 - text.size() % 65536) % 65536, ' ');
    std::string path = dir.file("many.csv");
    ASSERT_TRUE(npTestWriteFile(path, text));
    // Cuts off the lines before the byte count, which differ because only the load by path
    // announces a file name.
    auto fromBytesRead = [](const std::string& out) { return out.substr(out.find("Bytes Read: ")); };

    std::string mapped = fromBytesRead(loadPath(path));
    int32_t mapped_nodes = data->node_count;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // A pipe holds far less than this text, so writing it all before the load starts would block
    // for good. The thread feeds it while the load reads, and closing the write end is what tells
    // the reader that the text is over.
    std::thread writer([&] {
        for (size_t at = 0; at < text.size();) {
            ssize_t n = write(pipe_fds[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            // A write may take only part of what is offered, so the next one goes on from there.
            at += (size_t)n;
        }
        close(pipe_fds[1]);
    });
    NPdata* other = npTestNewData();
    std::string piped = npTestCapture([&] { npFileLoadOpen(fdopen(pipe_fds[0], "r"), other); });
    writer.join();
    EXPECT_TRUE(fromBytesRead(piped) == mapped) << "file-10.1";
    EXPECT_EQ(other->node_count, mapped_nodes) << "file-10.1";
    npTestFreeData(other);

    FILE* opened = fopen(path.c_str(), "r");
    ASSERT_NE(opened, nullptr);
    // Takes one character, so the load must begin at the second and report one byte fewer. The
    // stream may have buffered far more than that, so the position has to be the stream's and not
    // the descriptor's.
    ASSERT_EQ(fgetc(opened), 'i');
    std::string out = capture([&] { npFileLoadOpen(opened, data); });
    EXPECT_NE(out.find("Bytes Read: " + std::to_string(text.size() - 1) + "\n"), std::string::npos)
        << "file-10.2";
}

}  // namespace
