// SPDX-License-Identifier: MIT
// The batch options: read with the rest of the command line before the files
// are processed, with their values checked.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/batch.h"
#include "app/cmdline.h"

namespace {

// The result of one parse, together with everything its pointers need to stay valid. The file
// names in `options` are plain char pointers into the argument strings, so a Taken has to travel
// with its `storage`.
struct Taken {
    // A negative result of the parser is stored as 0 here, and `kept` is filled in that case
    // alone.
    int status;
    NPbatchOptions options;
    std::vector<std::string> kept;
    std::string console;
    std::vector<std::string> storage;  // the arguments the options point into
    bool argv_kept;                    // the vector as the system gave it
};

// Builds a system-like argv from `args`, parses it and collects the outcome. `args` comes by value
// because its strings become the argument memory; the program name goes in first, so a test lists
// just what follows it.
Taken take(std::vector<std::string> args) {
    args.insert(args.begin(), "vexa");
    std::vector<char*> argv;
    // From here on `args` must not grow or shrink: argv holds the addresses of its strings'
    // characters.
    for (std::string& a : args) argv.push_back(a.data());
    // The closing null that argv[argc] has by the C standard; argc counts the strings without it.
    argv.push_back(nullptr);
    int argc = int(args.size());
    Taken run = {};
    // The messages go to the error stream; here to a file read back.
    FILE* errors = tmpfile();
    EXPECT_NE(errors, nullptr);
    // A copy of the pointers, not of the text, so the later comparison notices arguments that were
    // moved, dropped or replaced in the vector.
    const std::vector<char*> before = argv;
    NPcmdLine line;
    const int status = npCmdLineParse(argc, argv.data(), &line, errors);
    // Negative means the program would go on. A parse that returned 0 itself would also give
    // status 0, but with `kept` empty, so the tests check both.
    run.status = status < 0 ? 0 : status;
    run.options = line.batch;
    run.argv_kept = argv == before;
    if (errors) {
        // The stream was written to; C requires a repositioning call before it can be read, and
        // reading has to start at the top.
        rewind(errors);
        char text[512];
        size_t n = fread(text, 1, sizeof text, errors);
        // fread adds no terminator, so the length is passed along; at most 512 bytes of messages
        // are seen.
        run.console.assign(text, n);
        fclose(errors);
    }
    if (status < 0) {
        EXPECT_EQ(line.argv.back(), nullptr);
        // Stops one short of the end: the last entry is the null checked above, and a std::string
        // cannot be made from it.
        for (size_t i = 0; i + 1 < line.argv.size(); i++) run.kept.push_back(line.argv[i]);
    }
    // Copying would not do: a short string can hold its characters inside the object itself, and
    // the pointers in `options` would then refer to the destroyed originals.
    run.storage = std::move(args);  // a moved vector keeps its strings where they are
    return run;
}

// ## batch-1: good options are read, files and other arguments stay in order
TEST(BatchOptions, Taken) {
    // Both ways of giving a value appear, as the next word and after `=`. `--play` takes none, so
    // the address behind it stays an ordinary argument.
    Taken run = take({"a.csv", "--screenshot", "out.png", "--size=1920x1080", "--frames", "30",
                    "--play", "http://x", "b.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.options.active);                                            // batch-1.1
    EXPECT_STREQ(run.options.screenshot, "out.png");
    EXPECT_EQ(run.options.movie, nullptr);
    EXPECT_EQ(run.options.width, 1920);
    EXPECT_EQ(run.options.height, 1080);
    EXPECT_EQ(run.options.frames, 30);
    EXPECT_TRUE(run.options.play);
    EXPECT_EQ(run.kept, (std::vector<std::string>{"vexa", "a.csv", "http://x", "b.csv"}));
    EXPECT_EQ(run.console, "");

    // `--` ends the options and is itself dropped. The `--frames` after it is therefore kept as a
    // plain argument, and frames and size show their defaults.
    run = take({"--movie=clip.mp4", "--", "--frames", "x.csv"});                // batch-1.2
    EXPECT_EQ(run.status, 0);
    EXPECT_STREQ(run.options.movie, "clip.mp4");
    EXPECT_EQ(run.options.frames, 1);
    EXPECT_EQ(run.options.width, 1280);
    EXPECT_EQ(run.options.height, 720);
    EXPECT_EQ(run.kept, (std::vector<std::string>{"vexa", "--frames", "x.csv"}));

    run = take({"demo.csv", "--screen", "s.png", "--fr=2"});                    // batch-1.3
    EXPECT_EQ(run.status, 0);                                     // unique abbreviations
    EXPECT_STREQ(run.options.screenshot, "s.png");
    EXPECT_EQ(run.options.frames, 2);
    EXPECT_EQ(run.kept, (std::vector<std::string>{"vexa", "demo.csv"}));
}

// ## batch-2: a wrong value or an option without its batch run: a message and 2
TEST(BatchOptions, Refused) {
    // `message` is the whole error output, compared exactly, so an extra or missing line fails as
    // well.
    struct Case { std::vector<std::string> args; const char* message; };
    // The numbers sit just outside the ranges: 0 and 1000001 for 1 to 1000000, 1 and 8193 for 2 to
    // 8192. `--screenshot` as the last word lacks a value, while `--screenshot=` has an empty one,
    // and the messages differ.
    const Case cases[] = {
        {{"--screenshot"},
         "vexa: option '--screenshot' needs a value (FILE)\nTry 'vexa --help' for more information.\n"},
        {{"demo.csv", "--screenshotx"},
         "vexa: unknown option '--screenshotx'\nTry 'vexa --help' for more information.\n"},
        {{"a.csv", "--movie=m.mp4", "b.csv", "--frames", ""},
         "vexa: --frames wants a whole number from 1 to 1000000, not \"\"\n"},
        {{"--screenshot="}, "vexa: --screenshot needs a file name\n"},
        {{"--movie", "m.mp4", "--frames", "0"},
         "vexa: --frames wants a whole number from 1 to 1000000, not \"0\"\n"},
        {{"--movie", "m.mp4", "--frames", "12x"},
         "vexa: --frames wants a whole number from 1 to 1000000, not \"12x\"\n"},
        {{"--screenshot", "s.png", "--frames", "1000001"},
         "vexa: --frames wants a whole number from 1 to 1000000, not \"1000001\"\n"},
        {{"--screenshot", "s.png", "--size", "640"},
         "vexa: --size wants WIDTHxHEIGHT, each from 2 to 8192 pixels, not \"640\"\n"},
        {{"--screenshot", "s.png", "--size", "1x480"},
         "vexa: --size wants WIDTHxHEIGHT, each from 2 to 8192 pixels, not \"1x480\"\n"},
        {{"--screenshot", "s.png", "--size", "640x8193"},
         "vexa: --size wants WIDTHxHEIGHT, each from 2 to 8192 pixels, not \"640x8193\"\n"},
        {{"--screenshot", "s.png", "--size", "-640x480"},
         "vexa: --size wants WIDTHxHEIGHT, each from 2 to 8192 pixels, not \"-640x480\"\n"},
        {{"--frames", "3", "demo.csv"},
         "vexa: --size, --frames and --play need --screenshot or --movie\n"},
        {{"--play"}, "vexa: --size, --frames and --play need --screenshot or --movie\n"},
    };
    for (const Case& c : cases) {
        Taken run = take(c.args);
        // Names the case in failures of the checks below; a failure inside take comes before it
        // and goes without.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, kNPbatchUsageStatus);
        EXPECT_EQ(run.console, c.message);
        EXPECT_TRUE(run.argv_kept) << "the arguments as they were";
    }
}

}  // namespace
