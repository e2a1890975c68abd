// The command line: which argument lists end the program before start-up, with
// what status and words, and which arguments are left for the first frame.
#include "app/cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/frame.h"
#include "support/context.h"

namespace {

class CmdLineTest : public ContextTest {
protected:
    // A writable argv of the words, as the system hands it over.
    std::vector<std::string> words;
    std::vector<char*> argv;
    void make(std::vector<std::string> args) {
        words = std::move(args);
        words.insert(words.begin(), "vexa");
        argv.clear();
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
    }
};

// ## cmdline-1: --help and --version end the program at once with status 0;
// a wrong option ends it with status 2; everything else starts it
TEST_F(CmdLineTest, CheckEndsOrStarts) {
    static const struct {
        std::vector<std::string> args;
        bool ends;
        int status;
        const char* printed;   // the start of what goes to standard output
    } kCases[] = {
        {{"--help"}, true, 0, "Usage: vexa [OPTION]... [FILE]... [ADDRESS]\n"},
        {{"-h"}, true, 0, "Usage: vexa"},
        {{"demo.csv", "--help", "-x"}, true, 0, "Usage: vexa"},
        {{"--version"}, true, 0, "vexa 1.0.0\n"},
        {{"-x"}, true, 2, ""},
        {{"--colour"}, true, 2, ""},
        {{"--help=yes"}, true, 2, ""},
        {{"-hx"}, true, 2, ""},
        {{}, false, 0, ""},
        {{"demo.csv", "http://records.example.test/"}, false, 0, ""},
        {{"-", "--", "-x", "--help"}, false, 0, ""},   // after "--" every word is a name
    };
    for (const auto& c : kCases) {
        make(c.args);
        int status = -1;
        bool ends = false;
        testing::internal::CaptureStderr();
        std::string out = capture([&] { ends = npCmdLineCheck((int)words.size(), argv.data(), &status); });
        std::string err = testing::internal::GetCapturedStderr();
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(ends, c.ends) << what;
        if (c.ends) {
            EXPECT_EQ(status, c.status) << what;
        }
        EXPECT_EQ(out.substr(0, strlen(c.printed)), c.printed) << what;
        if (c.status == 2) {
            EXPECT_NE(err.find("vexa: "), std::string::npos) << what << ": " << err;
            EXPECT_NE(err.find("Usage: vexa"), std::string::npos) << what << ": usage on the error stream";
            EXPECT_EQ(out, "") << what;
        } else {
            EXPECT_EQ(err, "") << what;
        }
    }
}

// ## cmdline-2: the usage text names the arguments, the main keys and the files
TEST_F(CmdLineTest, UsageSaysWhatMatters) {
    const std::string usage = npCmdLineUsage();
    for (const char* part : {"FILE", "http://", "https://", "working directory", "--help", "--version",
                             "Shift+Tab", "wheel", "close the window to quit", "VEXA0001.CSV",
                             "program's folder"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

// ## cmdline-3: the options leave the other arguments, in order, for the first
// frame; only http:// and https:// make a page address
TEST_F(CmdLineTest, ApplyKeepsArguments) {
    make({"a.csv", "--", "-b.csv", "http://x.test/?q=1"});
    ASSERT_TRUE(npCmdLineApply(data, (int)words.size(), argv.data()));
    ASSERT_EQ(data->argc, 4);
    EXPECT_STREQ(data->argv[1], "a.csv");
    EXPECT_STREQ(data->argv[2], "-b.csv");
    EXPECT_STREQ(data->argv[3], "http://x.test/?q=1");
    EXPECT_EQ(data->argv[4], nullptr);

    static const struct { const char* arg; bool page; } kPages[] = {
        {"http://records.example.test/show", true}, {"https://records.example.test/", true},
        {"httpd_sample.csv", false}, {"http", false}, {"https:/x", false}, {"HTTP://x", false},
        {"ftp://x", false}, {"./http://x", false},
    };
    for (const auto& p : kPages) EXPECT_EQ(npArgIsPageAddress(p.arg), p.page) << p.arg;
}

}  // namespace
