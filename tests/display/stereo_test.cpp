// SPDX-License-Identifier: MIT
// The stereo path without a window: the logo reader's checks, the head pose
// hand-over to the SDK, the stereo request and the head-tracking log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/node_store.h"
#include "display/stereo.h"
#include "sdk/ox_stereo_gl.h"
#include "sdk/ox_tracker.h"
#include "support/context.h"
#include "support/udp.h"

namespace {

std::string tempDir() {
    char pattern[] = "/tmp/vexa-stereo-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void putU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A well-formed 24-bit BMP; pixel (x, y) has blue x, green y, red 200, and every
// padding byte is 0xEE so that a reader mistaking padding for pixels shows.
std::vector<uint8_t> makeBmp(int32_t width, int32_t height) {
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> b(54 + row * size_t(height), 0xEE);
    std::fill(b.begin(), b.begin() + 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    putU32(b, 2, uint32_t(b.size()));
    putU32(b, 10, 54);
    putU32(b, 14, 40);
    putU32(b, 18, uint32_t(width));
    putU32(b, 22, uint32_t(height));
    putU16(b, 26, 1);
    putU16(b, 28, 24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &b[54 + row * size_t(y) + size_t(x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 200;
        }
    return b;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

void sendPacket(int port, const void* bytes, size_t size) { npTestSendUdp(port, bytes, size); }

}  // namespace

// ## stereo-1: the logo reader takes 24-bit uncompressed BMPs of consistent size
// only, and says why it refuses one that is there
TEST(StereoLogo, HeaderChecks) {
    const std::string dir = tempDir();
    struct Patch { size_t at; int bytes; int64_t value; };
    static const struct {
        const char* tn; int32_t width, height; Patch patch; int truncate; const char* said;
    } kCases[] = {
        {"stereo-1.1", 5, 3, {0, 0, 0}, 0, nullptr},       // rows of 15 bytes padded to 16
        {"stereo-1.2", 4, 2, {0, 0, 0}, 0, nullptr},       // rows need no padding
        {"stereo-1.3", 5, 3, {2, 4, 54 + 15 * 3}, 0,       // size field without padding
         "its size field says 99 bytes where 5 x 3 pixels take 102"},
        {"stereo-1.4", 5, 3, {2, 4, 54 + 16 * 3 + 1}, 0, "its size field says 103 bytes"},
        {"stereo-1.5", 5, 3, {28, 2, 32}, 0, "it is not a 24-bit picture of one plane (bit count 32, planes 1)"},
        {"stereo-1.6", 5, 3, {10, 4, 56}, 0,                // pixel data elsewhere
         "its pixels do not start right after the 54-byte header (offset 56)"},
        {"stereo-1.7", 5, 3, {1, 1, 'A'}, 0, "it is not a BMP picture"},
        {"stereo-1.8", 5, 3, {26, 2, 2}, 0, "it is not a 24-bit picture of one plane (bit count 24, planes 2)"},
        {"stereo-1.9", 5, 3, {30, 4, 1}, 0, "its pixels are compressed"},  // run-length
        {"stereo-1.10", 5, 3, {22, 4, -3}, 0, "its rows are stored top-down (negative height)"},
        {"stereo-1.11", 5, 3, {0, 0, 0}, 1, "the file holds 47 of the 48 pixel bytes its header promises"},
        {"stereo-1.12", 5, 3, {0, 0, 0}, 40, "the file holds 8 of the 48 pixel bytes its header promises"},
        {"header cut off", 5, 3, {0, 0, 0}, 60, "the file ends inside the 54-byte header"},
        {"empty", 5, 3, {0, 0, 0}, 54 + 48, "the file is empty"},
        {"no pixels", 0, 0, {0, 0, 0}, 0, "it has no pixels (0 x 0)"},
    };
    for (const auto& c : kCases) {
        std::vector<uint8_t> bytes = makeBmp(c.width, c.height);
        if (c.patch.bytes == 4) putU32(bytes, c.patch.at, uint32_t(c.patch.value));
        if (c.patch.bytes == 2) putU16(bytes, c.patch.at, uint16_t(c.patch.value));
        if (c.patch.bytes == 1) bytes[c.patch.at] = uint8_t(c.patch.value);
        bytes.resize(bytes.size() - size_t(c.truncate));
        const std::string path = dir + "/" + c.tn + ".bmp";
        writeFile(path, bytes);

        NPlogoImage image = {};
        bool loaded = false;
        const std::string out = npTestCapture([&] { loaded = npLogoLoadBMP(path.c_str(), &image); });
        EXPECT_EQ(loaded, c.said == nullptr) << c.tn;
        if (c.said) {
            EXPECT_EQ(out.rfind("Logo not read: " + path + ": " + c.said, 0), 0u) << c.tn << ": " << out;
            continue;
        }
        EXPECT_EQ(out, "") << c.tn;
        const size_t row = (size_t(c.width) * 3 + 3) & ~size_t(3);
        EXPECT_EQ(image.width, c.width) << c.tn;
        EXPECT_EQ(image.height, c.height) << c.tn;
        ASSERT_EQ(image.size, row * size_t(c.height)) << c.tn;
        // The last pixel of the top row, just before that row's padding.
        const uint8_t* last = image.pixels + row * size_t(c.height - 1) + size_t(c.width - 1) * 3;
        EXPECT_EQ(last[0], c.width - 1) << c.tn;
        EXPECT_EQ(last[1], c.height - 1) << c.tn;
        EXPECT_EQ(last[2], 200) << c.tn;
        free(image.pixels);
    }
    NPlogoImage image = {};
    // A logo that is not there is no news: the parent folder is tried next.
    EXPECT_EQ(npTestCapture([&] { EXPECT_FALSE(npLogoLoadBMP((dir + "/missing.bmp").c_str(), &image)); }), "")
        << "stereo-1.13";
    EXPECT_FALSE(npLogoReadBMP((dir + "/missing.bmp").c_str())) << "stereo-1.14";
    std::filesystem::remove_all(dir);
}

// ## stereo-2: the logo our tool draws is one the reader accepts
TEST(StereoLogo, BuiltLogoLoads) {
    const std::string path = std::string(VEXA_BIN_DIR) + "/" + kNPlogoFile;
    NPlogoImage image = {};
    ASSERT_TRUE(npLogoLoadBMP(path.c_str(), &image)) << "stereo-2.1 " << path;
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    free(image.pixels);
}

// ## stereo-3: the head pose reaches the frustum; without a tracked pose it is the identity
TEST(StereoHeadPose, TrackerToFrustum) {
    NPstereoState state = {};
    state.head_tracking = 1;
    state.viewport = new orrex::stereo::StereoViewport();
    state.tracker = new orrex::tracker::TrackerSystem("");

    float nominal[16], moved[16];
    npHeadPoseUpdate(&state);
    state.viewport->getFrustum()->getEyeViewMatrix(0, nominal);
    const orrex::common::Matrix4 none = npHeadPose(&state);
    const orrex::common::Matrix4 identity = orrex::common::Matrix4::IDENTITY();
    EXPECT_EQ(memcmp(none.m, identity.m, sizeof none.m), 0) << "stereo-3.1 no tracker";

    state.tracker->removeReference();
    state.tracker = new orrex::tracker::TrackerSystem("udp:0");
    ASSERT_NE(state.tracker->getDefaultHeadTarget(), nullptr);
    npHeadPoseUpdate(&state);
    EXPECT_EQ(memcmp(npHeadPose(&state).m, identity.m, sizeof identity.m), 0)
        << "stereo-3.2 a tracker before its first packet";

    const double sample[6] = {10.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // 10 cm to the right
    sendPacket(state.tracker->getListenPort(), sample, sizeof sample);
    npHeadPoseUpdate(&state);
    EXPECT_FLOAT_EQ(npHeadPose(&state).m[12], 0.10f) << "stereo-3.3";
    state.viewport->getFrustum()->getEyeViewMatrix(0, moved);
    EXPECT_NEAR(moved[12], nominal[12] - 0.10f, 1e-6) << "stereo-3.4 the left eye moved right";

    state.head_tracking = 0;
    npHeadPoseUpdate(&state);
    state.viewport->getFrustum()->getEyeViewMatrix(0, moved);
    EXPECT_NEAR(moved[12], nominal[12], 1e-6) << "stereo-3.5 head tracking off";

    state.tracker->removeReference();
    state.viewport->removeReference();
}

// A burst between two frames: the filter takes every sample at the time it
// arrived, so it follows the ramp (lagging it) instead of jumping to the newest,
// and the drop-out clock starts from the newest sample's arrival.
TEST_F(ContextTest, StereoHeadFilterTakesEverySample) {
    NPstereoState state = {};
    state.head_tracking = 1;
    state.viewport = new orrex::stereo::StereoViewport();
    state.tracker = new orrex::tracker::TrackerSystem("udp:0");
    ASSERT_NE(state.tracker->getDefaultHeadTarget(), nullptr);
    for (int i = 1; i <= 40; ++i) {
        const double ramp[6] = {10.0 + i, 0.0, 0.0, 0.0, 0.0, 0.0};
        sendPacket(state.tracker->getListenPort(), ramp, sizeof ramp);
    }
    npHeadPoseUpdate(&state);
    const orrex::tracker::TrackerTarget* head = state.tracker->getDefaultHeadTarget();
    ASSERT_EQ(head->getCapturedCount(), 40u);
    EXPECT_EQ(state.head.sample_time, head->getCaptured()[39].time) << "the newest sample's own time";
    EXPECT_GT(state.head.filtered[0], 11.0);
    EXPECT_LT(state.head.filtered[0], 50.0) << "the filter saw the ramp, not one sample";
    EXPECT_FLOAT_EQ(npHeadPose(&state).m[12], 0.50f) << "the pose is the newest";
    state.tracker->removeReference();
    state.viewport->removeReference();
}

// ## stereo-4: a stereo request reaches the window's eye buffer, and only when there is one
TEST_F(ContextTest, StereoRequestHandOver) {
    NPstereoHolder holder = {};
    NPstereoState state = {};
    EXPECT_EQ(capture([&] { npStereoRequest(nullptr); npStereoRequest(&holder); }), "")
        << "stereo-4.1 no holder, no state";
    holder.stereo_state = &state;
    EXPECT_EQ(capture([&] { npStereoRequest(&holder); }), "") << "stereo-4.2 no window";

    state.window = new orrex::stereo::StereoWindow(0, 0, 1920, 1080, false,
                                                   orrex::stereo::StereoModeAuto);
    EXPECT_EQ(capture([&] { npStereoRequest(&holder); }),
              "Stereo output: anaglyph (red left, cyan right)\n") << "stereo-4.3";
    EXPECT_EQ(capture([&] { npStereoRequest(&holder); }), "Stereo output: mono\n") << "stereo-4.4";
    state.window->removeReference();
}

// ## stereo-5: log writes land in the head-tracking log, and are skipped without one
TEST(StereoLog, WritesOnlyWithALog) {
    const std::string dir = tempDir();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    npStereoLogClose();
    EXPECT_FALSE(npStereoLogExists());
    npStereoLogWrite(2, "not written\n");  // stereo-5.1: no log, no file, no crash
    EXPECT_FALSE(std::ifstream(kNPstereoLogName).good()) << "stereo-5.1";

    npStereoLogCreate();
    ASSERT_TRUE(npStereoLogExists());
    npStereoLogWrite(2, "HeadTracking startup.\n");
    npStereoLogWrite(0, "Mismatched stereo eye setup: existing eye already configured\n");
    npStereoLogClose();

    std::stringstream text;
    text << std::ifstream(kNPstereoLogName).rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("[2 INFO] HeadTracking startup.\n"), std::string::npos) << "stereo-5.2";
    EXPECT_NE(log.find("[0 ERROR] Mismatched stereo eye setup: existing eye already configured\n"),
              std::string::npos) << "stereo-5.3";
    EXPECT_EQ(log.find("not written"), std::string::npos);
    ASSERT_EQ(chdir(previous), 0);
    std::filesystem::remove_all(dir);
}

// ## stereo-12: the depth put on the screen: the orbit target while the camera
// orbits, else the centre of the shown pins, else the origin; never less than 1
TEST_F(ContextTest, ZeroParallaxDepth) {
    NPnode* camera = data->root_nodes[1];
    data->selected_camera = camera;
    camera->translate = {0.0f, -100.0f, 0.0f};
    camera->rotate_vec.x = 0.0f;
    camera->rotate_vec.y = 2.0f;   // not unit length: only the direction counts
    camera->rotate_vec.z = 0.0f;
    static const struct {
        const char* tn; float orbit_radius; NPfloatXYZ target; int pins; float expected;
    } kCases[] = {
        {"stereo-12.1 nothing: the origin", 0.0f, {}, 0, 100.0f},
        {"stereo-12.2 orbiting", 30.0f, {5.0f, -60.0f, 3.0f}, 0, 40.0f},
        {"stereo-12.3 pins' centre", 0.0f, {}, 2, 120.0f},
        {"stereo-12.4 a target behind the camera", 30.0f, {0.0f, -150.0f, 0.0f}, 0, 1.0f},
    };
    for (const auto& c : kCases) {
        camera->proximity.x = c.orbit_radius;
        data->orbit_target = c.target;
        std::vector<NPnode*> pins;
        capture([&] {
            for (int i = 0; i < c.pins; ++i) pins.push_back(npNodeNew(nullptr, data, kNPnodePin));
        });
        for (size_t i = 0; i < pins.size(); ++i)
            pins[i]->translate = {float(i) * 10.0f, i == 0 ? 10.0f : 30.0f, 0.0f};
        EXPECT_NEAR(npStereoZeroParallaxDepth(data), c.expected, 1e-4) << c.tn;
        capture([&] { for (NPnode* pin : pins) npNodeDelete(true, pin, data); });
    }
}

// ## stereo-pace: on the stereo path frames are shown at most one per 16 ms,
//    however long a swap is held up between the stamp and the screen (the
//    process preempted there), and quick frames keep a steady cadence
TEST(StereoPacing, NeverSoonerThanTheIntervalAfterAHeldSwap) {
    NPstereoState state = {};
    // Swaps take 1.5 ms from start to end. The fifth is held up 6 ms after the
    // program's own stamp, before it starts: the outside sees it start late.
    double now = 100.0, last_seen = -1.0;
    double shortest = 1e9, longest = 0.0;
    for (int frame = 0; frame < 40; frame++) {
        now += 0.002;  // the frame's drawing
        now += npStereoPaceSleepMs(&state, now) / 1000.0;
        const double held = frame == 5 ? 0.006 : 0.0;
        const double seen = now + held;  // what an observer stamps: the swap's start
        const double after = seen + 0.0015;
        npStereoPaceSwapped(&state, now, after);
        if (last_seen >= 0.0 && frame > 1) {
            shortest = std::min(shortest, seen - last_seen);
            if (frame != 5) longest = std::max(longest, seen - last_seen);
        }
        last_seen = seen;
        now = after;
    }
    EXPECT_GE(shortest, 0.016 - 1e-9) << "stereo-pace.1";
    EXPECT_LE(longest, 0.0175) << "stereo-pace.2: a steady 16-17 ms";
}
