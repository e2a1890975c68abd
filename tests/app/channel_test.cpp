// SPDX-License-Identifier: MIT
// Channel files: parsing samples, the playback cycle through the frame driver,
// playback into positions, scales and colours, and every bound.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "display/frame.h"
#include "commands/command.h"
#include "commands/property.h"
#include "core/node_store.h"
#include "io/channel.h"
#include "commands/file.h"
#include "io/file.h"
#include "io/io_support.h"
#include "support/context.h"

namespace {

// The table is stored channel by channel, each with room for kNPchannelSampleMax (65535) samples.
// Channel 29, sample 19 is element 29 * 65535 + 19 = 1900534.
float sample(const NPdata* d, int channel, int index) {
    return d->channel_data[channel * kNPchannelSampleMax + index];
}

// A sample line of `fields` values v0, v0+1, ...
std::string sampleLine(int fields, int v0) {
    std::string s;
    // The comma goes before every field but the first, so none trails: sampleLine(3, 5) gives
    // "5,6,7\n". The value expected in channel c is therefore v0 + c.
    for (int k = 0; k < fields; k++) s += (k ? "," : "") + std::to_string(v0 + k);
    return s + "\n";
}

// Gives the tests a context in `data` and two helpers that run calls under capture, which returns
// what was printed.
class ChannelTest : public ContextTest {
protected:
    // Returns the parser's report; the samples stay in data->channel_data. The buffer is gone when
    // this returns, so what a test reads afterwards comes from the table.
    std::string parse(const std::string& text) {
        std::vector<char> copy(text.begin(), text.end());  // exactly the text, no NUL
        return capture([&] { npChannelParse(copy.data(), copy.size(), data); });
    }
    // Makes a pin without a parent and drops whatever is printed meanwhile, so it cannot mix with
    // the reports a test compares.
    NPnode* newPin() {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(nullptr, data, kNPnodePin); });
        return n;
    }
};

// ## channel-1: 20 samples play 1 to 11 and 0 in a cycle of 12 frames
TEST_F(ChannelTest, TwentySamplesCycle) {
    std::string out = parse(npTestReadFile(VEXA_TEST_DATA "/io/channels_20.csv"));
    // The report shows the first six channels of the first five samples and of the last. In this
    // file a value is 100 * sample + channel, plus 0.5 on odd channels.
    std::string expected =
        "0.000000 1.500000 2.000000 3.500000 4.000000 5.500000\n"
        "100.000000 101.500000 102.000000 103.500000 104.000000 105.500000\n"
        "200.000000 201.500000 202.000000 203.500000 204.000000 205.500000\n"
        "300.000000 301.500000 302.000000 303.500000 304.000000 305.500000\n"
        "400.000000 401.500000 402.000000 403.500000 404.000000 405.500000\n"
        "Last Cycle:\n"
        "1900.000000 1901.500000 1902.000000 1903.500000 1904.000000 1905.500000\n"
        "Sample Count: 20\n";
    EXPECT_EQ(out, expected);                                                   // channel-1.1
    // The cycle is eight shorter than the sample count: 20 - 8 = 12.
    EXPECT_EQ(data->frame_limit, 12);
    EXPECT_EQ(data->frame_counter, 0);
    // The last field of the last sample: 1900 + 29 + 0.5.
    EXPECT_EQ(sample(data, 29, 19), 1929.5f);

    // channel-1.2: the frame driver steps the position and the node update plays it.
    NPnode* pin = newPin();
    // One number selects three channels in a row: x plays channel 3, y channel 4 and z channel 5.
    pin->channel.x = 3;
    // The counter steps before the sample is played, so the first frame shows sample 1. After 11
    // the step would reach the limit of 12 and wraps, so sample 0 comes twelfth.
    static const int kPlayed[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1};
    for (int s : kPlayed) {
        capture([&] { npFrameUpdate(data); });
        // Stops the test at once, since after one wrong step all later frames would be compared
        // with the wrong sample.
        ASSERT_EQ(data->frame_counter, s);
        EXPECT_EQ(pin->translate.x, sample(data, 3, s)) << s;
        EXPECT_EQ(pin->translate.y, sample(data, 4, s));
        EXPECT_EQ(pin->translate.z, sample(data, 5, s));
    }
}

