// SPDX-License-Identifier: MIT
// The program folder, the dialog kinds (with a scripted chooser answer), the
// unshared open and the record page handed to a fake opener on PATH.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/command.h"
#include "commands/file.h"
#include "io/dialog.h"
#include "io/file.h"
#include "io/io_support.h"
#include "platform/platform.h"
#include "support/context.h"

namespace {

// The scripted chooser: answers with s_choice (or cancels when it is empty) and
// records what it was asked.
std::string s_choice;
std::vector<std::pair<int, size_t>> s_asked;

bool scriptedAnswer(int mode, char* path, size_t capacity) {
    s_asked.push_back({mode, capacity});
    if (s_choice.empty() || s_choice.size() >= capacity) return false;
    memcpy(path, s_choice.c_str(), s_choice.size() + 1);
    return true;
}

class DialogTest : public ContextTest {
protected:
    NPtestDir dir;
    void SetUp() override {
        ContextTest::SetUp();
        s_choice.clear();
        s_asked.clear();
        npPlatformSetChooseAnswer(scriptedAnswer);
    }
    void TearDown() override {
        npPlatformSetChooseAnswer(nullptr);
        ContextTest::TearDown();
    }
};

// ## dialog-1: the program folder is the executable's, with its closing "/"
TEST_F(DialogTest, AppPath) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string full(exe, (size_t)n);
    std::string folder = full.substr(0, full.rfind('/') + 1);
    char path[kNPpathMax];
    int32_t length = 0;
    std::string out = capture([&] { npGetAppPath(path, &length); });
    EXPECT_EQ(std::string(path), folder);                                      // dialog-1.1
    EXPECT_EQ(length, (int32_t)full.size());                                   // dialog-1.2
    EXPECT_EQ(out, "CWD Path: " + folder + std::string(full.size() - folder.size(), '\0') + "\n");
}

// ## dialog-2: no dialog kind creates, truncates or changes the file it is given
TEST_F(DialogTest, KindsNeverTouchTheChoice) {
    std::string chosen = dir.file("chosen.csv");
    std::string text = npTestHeader() + npTestNodeLine({{1, "10"}, {2, "5"}});
    ASSERT_TRUE(npTestWriteFile(chosen, text));
    struct stat before;
    ASSERT_EQ(stat(chosen.c_str(), &before), 0);
    s_choice = chosen;
    for (int32_t kind = 0; kind <= 7; kind++) {
        void* result = nullptr;
        std::string out = capture([&] { result = npFileDialog(data, kind); });
        bool open = kind == 0 || kind == 1 || kind == 5;
        bool saving = kind >= 2 && kind <= 6 && !open;
        const char* expected = open ? "File Open\n" : saving ? "\nSave File Dialog Function Called\n" : "";
        EXPECT_EQ(out, expected) << kind;
        if (kind == 1) {
            ASSERT_NE(result, nullptr);
            char first[3] = {};
            EXPECT_EQ(fread(first, 1, 2, (FILE*)result), 2u);
            EXPECT_STREQ(first, "id");
            fclose((FILE*)result);
        } else if (kind == 4) {
            EXPECT_EQ(std::string((const char*)result), chosen);
        } else {
            EXPECT_EQ(result, nullptr) << kind;
        }
    }
    struct stat after;
    ASSERT_EQ(stat(chosen.c_str(), &after), 0);
    EXPECT_EQ(npTestReadFile(chosen), text);                                   // dialog-2.1
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, files++;
    EXPECT_EQ(files, 1u);                                                      // dialog-2.2
    // The buffers offered: 260 characters for open, 1040 for save.
    EXPECT_EQ(s_asked[0], std::make_pair((int)kNPchooseOpen, (size_t)260));
    EXPECT_EQ(s_asked[2], std::make_pair((int)kNPchooseSave, (size_t)1040));

    // dialog-2.3: the commands behind the dialogs: code 2 loads the choice.
    std::string out = capture([&] { npFileCommand(kNPcmdOpenFile, data); });
    EXPECT_EQ(out.find("File Open\nReading File...\n"), 0u);
    EXPECT_NE(out.find("\nNode Count: 1\n"), std::string::npos);
    for (int32_t code : {kNPcmdOpenDialog, kNPcmdSaveDialog, kNPcmdSaveDialog2, kNPcmdOpenDialog2})
        capture([&] { npFileCommand(code, data); });
    EXPECT_EQ(npTestReadFile(chosen), text);
}

