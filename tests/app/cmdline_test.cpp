// SPDX-License-Identifier: MIT
// The command lines of both programs: one table of argument lists drives the
// viewer's and the importer's readers, which must agree on every case; then
// what is particular to each.
#include "app/cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/frame.h"
#include "import/cmdline.h"
#include "support/context.h"

namespace {

// What one reading of a command line came to.
struct Outcome {
    // A status of 0 or more ends the program: 0 once help or the version is printed, 2 when the
    // line is refused. Operands are collected only for -1.
    int status;                          // -1: the program starts
    std::string out, err;                // standard output, the error stream
    std::vector<std::string> operands;   // the arguments that are not options
};

// A writable argv of the words, as the system hands it over.
struct Argv {
    // Owns the characters that argv points into, so an Argv must outlive each use of its pointers.
    // A copy would still point into the strings of the one it was copied from.
    std::vector<std::string> words;
    std::vector<char*> argv;
    Argv(const char* program, std::vector<std::string> args) : words(std::move(args)) {
        // The program name goes in before any pointer is taken: inserting moves the strings, and
        // short ones keep their characters inside the object, so earlier pointers would dangle.
        words.insert(words.begin(), program);
        for (std::string& w : words) argv.push_back(w.data());
        // The closing null is not counted by argc(): for "vexa in", argc is 2 while this vector
        // holds 3 entries.
        argv.push_back(nullptr);
    }
    int argc() const { return int(words.size()); }
};

// Returns all that was written to a temporary file and closes it, so the caller must not use the
// stream afterwards. Closing also deletes the file, as it came from tmpfile().
std::string readBack(FILE* file) {
    std::string text;
    // Besides going back to the start, a reposition is required between writing and reading the
    // same stream.
    rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    fclose(file);
    return text;
}

class CmdLineTest : public ContextTest {
protected:
    // The viewer's reader is handed only an error stream, so its standard output has to be caught
    // by capture(). Operands are copied into strings, which keeps the Outcome valid after the argv
    // and the parsed line are gone.
    Outcome runViewer(const std::vector<std::string>& args) {
        Argv a("vexa", args);
        // Copies the pointers, not the text: the later comparison notices entries that were
        // reordered, replaced or set to null, as some option parsers do, but not a change to the
        // characters themselves.
        const std::vector<char*> before = a.argv;
        FILE* errors = tmpfile();
        Outcome o;
        NPcmdLine line;
        o.out = capture([&] { o.status = npCmdLineParse(a.argc(), a.argv.data(), &line, errors); });
        o.err = readBack(errors);
        EXPECT_EQ(a.argv, before) << "argv changed";
        // Skips the program name in front and the null at the end: {vexa, in, null} yields only
        // "in". Writing i + 1 < size() rather than i < size() - 1 keeps an empty vector from
        // wrapping around.
        if (o.status < 0)
            for (size_t i = 1; i + 1 < line.argv.size(); i++) o.operands.push_back(line.argv[i]);
        return o;
    }
    // This reader takes both streams as arguments, so no capture is needed. Its inputs hold
    // neither a program name nor a closing null, and the loop below takes them whole.
    Outcome runImporter(const std::vector<std::string>& args) {
        Argv a("vexa-import", args);
        const std::vector<char*> before = a.argv;
        FILE* out = tmpfile();
        FILE* errors = tmpfile();
        Outcome o;
        NPimportCmdLine line;
        o.status = npImportCmdLineParse(a.argc(), a.argv.data(), &line, out, errors);
        o.out = readBack(out);
        o.err = readBack(errors);
        EXPECT_EQ(a.argv, before) << "argv changed";
        if (o.status < 0)
            for (const char* v : line.inputs) o.operands.push_back(v);
        return o;
    }
};

// Each program's names for the placeholders of the table: PROG, and VALUED, an
// option that takes a value named FILE.
struct Tool {
    const char* program;
    const char* valued;
};
constexpr Tool kViewer = {"vexa", "--screenshot"};
constexpr Tool kImporter = {"vexa-import", "--output"};

// Turns "PROG: option 'VALUED' needs a value (FILE)" into "vexa: option '--screenshot' needs a
// value (FILE)" for the viewer. Arguments and expected texts both pass through here, so they stay
// in step.
std::string fill(std::string text, const Tool& tool) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"PROG", tool.program},
                                   {"VALUED", tool.valued}}) {
        // The search resumes after the inserted text, so a replacement that contained its own
        // placeholder could not loop forever.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    }
    return text;
}

