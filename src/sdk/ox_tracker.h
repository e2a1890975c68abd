// SPDX-License-Identifier: MIT
// OXTracker: the tracking system and its tracked targets. The one tracker it
// knows is a UDP listener for opentrack's "UDP over network" output, so a webcam
// head tracker drives the view on any monitor. POSIX sockets.
//
//  [X] no head target unless a tracker is configured (VEXA_HEAD_TRACKER or the
//      configuration name): "udp" listens on 127.0.0.1:4242, "udp:PORT" on PORT
//  [X] non-blocking: captureTargets drains what has arrived and keeps the newest pose
//  [X] packets of exactly 48 bytes, six little-endian doubles: x, y, z in centimetres,
//      yaw, pitch, roll in degrees; anything else, or values out of range, is ignored
//  [ ] other tracker protocols, stylus or hand targets, listening beyond loopback
#ifndef VEXA_SDK_OX_TRACKER_H
#define VEXA_SDK_OX_TRACKER_H

#include <cstddef>
#include <vector>

#include "sdk/ox_common.h"

namespace orrex::tracker {

constexpr int kDefaultPort = 4242;
constexpr size_t kPacketSize = 48;
// The environment variable read when the tracking system gets no configuration name.
constexpr const char* kConfigVariable = "VEXA_HEAD_TRACKER";

// One opentrack sample: centimetres and degrees, as sent.
struct HeadSample {
    double x, y, z;
    double yaw, pitch, roll;
};

// A sample with the time it arrived: seconds on the monotonic clock.
struct TimedSample {
    HeadSample sample;
    double time;
};

// Decodes one datagram. False (and *out untouched) unless it is exactly 48 bytes of
// finite values within 10 m and 360 degrees.
[[nodiscard]] bool decodePacket(const unsigned char* bytes, size_t size, HeadSample* out);
// The head pose in metres: x right, y up, z out of the screen towards the viewer,
// rotated by yaw (about y), pitch (about x) and roll (about z).
common::Matrix4 poseFromSample(const HeadSample& sample);

class TrackerTarget {
public:
    bool isEnabled() const { return enabled_; }
    // OUT: pose, once a sample has arrived; false before that.
    bool getPose(common::Matrix4& pose) const;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setPose(const common::Matrix4& pose);
    // The newest sample as it arrived, and how many have arrived: a caller that
    // filters the samples itself tells a new one by the count.
    void setSample(const HeadSample& sample);
    // OUT: sample, once one has arrived; false before that.
    bool getSample(HeadSample& sample) const;
    unsigned long getSampleCount() const { return sample_count_; }
    // The samples of the last capture, oldest first, each with its arrival time,
    // so that a filter sees every one of them at its own time; the newest becomes
    // the pose. Replaces the previous capture's.
    void setCaptured(const TimedSample* samples, size_t count);
    const TimedSample* getCaptured() const { return captured_.data(); }
    size_t getCapturedCount() const { return captured_.size(); }

private:
    bool enabled_ = false;
    bool has_pose_ = false;
    common::Matrix4 pose_ = common::Matrix4::IDENTITY();
    HeadSample sample_ = {};
    unsigned long sample_count_ = 0;
    std::vector<TimedSample> captured_;
};

class TrackerSystem : public common::ReferenceObject {
public:
    // configuration: "udp", "udp:PORT" or NULL to read VEXA_HEAD_TRACKER; no
    // configuration (or an empty one) means no tracker and no head target.
    explicit TrackerSystem(const char* configuration);
    ~TrackerSystem() override;

    // Reads every sample that has arrived since the last call, to the end of the
    // queue; never waits.
    void captureTargets();
    // NULL when no tracker is configured or its socket could not be opened.
    TrackerTarget* getDefaultHeadTarget() const;
    // The UDP port listened on, 0 when none (useful with "udp:0").
    int getListenPort() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
    std::vector<TimedSample> batch_;        // one capture's samples, kept for its memory
    double last_time_ = 0.0;                // the newest sample's time so far
    TrackerTarget* head_ = nullptr;
};

}  // namespace orrex::tracker

#endif