// ## dialog-2b: the save-as kind asks the chooser that may name a new file, and
// hands its path back without writing anything
TEST_F(DialogTest, SaveAsNamesANewFile) {
    s_choice = dir.file("new name.csv");
    const char* path = nullptr;
    EXPECT_EQ(capture([&] { path = (const char*)npFileDialog(data, kNPdialogSaveAs); }), "");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), s_choice);
    ASSERT_EQ(s_asked.size(), 1u);
    EXPECT_EQ(s_asked[0], std::make_pair((int)kNPchooseSaveAs, (size_t)1040));
    EXPECT_FALSE(std::filesystem::exists(s_choice));
    s_choice.clear();
    EXPECT_EQ(capture([&] { path = (const char*)npFileDialog(data, kNPdialogSaveAs); }),
              "Save As cancelled\n");
    EXPECT_EQ(path, nullptr);
}

// ## dialog-3: cancelled dialogs and a file someone else holds
TEST_F(DialogTest, CancelAndInUse) {
    s_choice.clear();
    EXPECT_EQ(capture([&] { npFileCommand(kNPcmdOpenFile, data); }),
              "File Open Dialog cancelled by user\nerr 4298 - cannot open file \n");   // dialog-3.1
    EXPECT_EQ(capture([&] { npFileDialog(data, kNPdialogSavePath); }),
              "\nSave File Dialog Function Called\n\nSave Returned False\n");           // dialog-3.2
    std::string held = dir.file("held.csv");
    ASSERT_TRUE(npTestWriteFile(held, "x"));
    int fd = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    s_choice = held;
    FILE* file = nullptr;
    EXPECT_EQ(capture([&] { file = npOpenFileDialog(); }), "");                         // dialog-3.3
    EXPECT_EQ(file, nullptr);
    close(fd);
    EXPECT_EQ(capture([&] { file = npOpenFileDialog(); }), "File Open\n");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(npPlatformOpenUnshared(held.c_str()), nullptr);   // held by us now
    fclose(file);
}

// ## dialog-4: the record page reaches the opener as one argument, never a shell
TEST_F(DialogTest, RecordPageOpener) {
    std::string script = dir.file("xdg-open");
    std::string out_file = dir.file("argv.txt");
    ASSERT_TRUE(npTestWriteFile(script,
        "#!/bin/sh\n"
        "printf '%s\\n' \"$#\" > \"$VEXA_ARGV_OUT.tmp\"\n"
        "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$VEXA_ARGV_OUT.tmp\"; done\n"
        "mv \"$VEXA_ARGV_OUT.tmp\" \"$VEXA_ARGV_OUT\"\n"));
    chmod(script.c_str(), 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path + ":" + old_path).c_str(), 1);
    setenv("VEXA_ARGV_OUT", out_file.c_str(), 1);

    std::string pwned = dir.file("pwned");
    std::string address = "http://example.test/rec?q=a b&c=d;touch " + pwned + " $(touch " + pwned +
                          ") `touch " + pwned + "` '\"|";
    strcpy(data->record_page_address, address.c_str());
    data->selected_node->record_id = 42;
    struct Case { const char* tn; int32_t record_id; std::string expected; } kCases[] = {
        {"dialog-4.1", 42, "1\n[" + address + "?id=42]\n"},
        {"dialog-4.2", -7, "1\n[" + address + "?id=-7]\n"},
    };
    for (const Case& c : kCases) {
        unlink(out_file.c_str());
        data->selected_node->record_id = c.record_id;
        EXPECT_EQ(capture([&] { npFileCommand(kNPcmdRecordPage, data); }), "") << c.tn;
        // The opener runs on its own; wait for its record (not a timing check).
        for (int i = 0; i < 1000 && access(out_file.c_str(), F_OK) != 0; i++) npPlatformSleepMs(10);
        EXPECT_EQ(npTestReadFile(out_file), c.expected) << c.tn;
    }
    EXPECT_NE(access(pwned.c_str(), F_OK), 0);
    setenv("PATH", old_path.c_str(), 1);
    unsetenv("VEXA_ARGV_OUT");
}

// ## dialog-5: without a display the real chooser reports a cancel
TEST_F(DialogTest, NoDisplayIsCancel) {
    npPlatformSetChooseAnswer(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        FILE* file = nullptr;
        npConsoleCaptureBegin();
        file = npOpenFileDialog();
        const char* save = npSaveFileDialog();
        std::string out = npConsoleCaptureEnd();
        bool ok = !file && !save &&
                  out == "File Open Dialog cancelled by user\n"
                         "\nSave File Dialog Function Called\n\nSave Returned False\n";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