// ## cmdline-1: both programs read the same command lines the same way
TEST_F(CmdLineTest, BothProgramsAgree) {
    const std::string kTry = "\nTry 'PROG --help' for more information.\n";
    // The abbreviation rows depend on both option lists: a new option starting with "he", "vers"
    // or "qui" in either program would make its row ambiguous, while "--s" must keep matching
    // several. The row with --help and -x shows that a bad option later on the line wins over
    // help, with nothing printed to standard output.
    static const struct {
        std::vector<std::string> args;
        int status;
        const char* out;                    // the start of standard output
        std::string err;                    // the whole error stream
        std::vector<std::string> operands;  // when it starts
    } kCases[] = {
        {{"--help"}, 0, "Usage: PROG ", "", {}},
        {{"-h"}, 0, "Usage: PROG ", "", {}},
        {{"in", "--he"}, 0, "Usage: PROG ", "", {}},             // a unique abbreviation
        {{"--version"}, 0, "PROG " VEXA_VERSION "\n", "", {}},
        {{"--vers"}, 0, "PROG " VEXA_VERSION "\n", "", {}},
        {{"--version=yes"}, 2, "", "PROG: option '--version' takes no value" + kTry, {}},
        {{"--bogus"}, 2, "", "PROG: unknown option '--bogus'" + kTry, {}},
        {{"--bogus=1", "in"}, 2, "", "PROG: unknown option '--bogus'" + kTry, {}},
        {{"-x"}, 2, "", "PROG: unknown option '-x'" + kTry, {}},
        {{"-qx"}, 2, "", "PROG: unknown option '-x'" + kTry, {}},  // letters combine
        {{"--help", "-x"}, 2, "", "PROG: unknown option '-x'" + kTry, {}},
        {{"--s"}, 2, "", "PROG: option '--s' is ambiguous" + kTry, {}},
        {{"in", "VALUED"}, 2, "", "PROG: option 'VALUED' needs a value (FILE)" + kTry, {}},
        {{"VALUED=out.x", "in"}, -1, "", "", {"in"}},
        {{"VALUED", "out.x", "in"}, -1, "", "", {"in"}},
        {{"-q", "in"}, -1, "", "", {"in"}},
        {{"--qui", "in"}, -1, "", "", {"in"}},
        {{}, -1, "", "", {}},
        {{"-"}, -1, "", "", {"-"}},                                // standard input
        {{"a", "--", "-x", "--help", "-"}, -1, "", "", {"a", "-x", "--help", "-"}},
        {{"b", "--", "--"}, -1, "", "", {"b", "--"}},
    };
    for (const Tool& tool : {kViewer, kImporter}) {
        for (const auto& c : kCases) {
            std::vector<std::string> args;
            std::string shown = tool.program;
            for (const std::string& a : c.args) {
                args.push_back(fill(a, tool));
                shown += " " + args.back();
            }
            // Names the filled-in command line in any failure, since the checks below are shared
            // by all rows and both programs.
            SCOPED_TRACE(shown);
            const bool viewer = strcmp(tool.program, "vexa") == 0;
            const Outcome o = viewer ? runViewer(args) : runImporter(args);
            EXPECT_EQ(o.status, c.status);
            const std::string out = fill(c.out, tool);
            // Compares only the beginning, because the usage text goes on. If the output is
            // shorter than expected, substr returns what there is and the check fails.
            EXPECT_EQ(o.out.substr(0, out.size()), out);
            // An empty prefix matches any output, so rows that expect silence need this exact
            // check.
            if (out.empty()) {
                EXPECT_EQ(o.out, "");
            }
            EXPECT_EQ(o.err, fill(c.err, tool));
            if (c.status < 0) {
                EXPECT_EQ(o.operands, c.operands);
            }
        }
    }
}

