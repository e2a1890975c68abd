// OXStereoGl: the off-axis stereo frustum. Each eye looks through the real screen
// as through a window: its projection is the asymmetric frustum from the eye's
// position to the screen's four edges, its view a translation to the eye, so that
// the screen plane stays put while the head moves.
#include <cmath>

#include "sdk/ox_stereo_gl.h"

namespace orrex::stereo {

using common::Matrix4;

static float nominalDistance(float screen_height) {
    constexpr double kHalfField = kScreenFieldDegrees * 0.5 * 3.14159265358979323846 / 180.0;
    return float(screen_height * 0.5 / tan(kHalfField));
}

StereoFrustum::StereoFrustum()
    : screen_height_(kScreenHeight),
      aspect_(kScreenWidth / kScreenHeight),
      viewing_distance_(nominalDistance(kScreenHeight)),
      eye_separation_(kEyeSeparation),
      head_coupled_(true),
      mono_(false),
      pose_(Matrix4::translation(0.0f, 0.0f, viewing_distance_)) {}

float StereoFrustum::getStereoLevel() const { return eye_separation_; }

float StereoFrustum::getParallax() const { return viewing_distance_; }

void StereoFrustum::setHeadPose(const Matrix4& pose, int frame) {
    if (!head_coupled_) return;
    for (float v : pose.m)
        if (!std::isfinite(v)) return;  // keep the last good pose
    pose_ = pose;
    if (frame == 0) pose_.m[14] += viewing_distance_;
}

void StereoFrustum::getEyePosition(int eye, float out[3]) const {
    const float half = mono_ ? 0.0f : 0.5f * eye_separation_;
    const float offset[3] = {eye == 0 ? -half : half, 0.0f, 0.0f};
    pose_.transform(offset, 1.0f, out);
    // NOTE: an eye at or behind the screen plane has no frustum through the screen;
    // hold it just in front of it.
    if (!(out[2] >= kMinEyeDistance)) out[2] = kMinEyeDistance;
}

void StereoFrustum::getEyeViewMatrix(int eye, float out[16]) const {
    float e[3];
    getEyePosition(eye, e);
    // Eye space has the nominal viewer at its origin and the screen at z = -D.
    const Matrix4 view = Matrix4::translation(-e[0], -e[1], -(e[2] - viewing_distance_));
    for (int i = 0; i < 16; ++i) out[i] = view.m[i];
}

void StereoFrustum::getEyeProjectionMatrix(int eye, float out[16]) const {
    float e[3];
    getEyePosition(eye, e);
    const float half_h = 0.5f * screen_height_;
    const float half_w = half_h * aspect_;
    // The screen's edges seen from the eye, scaled onto the near plane.
    const float k = kNearClip / e[2];
    const float l = (-half_w - e[0]) * k, r = (half_w - e[0]) * k;
    const float b = (-half_h - e[1]) * k, t = (half_h - e[1]) * k;
    const float n = kNearClip, f = kFarClip;
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -1.0f;
    out[14] = -2.0f * f * n / (f - n);
}

void StereoFrustum::setScreen(float height, float aspect) {
    if (height > 0.0f) {
        const float old_distance = viewing_distance_;
        screen_height_ = height;
        viewing_distance_ = nominalDistance(height);
        pose_.m[14] += viewing_distance_ - old_distance;
    }
    if (aspect > 0.0f && std::isfinite(aspect)) aspect_ = aspect;
}

void StereoFrustum::setEyeSeparation(float separation) {
    if (separation >= 0.0f && std::isfinite(separation)) eye_separation_ = separation;
}

void StereoFrustum::setHeadCoupled(bool coupled) {
    head_coupled_ = coupled;
    if (!coupled) pose_ = Matrix4::translation(0.0f, 0.0f, viewing_distance_);
}

void StereoFrustum::setMono(bool mono) { mono_ = mono; }

}  // namespace orrex::stereo
