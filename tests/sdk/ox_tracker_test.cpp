// SPDX-License-Identifier: MIT
// The head tracker: configuration, opentrack packets on loopback, and what it
// ignores.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sdk/ox_tracker.h"
#include "support/context.h"

using orrex::common::Matrix4;
using orrex::tracker::TrackerSystem;

#include "support/udp.h"

namespace {

// Six doubles as opentrack sends them: little-endian, whatever this machine is.
std::vector<uint8_t> packet(const double (&v)[6]) {
    // Six values of eight bytes each: value i fills bytes 8 * i to 8 * i + 7.
    std::vector<uint8_t> bytes(48);
    for (int i = 0; i < 6; ++i) {
        uint64_t bits;
        memcpy(&bits, &v[i], sizeof bits);
        // Shifting the bit pattern puts the low byte first without depending on host order: 1.0 is
        // 0x3FF0000000000000, so its bytes 0 to 5 are 0, byte 6 is 0xF0 and byte 7 is 0x3F.
        for (int b = 0; b < 8; ++b) bytes[size_t(8 * i + b)] = uint8_t(bits >> (8 * b));
    }
    return bytes;
}

void send(int port, const std::vector<uint8_t>& bytes) { npTestSendUdp(port, bytes.data(), bytes.size()); }

// False either when there is no head target or when the target has no pose to give; the null check
// comes first, so this can be called on an unconfigured tracker.
bool pose(TrackerSystem* tracker, Matrix4* out) {
    return tracker->getDefaultHeadTarget() && tracker->getDefaultHeadTarget()->getPose(*out);
}

}  // namespace

// ## tracker-1: a head target exists only when a tracker is configured
TEST_F(ContextTest, TrackerConfiguration) {
    // A null printed stands for the listening line, whose port is known only once the tracker
    // exists. The refused ports fail in different ways: 70000 is above 65535, and 12x has a
    // trailing letter.
    static const struct { const char* tn; const char* config; bool target; const char* printed; }
    kCases[] = {
        {"tracker-1.1", "", false, ""},
        {"tracker-1.2", "udp:0", true, nullptr},
        {"tracker-1.3", "tcp:4242", false,
         "Head tracker: unknown configuration \"tcp:4242\", use udp or udp:PORT\n"},
        {"tracker-1.4", "udp:70000", false,
         "Head tracker: unknown configuration \"udp:70000\", use udp or udp:PORT\n"},
        {"tracker-1.5", "udp:12x", false,
         "Head tracker: unknown configuration \"udp:12x\", use udp or udp:PORT\n"},
    };
    for (const auto& c : kCases) {
        TrackerSystem* tracker = nullptr;
        const std::string out = capture([&] { tracker = new TrackerSystem(c.config); });
        EXPECT_EQ(tracker->getDefaultHeadTarget() != nullptr, c.target) << c.tn;
        if (c.printed) EXPECT_EQ(out, c.printed) << c.tn;
        else EXPECT_EQ(out, "Head tracker: listening on 127.0.0.1:" +
                                std::to_string(tracker->getListenPort()) + "\n") << c.tn;
        tracker->removeReference();
    }

    // With no configuration name the environment decides.
    unsetenv(orrex::tracker::kConfigVariable);
    // The variable is cleared first, so a value inherited from the shell cannot configure this
    // tracker.
    TrackerSystem* tracker = new TrackerSystem(nullptr);
    EXPECT_EQ(tracker->getDefaultHeadTarget(), nullptr) << "tracker-1.6 nothing configured";
    Matrix4 m;
    tracker->captureTargets();
    EXPECT_FALSE(pose(tracker, &m)) << "tracker-1.6";
    tracker->removeReference();

    setenv(orrex::tracker::kConfigVariable, "udp:0", 1);
    capture([&] { tracker = new TrackerSystem(nullptr); });
    // Cleared once the constructor has run, so the setting does not leak into later tests in this
    // process.
    unsetenv(orrex::tracker::kConfigVariable);
    ASSERT_NE(tracker->getDefaultHeadTarget(), nullptr) << "tracker-1.7 from the environment";
    EXPECT_TRUE(tracker->getDefaultHeadTarget()->isEnabled());
    EXPECT_GT(tracker->getListenPort(), 0);

    // A port already taken: a message and no head target.
    TrackerSystem* second = nullptr;
    // The first tracker must stay alive here: it holds the port that the second one asks for.
    const std::string port = std::to_string(tracker->getListenPort());
    const std::string out = capture([&] { second = new TrackerSystem(("udp:" + port).c_str()); });
    EXPECT_EQ(second->getDefaultHeadTarget(), nullptr) << "tracker-1.8";
    // rfind from position 0 tests for a prefix; the text after the last colon is left open.
    EXPECT_EQ(out.rfind("Head tracker: cannot listen on 127.0.0.1:" + port + ": ", 0), 0u)
        << "tracker-1.8 " << out;
    second->removeReference();
    tracker->removeReference();
}