// ## cmdline-2: the viewer's own options: --set gives values in order, but is a
// file after "--"; -q sets quiet; the batch options
TEST_F(CmdLineTest, ViewerOptions) {
    // Both spellings of --set occur, and "--set=b=2" is cut at the first equals sign only, leaving
    // "b=2". After "--" the words "--set" and "c=3" are plain operands, hence two sets rather than
    // three.
    Argv a("vexa", {"--set", "a=1", "x.csv", "--set=b=2", "-q", "--", "--set", "c=3"});
    NPcmdLine line;
    ASSERT_EQ(npCmdLineParse(a.argc(), a.argv.data(), &line, nullptr), -1);
    // The size is asserted, not just expected, so that the indexing below cannot run past the end.
    ASSERT_EQ(line.sets.size(), 2u);
    EXPECT_STREQ(line.sets[0], "a=1");
    EXPECT_STREQ(line.sets[1], "b=2");
    EXPECT_TRUE(line.quiet);
    EXPECT_FALSE(line.batch.active);
    // The program name, three operands and the closing null, which is part of the vector.
    ASSERT_EQ(line.argv.size(), 5u);
    EXPECT_STREQ(line.argv[0], "vexa");
    EXPECT_STREQ(line.argv[1], "x.csv");
    EXPECT_STREQ(line.argv[2], "--set");
    EXPECT_STREQ(line.argv[3], "c=3");
    EXPECT_EQ(line.argv[4], nullptr);

    // The whole lower-case prefix through "://" must stand at the very start. A file whose name
    // merely begins with "http" stays a file, and "./" in front makes a file of anything.
    static const struct { const char* arg; bool page; } kPages[] = {
        {"http://records.example.test/show", true}, {"https://records.example.test/", true},
        {"httpd_sample.csv", false}, {"http", false}, {"https:/x", false}, {"HTTP://x", false},
        {"ftp://x", false}, {"./http://x", false},
    };
    for (const auto& p : kPages) EXPECT_EQ(npArgIsPageAddress(p.arg), p.page) << p.arg;
}

// ## cmdline-3: what the importer needs beyond its options
TEST_F(CmdLineTest, ImporterNeeds) {
    // A --dir folder counts as the one input, so adding a file to it is refused. With "-o s.csv",
    // s.records.csv is refused as input just like s.csv itself.
    static const struct {
        std::vector<std::string> args;
        const char* err;       // the first line on the error stream, "" when it runs
        const char* input;
    } kCases[] = {
        {{"t.csv", "-o", "s.csv"}, "", "t.csv"},
        {{"-", "-o", "s.csv"}, "", "-"},
        {{"--dir", "/tmp", "-o", "s.csv"}, "", "/tmp"},
        {{"-o", "s.csv"}, "vexa-import: no input given", ""},
        {{"t.csv"}, "vexa-import: no output given (-o SCENE.csv)", ""},
        {{"a.csv", "b.csv", "-o", "s.csv"}, "vexa-import: give one input", ""},
        {{"--dir", "/tmp", "a.csv", "-o", "s.csv"}, "vexa-import: give one input", ""},
        {{"s.csv", "-o", "s.csv"}, "vexa-import: the output would replace the input", ""},
        {{"s.records.csv", "-o", "s.csv"}, "vexa-import: the output would replace the input", ""},
        {{"t.csv", "-o", "s.csv", "--max-nodes", "0"}, "vexa-import: --max-nodes takes a count of 1 or more", ""},
        {{"t.csv", "-o", "s.csv", "--delimiter=x"}, "vexa-import: the delimiter is one of , ; | or tab", ""},
    };
    for (const auto& c : kCases) {
        Argv a("vexa-import", c.args);
        SCOPED_TRACE(c.err);
        NPimportCmdLine line;
        FILE* errors = tmpfile();
        int status = npImportCmdLineParse(a.argc(), a.argv.data(), &line, nullptr, errors);
        // The check runs only on a line the reader accepted. Both write to the same stream and
        // both refuse with 2, so a row does not tell which of them objected.
        if (status < 0) status = npImportCmdLineCheck(&line, errors);
        const std::string err = readBack(errors);
        if (!*c.err) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(err, "");
            EXPECT_EQ(line.options.input, c.input);
        } else {
            EXPECT_EQ(status, 2);
            // Compares the entire stream, so a second complaint after the first would fail too.
            EXPECT_EQ(err, std::string(c.err) + "\nTry 'vexa-import --help' for more information.\n");
        }
    }
}

// ## cmdline-4: the usage texts name every option and what matters
TEST_F(CmdLineTest, UsageSaysWhatMatters) {
    const std::string usage = npCmdLineUsage();
    // These fragments are matched literally, case included, so rewording the usage text must keep
    // them or change this list with it.
    for (const char* part : {"FILE", "http://", "https://", "working directory", "--help", "--version",
                             "-q, --quiet", "--set=KEY=VALUE", "standard input", "Shift+Tab", "wheel",
                             "close the window to quit", "Ctrl+Q", "Ctrl+Z", "F1", "VEXA0001.CSV",
                             "program's folder", "share/vexa", "XDG_PICTURES_DIR"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    const std::string import_usage = npImportUsage();
    int count = 0;
    // The names come from the importer's own option table, so an option added there fails here
    // until the usage text mentions it. The viewer's list above is kept by hand.
    const NParg* options = npImportCmdLineOptions(&count);
    for (int i = 0; i < count; i++)
        EXPECT_NE(import_usage.find(std::string("--") + options[i].name), std::string::npos)
            << options[i].name;
}

}  // namespace