// ## channel-2: what a sample line is: fields, run-on, apostrophes, widths
TEST_F(ChannelTest, LineRules) {
    struct Case { const char* tn; std::string body; int samples; int bad; };
    // Begins with a digit so that a field cut short still has a number to read, 2.
    std::string wide = "2" + std::string(63, 'x');  // 64 characters
    // The substr calls drop the line's newline so that a 30th field can be attached. An apostrophe
    // or 64 characters spoil the line in field 1 but are accepted in field 30. A bad line gives
    // one warning and is not counted as a sample.
    const Case kCases[] = {
        {"channel-2.1 29 fields, completed by the next line", sampleLine(29, 1) + sampleLine(30, 100), 2, 0},
        {"channel-2.2 leading comma", "," + sampleLine(30, 1), 0, 1},
        {"channel-2.3 apostrophe in a field", "1'," + sampleLine(29, 2), 0, 1},
        {"channel-2.4 apostrophe in the 30th", sampleLine(29, 1).substr(0, sampleLine(29, 1).size() - 1) + ",30'x\n", 1, 0},
        {"channel-2.5 64 characters in field 1", wide + "," + sampleLine(29, 2), 0, 1},
        {"channel-2.6 64 characters in field 30", sampleLine(29, 1).substr(0, sampleLine(29, 1).size() - 1) + "," + wide + "\n", 1, 0},
        {"channel-2.7 empty field", "1,," + sampleLine(28, 3), 0, 1},
        {"channel-2.8 CR LF", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\r\n", 1, 0},
        {"channel-2.9 header only", "", 0, 0},
    };
    for (const Case& c : kCases) {
        // The first line is skipped as a header, so each body starts on the second.
        std::string out = parse("header\n" + c.body);
        // Counts the warnings; each search starts one past the last hit, or it would find the same
        // one forever.
        size_t bad = 0;
        for (size_t at = out.find("WARNING: Bad Format\n"); at != std::string::npos;
             at = out.find("WARNING: Bad Format\n", at + 1))
            bad++;
        // The newline belongs to the search text: without it a count of 1 would also match 10 or
        // 12.
        EXPECT_NE(out.find("Sample Count: " + std::to_string(c.samples) + "\n"), std::string::npos) << c.tn << out;
        EXPECT_EQ(bad, (size_t)c.bad) << c.tn;
    }
    // The run-on line keeps its 29th value and takes the next line's second.
    parse("header\n" + sampleLine(29, 1) + sampleLine(30, 100));
    // The second line serves twice: its 101 fills the missing 30th field of the first sample, and
    // it is still read from its 100 as a sample of its own.
    EXPECT_EQ(sample(data, 28, 0), 29.0f);
    EXPECT_EQ(sample(data, 29, 0), 101.0f);
    EXPECT_EQ(sample(data, 0, 1), 100.0f);
    // A cut 30th field keeps its leading number; numbers in every form.
    parse("header\n" + sampleLine(29, 1).substr(0, sampleLine(29, 1).size() - 1) + "," + wide + "\n");
    EXPECT_EQ(sample(data, 29, 0), 2.0f);
    // Eight odd fields and 22 plain ones make up the 30. Text that starts with no number reads as
    // 0 and does not spoil the line; "1e" keeps its 1, and "0x10" is read as hexadecimal, 16.
    parse("h\n x,-2.5e1,+3,0x10,inf,.5,1e,abc," + sampleLine(22, 9));
    EXPECT_EQ(sample(data, 0, 0), 0.0f);
    EXPECT_EQ(sample(data, 1, 0), -25.0f);
    EXPECT_EQ(sample(data, 2, 0), 3.0f);
    EXPECT_EQ(sample(data, 3, 0), 16.0f);
    EXPECT_TRUE(std::isinf(sample(data, 4, 0)));
    EXPECT_EQ(sample(data, 5, 0), 0.5f);
    EXPECT_EQ(sample(data, 6, 0), 1.0f);
    EXPECT_EQ(sample(data, 7, 0), 0.0f);
}

// ## channel-3: playback into scale and colour, frozen nodes, channels outside the table
TEST_F(ChannelTest, Playback) {
    // One sample in which channel c holds c. The frame counter is never stepped here, so
    // npChannelPlay reads sample 0 throughout, and the three writes below replace that sample in
    // channels 7 to 9.
    parse("h\n" + sampleLine(30, 0));
    data->channel_data[7 * kNPchannelSampleMax] = 300.0f;
    data->channel_data[8 * kNPchannelSampleMax] = -7.0f;
    data->channel_data[9 * kNPchannelSampleMax] = 127.5f;
    NPnode* pin = newPin();
    NPubyteRGBA palette{};
    // A separate variable, because npPaletteColor takes the index by address; the pin keeps its
    // own 21, which playback has to bring down to 1 itself.
    int32_t index = 21;
    npPaletteColor(&index, &palette);                       // entry 1

    pin->color_index = 21;
    // An arbitrary alpha, to show that playing a colour leaves it alone.
    pin->color.a = 77;
    pin->channel = {0, 2, 7};
    npChannelPlay(pin, data);
    EXPECT_EQ(pin->color_index, 1);                                              // channel-3.1
    // At full shift each component takes its neighbour's palette value: red gets green, green gets
    // blue and blue gets red.
    EXPECT_EQ(pin->color.r, palette.g);                     // 300 clamps to 255: shifted
    EXPECT_EQ(pin->color.g, palette.b);
    EXPECT_EQ(pin->color.b, palette.r);
    EXPECT_EQ(pin->color.a, 77);
    EXPECT_EQ(pin->scale.x, 2.0f);                                               // channel-3.2
    EXPECT_EQ(pin->scale.z, 2.0f);

    pin->channel.z = 8;                                     // -7: the palette colour itself
    npChannelPlay(pin, data);
    EXPECT_EQ(pin->color.r, palette.r);                                          // channel-3.3
    EXPECT_EQ(pin->color.g, palette.g);
    EXPECT_EQ(pin->color.b, palette.b);

    pin->channel.z = 9;                                     // 127: a blend, truncated
    npChannelPlay(pin, data);
    // 127.5 is cut to 127 before the division. With a palette red of 200 and green of 100 the
    // blend is 0.498 * 100 + 0.502 * 200 = 150.2, stored as 150.
    float x = 127.0f / 255.0f;
    EXPECT_EQ(pin->color.r, (uint8_t)(x * palette.g + (1.0f - x) * palette.r));  // channel-3.4

    pin->freeze = 1;                                                             // channel-3.5
    pin->channel = {3, 0, 0};
    // Nine differs from the 3, 4 and 5 that channels 3 to 5 hold, so any playback would show.
    pin->translate = {9, 9, 9};
    npChannelPlay(pin, data);
    EXPECT_EQ(pin->translate.x, 9.0f);
    pin->freeze = 0;

    // channel-3.6: numbers a file may carry that lie outside the table drive nothing.
    static const NPintXYZ kOutside[] = {{-1, -1, -1}, {126, 128, 128}, {INT_MAX, INT_MIN, 1000},
                                        {127, 0, 0}, {INT_MIN, 0, 0}};
    // A position needs x to x + 2 inside 0 to 127, so 126 is already outside, while scale and
    // colour fail from 128. INT_MAX is listed because adding 2 to it overflows. Zero in y or z
    // selects no channel: scale and colour stay as set.
    for (const NPintXYZ& c : kOutside) {
        pin->channel = c;
        pin->translate = {9, 9, 9};
        pin->scale = {4, 4, 4};
        pin->color = {1, 2, 3, 4};
        npChannelPlay(pin, data);
        EXPECT_EQ(pin->translate.x, 9.0f);
        EXPECT_EQ(pin->scale.y, 4.0f);
        EXPECT_EQ(pin->color.r, 1);
    }
    // 125 + 2 = 127 just fits. A line of 30 fields never fills these channels, so they hold 0, and
    // the 9 left in translate turning to 0 proves that they were played.
    pin->channel = {125, 127, 127};                         // the last ones inside
    npChannelPlay(pin, data);
    EXPECT_EQ(pin->translate.x, 0.0f);
}

// ## channel-4: the table holds 65,535 samples; the rest of a longer file is ignored
TEST_F(ChannelTest, SampleLimit) {
    std::string text = "h\n";
    std::string line = sampleLine(30, 1);
    // A line is 81 characters, so the text comes to about 5.3 MB; reserving it avoids repeated
    // regrowth.
    text.reserve(line.size() * 65540);
    // Three lines more than the table has room for.
    for (int i = 0; i < kNPchannelSampleMax + 3; i++) text += line;
    std::string out = parse(text);
    EXPECT_NE(out.find("warning 8687 - more than 65535 samples, the rest of the file is ignored\n"
                       "Last Cycle:\n"), std::string::npos);
    EXPECT_NE(out.find("Sample Count: 65535\n"), std::string::npos);
    EXPECT_EQ(data->frame_limit, 65535 - 8);
    // This element, 30 * 65535, directly follows the last sample of channel 29, so one sample too
    // many would land here.
    EXPECT_EQ(sample(data, 30, 0), 0.0f);                   // channel 30 untouched
}

// ## channel-5: the channel file from the program's folder, with its reports
TEST_F(ChannelTest, FileLoad) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, so the string is built from the returned length.
    std::string full(exe, (size_t)n);
    std::string folder = full.substr(0, full.rfind('/') + 1);
    std::string path = folder + "ZOD00001.CSV";
    // The reported path has the full length of the program's path, with the file name blanked by
    // NULs: for /opt/t/run it is "/opt/t/" and three NULs. They count in the comparison.
    std::string cwd_line = "CWD Path: " + folder + std::string(full.size() - folder.size(), '\0') + "\n";
    // A file left by an interrupted run would spoil the first case, which needs it missing.
    unlink(path.c_str());

    std::string out = capture([&] { npChannelFileLoad(data); });             // channel-5.1
    EXPECT_EQ(out, "\nOpen File: ZOD00001.CSV\n" + cwd_line +
                   "Failed to open/create file: No such file or directory\n"
                   "err 8686 - cannot open file\n\n");

    // A value no load here would produce, to show that an empty file leaves the old limit in
    // place.
    data->frame_limit = 5;                                                    // channel-5.2
    ASSERT_TRUE(npTestWriteFile(path, ""));
    out = capture([&] { npChannelFileLoad(data); });
    EXPECT_EQ(out, "\nOpen File: ZOD00001.CSV\n" + cwd_line +
                   "err 4218 - file read failure, returned: 0\nerr 8684 - zero bytes read\n"
                   "File Closed\n\n");
    EXPECT_EQ(data->frame_limit, 5);

    std::string text = npTestReadFile(VEXA_TEST_DATA "/io/channels_20.csv");  // channel-5.3
    ASSERT_TRUE(npTestWriteFile(path, text));
    out = capture([&] { npFileCommand(kNPcmdOpenChannels, data); });
    // Removed before the checks, so the file is gone whatever they find.
    unlink(path.c_str());
    // The first sample value marks where the echoed header, the file's first 79 characters, ends
    // and the sample report begins.
    EXPECT_EQ(out.substr(0, out.find("0.000000 ")),
              "\nOpen File: ZOD00001.CSV\n" + cwd_line + "Channel File Content:\n" +
                  text.substr(0, 79) + "\n");
    std::string tail = "Sample Count: 20\nEnd of File\nFile Closed\n\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(data->frame_limit, 12);
}

}  // namespace