// ## tracker-2: packets sent on loopback move the pose; the newest one wins
TEST_F(ContextTest, TrackerPackets) {
    TrackerSystem* tracker = nullptr;
    capture([&] { tracker = new TrackerSystem("udp:0"); });
    // Port 0 lets the system pick a free port, so the real number has to be asked for before
    // sending.
    const int port = tracker->getListenPort();
    Matrix4 m;
    tracker->captureTargets();
    EXPECT_FALSE(pose(tracker, &m)) << "tracker-2.1 no sample yet";

    send(port, packet({1.0, 2.0, 3.0, 0.0, 0.0, 0.0}));
    // Both packets are queued before a single captureTargets. Had the first one won, m[12] would
    // be 0.01 instead of 0.12.
    send(port, packet({12.0, -4.0, 5.0, 90.0, 0.0, 0.0}));
    tracker->captureTargets();
    ASSERT_TRUE(pose(tracker, &m)) << "tracker-2.2";
    EXPECT_FLOAT_EQ(m.m[12], 0.12f) << "tracker-2.2 centimetres to metres";
    EXPECT_FLOAT_EQ(m.m[13], -0.04f) << "tracker-2.2";
    EXPECT_FLOAT_EQ(m.m[14], 0.05f) << "tracker-2.2";
    // Yaw 90 turns the head's x axis to -z.
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6) << "tracker-2.3";
    // cos 90 belongs in m[0] and -sin 90 in m[2]; a tolerance is needed because 90 degrees has no
    // exact value in radians.
    EXPECT_NEAR(m.m[2], -1.0f, 1e-6) << "tracker-2.3";

    tracker->captureTargets();
    Matrix4 again;
    ASSERT_TRUE(pose(tracker, &again));
    // Compared byte for byte: with nothing received, the matrix must not drift even by rounding.
    EXPECT_EQ(memcmp(m.m, again.m, sizeof m.m), 0) << "tracker-2.4 no packet keeps the pose";
    tracker->removeReference();
}

// The most room the system lets a socket ask for its queue (0 when unknown).
static long socketBufferCeiling() {
    FILE* f = fopen("/proc/sys/net/core/rmem_max", "r");
    if (!f) return 0;
    long ceiling = 0;
    if (fscanf(f, "%ld", &ceiling) != 1) ceiling = 0;
    fclose(f);
    return ceiling;
}

