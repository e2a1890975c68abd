// SPDX-License-Identifier: MIT
// OXTracker: the UDP head tracker.
#include "sdk/ox_tracker.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <ctime>
#include <unistd.h>


namespace orrex::tracker {

using common::EntryType;
using common::Log;
using common::Matrix4;

// Each capture reads the queue to its end, so the pose is the newest sent. The
// kernel's queue holds a few hundred packets at most; a sender that outpaces the
// reading could keep it from ever ending, so a capture stops after this many and
// keeps the newest of those.
constexpr int kMaxPacketsPerCapture = 1 << 16;
// Limits for the two halves of a sample, both inclusive: x, y, z up to 10 m either way, and angles
// up to one full turn either way.
constexpr double kMaxCentimetres = 1000.0;
constexpr double kMaxDegrees = 360.0;

//----------------------------------------------------------------------------
// Packets
//----------------------------------------------------------------------------

static double readLittleDouble(const unsigned char* p) {
    uint64_t bits = 0;
    // Starting at byte 7 makes the last byte on the wire the top byte, whatever the host's byte
    // order. For 1.0 the bytes end in F0 3F and bits becomes 0x3FF0000000000000.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

bool decodePacket(const unsigned char* bytes, size_t size, HeadSample* out) {
    // The loop below reads 48 bytes without further checks, so the size must match first.
    if (!bytes || size != kPacketSize) return false;
    // Values collect here so that a bad later field leaves *out untouched.
    double v[6];
    for (int i = 0; i < 6; ++i) {
        v[i] = readLittleDouble(bytes + 8 * i);
        const double limit = i < 3 ? kMaxCentimetres : kMaxDegrees;
        // NaN compares false against the limit, so it has to be caught by isfinite.
        if (!std::isfinite(v[i]) || fabs(v[i]) > limit) return false;
    }
    *out = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

Matrix4 poseFromSample(const HeadSample& s) {
    Matrix4 pose = Matrix4::rotation(float(s.yaw), float(s.pitch), float(s.roll));
    // Elements 12 to 14 hold the translation. Centimetres become metres, so 25 gives 0.25.
    pose.m[12] = float(s.x / 100.0);
    pose.m[13] = float(s.y / 100.0);
    pose.m[14] = float(s.z / 100.0);
    return pose;
}

//----------------------------------------------------------------------------
// Target
//----------------------------------------------------------------------------

bool TrackerTarget::getPose(Matrix4& pose) const {
    if (!has_pose_) return false;
    pose = pose_;
    return true;
}

void TrackerTarget::setPose(const Matrix4& pose) {
    pose_ = pose;
    // Nothing clears this flag, so the last pose stays readable when packets stop. A direct
    // setPose leaves the sample count alone, so getPose can succeed while getSample still fails.
    has_pose_ = true;
}

void TrackerTarget::setSample(const HeadSample& sample) {
    sample_ = sample;
    // captureTargets gets here at most once per call, so several packets drained together raise
    // the count by one.
    ++sample_count_;
    setPose(poseFromSample(sample));
}

void TrackerTarget::setCaptured(const TimedSample* samples, size_t count) {
    captured_.assign(samples, samples + count);
    sample_count_ += count;
    if (count > 0) {
        sample_ = samples[count - 1].sample;
        setPose(poseFromSample(sample_));
    }
}

bool TrackerTarget::getSample(HeadSample& sample) const {
    if (sample_count_ == 0) return false;
    sample = sample_;
    return true;
}

//----------------------------------------------------------------------------
// System
//----------------------------------------------------------------------------

// Returns the port of a "udp" / "udp:PORT" configuration, -1 for none, -2 when
// the text is not a configuration.
static int parseConfiguration(const char* text) {
    if (!text || !*text) return -1;
    if (strncmp(text, "udp", 3) != 0) return -2;
    if (text[3] == '\0') return kDefaultPort;
    if (text[3] != ':' || text[4] == '\0') return -2;
    char* end = nullptr;
    // strtol reports overflow only through errno, so an old value must be cleared first.
    errno = 0;
    const long port = strtol(text + 4, &end, 10);
    // The *end test rejects "udp:42x" and also "udp:x", where nothing converts. Port 0 passes and
    // lets the system choose one.
    if (errno || *end != '\0' || port < 0 || port > 65535) return -2;
    return int(port);
}

static int openListener(int port, int* bound_port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The kernel stamps each datagram as it arrives: a capture drains many at
    // once, and each keeps its own time. Without stamps the read's time serves.
    const int on = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Room for a few seconds of a fast tracker between two frames: once the
    // queue is full the kernel drops the newest packets, which are the ones the
    // pose wants. The system's own ceiling may allow less.
    const int room = 1 << 20;
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    *bound_port = ntohs(address.sin_port);
    return fd;
}

TrackerSystem::TrackerSystem(const char* configuration) {
    // Only NULL falls back to the environment; an empty string means no tracker.
    const char* text = configuration ? configuration : getenv(kConfigVariable);
    const int port = parseConfiguration(text);
    if (port == -1) return;
    if (port == -2) {
        orrex::common::message("Head tracker: unknown configuration \"%s\", use udp or udp:PORT\n", text);
        return;
    }
    socket_ = openListener(port, &port_);
    if (socket_ < 0) {
        orrex::common::message("Head tracker: cannot listen on 127.0.0.1:%d: %s\n", port, strerror(errno));
        if (Log* log = Log::get())
            log->log(EntryType::Warning, "Head tracker: cannot listen on port %d\n", port);
        return;
    }
    // Created only once the socket is open, and owned here: pointers from getDefaultHeadTarget end
    // with this object.
    head_ = new TrackerTarget();
    head_->setEnabled(true);
    orrex::common::message("Head tracker: listening on 127.0.0.1:%d\n", port_);
    if (Log* log = Log::get())
        log->log(EntryType::Info, "Head tracker: UDP on 127.0.0.1:%d\n", port_);
}

TrackerSystem::~TrackerSystem() {
    if (socket_ >= 0) ::close(socket_);
    delete head_;
}

static double clockSeconds(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void TrackerSystem::captureTargets() {
    if (socket_ < 0 || !head_) return;
    // The stamps are wall-clock times; the filter counts on the monotonic clock.
    // The wall clock is read on both sides of it, so a preemption between the
    // reads does not shift every stamp of the capture.
    const double wall_before = clockSeconds(CLOCK_REALTIME);
    const double now = clockSeconds(CLOCK_MONOTONIC);
    const double wall_to_monotonic = now - 0.5 * (wall_before + clockSeconds(CLOCK_REALTIME));
    batch_.clear();
    // One byte more than a packet, so that a longer datagram shows as too long.
    unsigned char buffer[kPacketSize + 1];
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
    for (int i = 0; i < kMaxPacketsPerCapture; ++i) {
        iovec io = {buffer, sizeof buffer};
        msghdr message = {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket_, &message, MSG_DONTWAIT);
        if (n < 0) break;  // EAGAIN: nothing more has arrived
        HeadSample sample;
        if (!decodePacket(buffer, size_t(n), &sample)) continue;
        double time = now;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
                c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec stamp;
                memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                time = double(stamp.tv_sec) + double(stamp.tv_nsec) * 1e-9 + wall_to_monotonic;
            }
        }
        // Samples never go back in time, whatever the wall clock does. A stamp a
        // little past `now` (the clocks read apart) is kept as it is: held at
        // `now`, the newest samples would all share one time and the filter
        // would take only the first of them.
        time = std::fmax(last_time_, time);
        last_time_ = time;
        batch_.push_back({sample, time});
    }
    head_->setCaptured(batch_.data(), batch_.size());
}

TrackerTarget* TrackerSystem::getDefaultHeadTarget() const { return head_; }

}  // namespace orrex::tracker
