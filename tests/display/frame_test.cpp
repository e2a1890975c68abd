// SPDX-License-Identifier: MIT
// The frame driver: playback position and the one-time argument processing.
#include <string>

#include "display/frame.h"
#include "support/context.h"

namespace {

class FrameTest : public ContextTest {
protected:
    std::string frameWith(std::vector<std::string> args) {
        args.insert(args.begin(), "vexa");
        argv_store = args;
        argv_ptrs.clear();
        for (auto& a : argv_store) argv_ptrs.push_back(a.data());
        data->argc = (int32_t)argv_ptrs.size();
        data->argv = argv_ptrs.data();
        return capture([&] { npFrameUpdate(data); });
    }
    std::vector<std::string> argv_store;
    std::vector<char*> argv_ptrs;
};

// ## frame-1: the playback position cycles through frame_limit, 0 without data
TEST_F(FrameTest, Counter) {
    for (int i = 0; i < 3; i++) npFrameUpdate(data);
    EXPECT_EQ(data->frame_counter, 0);
    data->frame_limit = 3;
    static const int kExpected[] = {1, 2, 0, 1};
    for (int expected : kExpected) {
        npFrameUpdate(data);
        EXPECT_EQ(data->frame_counter, expected);
    }
}

// The playback rate the status line shows: steps counted over spans of half a
// second of the clock given, whatever the frame rate; none without a cycle.
TEST_F(FrameTest, PlaybackStepsPerSecond) {
    static const struct { int32_t limit; long long frame_us; int frames; float rate; } kCases[] = {
        {592, 20000, 60, 50.0f},    // mono at 50 fps
        {592, 35714, 60, 28.0f},    // anaglyph at 28 fps
        {592, 20000, 20, 0.0f},     // under half a second: not measured yet
        {1, 20000, 60, 0.0f},       // a file of 9 samples or fewer plays no cycle
    };
    for (const auto& c : kCases) {
        data->frame_limit = c.limit;
        data->frame.playback_steps_per_s = 0.0f;
        data->frame.playback_rate_us = 0;
        long long now = 1000000;
        for (int i = 0; i <= c.frames; i++, now += c.frame_us) npFramePlaybackRate(data, now);
        EXPECT_NEAR(data->frame.playback_steps_per_s, c.rate, 0.05f) << c.limit << " " << c.frame_us;
    }
    data->frame_limit = 0;
    npFramePlaybackRate(data, 5000000);
    EXPECT_EQ(data->frame.playback_steps_per_s, 0.0f);
}

// ## frame-2: arguments are processed once, at the first frame, each by itself
TEST_F(FrameTest, NoArguments) {
    EXPECT_EQ(frameWith({}), "");
    EXPECT_STREQ(data->record_page_address, kNPrecordPageDefault);
}

TEST_F(FrameTest, PageAddressesAndFiles) {
    std::string out = frameWith({"http://a.example/x?q=1&r=2 s", "HTTP.csv", "https://b.example/rec"});
    EXPECT_EQ(out.find("http://a.example/x?q=1&r=2 s\nflag: 1 \n"), 0u);
    EXPECT_NE(out.find("HTTP.csv\nflag: 0 \n"), std::string::npos);      // case-sensitive
    EXPECT_NE(out.find("https://b.example/rec\nflag: 1 \n"), std::string::npos);
    EXPECT_STREQ(data->record_page_address, "https://b.example/rec");   // the later one wins
    // Only the first frame processes them.
    EXPECT_EQ(capture([&] { npFrameUpdate(data); }), "");
}

TEST_F(FrameTest, OverlongPageAddressIsRefused) {
    std::string longest(kNPpageAddressMax - 1, 'h');
    longest.replace(0, 7, "http://");
    std::string too_long = longest + "x";
    std::string out = frameWith({too_long, longest});
    EXPECT_NE(out.find("err 4219 - page address too long: 4096 characters, max 4095\n"), std::string::npos);
    EXPECT_EQ(std::string(data->record_page_address), longest);
}

}  // namespace