// A burst of more packets than a frame used to read: one capture drains the
// queue to its end, keeps every valid sample in order with its arrival time, and
// the pose is the newest; the next capture finds nothing left.
TEST_F(ContextTest, TrackerDrainsABurst) {
    TrackerSystem* tracker = nullptr;
    capture([&] { tracker = new TrackerSystem("udp:0"); });
    const int port = tracker->getListenPort();
    constexpr int kBurst = 600;
    for (int i = 1; i <= kBurst; ++i) {
        if (i % 100 == 0) send(port, std::vector<uint8_t>(47, 0));  // garbage between
        send(port, packet({double(i) / 10.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
    }
    tracker->captureTargets();
    orrex::tracker::TrackerTarget* head = tracker->getDefaultHeadTarget();
    const size_t count = head->getCapturedCount();
    // The whole burst fits the listener's queue where the system allows it room;
    // below a 1 MiB ceiling the kernel may drop the tail before we read, and
    // what arrived must still be drained whole and in order.
    const bool room = socketBufferCeiling() >= (1 << 20);
    if (room) {
        EXPECT_EQ(count, size_t(kBurst));
    }
    ASSERT_GT(count, 0u);
    const orrex::tracker::TimedSample* samples = head->getCaptured();
    for (size_t i = 1; i < count; ++i) {
        ASSERT_GT(samples[i].sample.x, samples[i - 1].sample.x) << i;
        ASSERT_GE(samples[i].time, samples[i - 1].time) << i;
    }
    Matrix4 m;
    ASSERT_TRUE(pose(tracker, &m));
    EXPECT_FLOAT_EQ(m.m[12], float(samples[count - 1].sample.x / 100.0)) << "the newest sample";
    if (room) {
        EXPECT_FLOAT_EQ(m.m[12], float(kBurst / 10.0 / 100.0));
    }
    tracker->captureTargets();
    EXPECT_EQ(head->getCapturedCount(), 0u) << "the queue was left with packets in it";
    tracker->removeReference();
}

// ## tracker-3: short, long and out-of-range packets change nothing
TEST_F(ContextTest, TrackerGarbage) {
    TrackerSystem* tracker = nullptr;
    capture([&] { tracker = new TrackerSystem("udp:0"); });
    const int port = tracker->getListenPort();
    send(port, packet({5.0, 6.0, 7.0, 0.0, 0.0, 0.0}));
    // This accepted packet sets the reference pose, with x at 0.05 m.
    tracker->captureTargets();
    Matrix4 good;
    ASSERT_TRUE(pose(tracker, &good));

    // The x of 50 differs from the reference 5, so a wrongly accepted packet would show up as 0.5
    // m instead of 0.05.
    std::vector<uint8_t> shorter = packet({50.0, 0, 0, 0, 0, 0});
    shorter.pop_back();
    std::vector<uint8_t> longer = packet({50.0, 0, 0, 0, 0, 0});
    longer.push_back(0);
    static const struct { const char* tn; double v[6]; } kBad[] = {
        {"tracker-3.3", {NAN, 0, 0, 0, 0, 0}},
        {"tracker-3.4", {0, 0, INFINITY, 0, 0, 0}},
        {"tracker-3.5", {1e6, 0, 0, 0, 0, 0}},   // ten kilometres
        {"tracker-3.6", {0, 0, 0, 0, 720.0, 0}},
    };
    const struct { const char* tn; std::vector<uint8_t> bytes; } kCases[] = {
        {"tracker-3.1", shorter},
        {"tracker-3.2", longer},
        {kBad[0].tn, packet(kBad[0].v)},
        {kBad[1].tn, packet(kBad[1].v)},
        {kBad[2].tn, packet(kBad[2].v)},
        {kBad[3].tn, packet(kBad[3].v)},
        {"tracker-3.7", std::vector<uint8_t>(48, 0xFF)},  // NaN bit patterns
        {"tracker-3.8", {}},
    };
    for (const auto& c : kCases) {
        // The last case has no bytes at all; UDP allows an empty datagram, so it still reaches the
        // tracker's socket.
        send(port, c.bytes);
        tracker->captureTargets();
        Matrix4 now;
        ASSERT_TRUE(pose(tracker, &now)) << c.tn;
        // Each case is compared with the first good pose, so a change made by one packet cannot
        // become the next one's baseline.
        EXPECT_EQ(memcmp(good.m, now.m, sizeof now.m), 0) << c.tn;
    }
    tracker->removeReference();
}
