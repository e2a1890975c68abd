// SPDX-License-Identifier: MIT
// OXStereoGl: the off-axis stereo frustum. Each eye looks through the window as
// through a hole in the real screen: its projection is the asymmetric frustum
// from the eye's position to the window's four edges, its view a translation to
// the eye, so that the screen plane stays put while the head moves.
#include <cmath>

#include "sdk/ox_stereo_gl.h"

namespace orrex::stereo {

using common::Matrix4;

static constexpr double kPi = 3.14159265358979323846;

static float nominalDistance(float screen_height) {
    constexpr double kHalfField = kScreenFieldDegrees * 0.5 * kPi / 180.0;
    return float(screen_height * 0.5 / tan(kHalfField));
}

StereoFrustum::StereoFrustum()
    : area_x_(0.0f),
      area_y_(0.0f),
      area_width_(kScreenWidth),
      area_height_(kScreenHeight),
      viewing_distance_(nominalDistance(kScreenHeight)),
      geometry_distance_(viewing_distance_),
      screen_height_(kScreenHeight),
      eye_separation_(kEyeSeparation),
      separation_scale_(1.0f),
      comfort_(false),
      limit_degrees_(1.0f),
      field_degrees_(0.0f),
      zero_parallax_(0.0f),
      nearest_(0.0f),
      farthest_(INFINITY),
      scene_scale_(1.0f),
      separation_in_use_(kEyeSeparation),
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
    if (frame != 0) return;
    // Under comfort mapping the screen may sit nearer or farther in the geometry
    // than in the room; a head move keeps the angle it has in the room.
    const float k = geometry_distance_ / viewing_distance_;
    for (int i = 12; i < 15; ++i) pose_.m[i] *= k;
    pose_.m[14] += geometry_distance_;
}

void StereoFrustum::getEyePosition(int eye, float out[3]) const {
    const float half = mono_ || eye == kCentreEye ? 0.0f : 0.5f * separation_in_use_;
    const float offset[3] = {eye == 0 ? -half : half, 0.0f, 0.0f};
    pose_.transform(offset, 1.0f, out);
    // NOTE: an eye at or behind the screen plane has no frustum through the screen;
    // hold it just in front of it.
    if (!(out[2] >= kMinEyeDistance)) out[2] = kMinEyeDistance;
}

void StereoFrustum::getEyeViewMatrix(int eye, float out[16]) const {
    float e[3];
    getEyePosition(eye, e);
    // Eye space has the nominal viewer at its origin and the screen at z = -D; the
    // scene is scaled about the nominal viewer first.
    const float k = scene_scale_;
    Matrix4 view = Matrix4::translation(-e[0], -e[1], -(e[2] - geometry_distance_));
    view.m[0] = view.m[5] = view.m[10] = k;
    for (int i = 0; i < 16; ++i) out[i] = view.m[i];
}

void StereoFrustum::getEyeProjectionMatrix(int eye, float out[16]) const {
    float e[3];
    getEyePosition(eye, e);
    // The window's edges seen from the eye, scaled onto the near plane. The clip
    // distances follow the scene's scale, so the same content is clipped.
    const float n = kNearClip * scene_scale_, f = kFarClip * scene_scale_;
    const float k = n / e[2];
    const float l = (area_x_ - 0.5f * area_width_ - e[0]) * k;
    const float r = (area_x_ + 0.5f * area_width_ - e[0]) * k;
    const float b = (area_y_ - 0.5f * area_height_ - e[1]) * k;
    const float t = (area_y_ + 0.5f * area_height_ - e[1]) * k;
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -1.0f;
    out[14] = -2.0f * f * n / (f - n);
}

float StereoFrustum::parallax(float separation, float distance, float depth) {
    if (std::isinf(depth)) return separation;
    return separation * (depth - distance) / depth;
}

float StereoFrustum::disparityDegrees(float parallax, float separation, float distance) {
    const double d = double(distance);
    return float((2.0 * atan((double(separation) - parallax) / (2.0 * d)) -
                  2.0 * atan(double(separation) / (2.0 * d))) * 180.0 / kPi);
}

float StereoFrustum::getDisparityDegrees(float nearest, float farthest) const {
    auto at = [&](float depth) {
        return std::fabs(disparityDegrees(parallax(separation_in_use_, geometry_distance_, depth),
                                          eye_separation_, viewing_distance_));
    };
    const float far_depth = farthest > 0.0f ? farthest * scene_scale_ : INFINITY;
    const float near_depth = nearest > 0.0f && std::isfinite(nearest) ? nearest * scene_scale_ : 0.0f;
    return near_depth > 0.0f ? std::fmax(at(far_depth), at(near_depth)) : at(far_depth);
}

void StereoFrustum::update() {
    // The geometry's screen distance; the head pose keeps its place relative to it.
    float geometry = viewing_distance_;
    if (comfort_ && field_degrees_ > 0.0f && screen_height_ > 0.0f)
        geometry = float(0.5 * screen_height_ / tan(field_degrees_ * 0.5 * kPi / 180.0));
    pose_.m[14] += geometry - geometry_distance_;
    geometry_distance_ = geometry;

    scene_scale_ = 1.0f;
    float separation = eye_separation_;
    if (comfort_ && zero_parallax_ > 0.0f) {
        scene_scale_ = geometry / zero_parallax_;
        const float near_depth = nearest_ * scene_scale_;
        const float far_depth = farthest_ * scene_scale_;
        // What the viewer's own eyes make of the parallax drawn with separation s.
        auto worst = [&](float s) {
            auto at = [&](float depth) {
                return std::fabs(disparityDegrees(parallax(s, geometry, depth), eye_separation_,
                                                  viewing_distance_));
            };
            return near_depth > 0.0f ? std::fmax(at(far_depth), at(near_depth)) : at(far_depth);
        };
        // Disparity grows with the separation: halve the interval until the
        // largest separation within the limit is pinned down.
        if (worst(separation) > limit_degrees_) {
            float low = 0.0f, high = separation;
            for (int i = 0; i < 40; ++i) {
                const float mid = 0.5f * (low + high);
                (worst(mid) > limit_degrees_ ? high : low) = mid;
            }
            separation = low;
        }
    }
    separation_in_use_ = separation * separation_scale_;
}

void StereoFrustum::setScreen(float height, float aspect) {
    if (height > 0.0f && std::isfinite(height)) {
        area_height_ = screen_height_ = height;
        setViewingDistance(nominalDistance(height));
    }
    if (aspect > 0.0f && std::isfinite(aspect)) area_width_ = area_height_ * aspect;
    area_x_ = area_y_ = 0.0f;
}

void StereoFrustum::setViewingDistance(float distance) {
    if (!(distance > 0.0f) || !std::isfinite(distance)) return;
    viewing_distance_ = distance;
    update();
}

void StereoFrustum::setWindowArea(float centre_x, float centre_y, float width, float height) {
    if (!std::isfinite(centre_x) || !std::isfinite(centre_y)) return;
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height))
        return;  // a minimised window keeps the last area
    area_x_ = centre_x;
    area_y_ = centre_y;
    area_width_ = width;
    area_height_ = height;
}

void StereoFrustum::setEyeSeparation(float separation) {
    if (separation >= 0.0f && std::isfinite(separation)) eye_separation_ = separation;
    update();
}

void StereoFrustum::setSeparationScale(float scale) {
    if (scale >= 0.0f && std::isfinite(scale)) separation_scale_ = scale;
    update();
}

void StereoFrustum::setComfort(bool enabled, float limit_degrees, float field_degrees) {
    comfort_ = enabled;
    if (limit_degrees > 0.0f && std::isfinite(limit_degrees)) limit_degrees_ = limit_degrees;
    if (field_degrees >= 0.0f && field_degrees < 170.0f) field_degrees_ = field_degrees;
    update();
}

void StereoFrustum::setScreenHeight(float height) {
    if (height > 0.0f && std::isfinite(height)) screen_height_ = height;
    update();
}

void StereoFrustum::setSceneDepth(float zero_parallax, float nearest, float farthest) {
    if (zero_parallax > 0.0f && std::isfinite(zero_parallax)) zero_parallax_ = zero_parallax;
    nearest_ = nearest > 0.0f && std::isfinite(nearest) ? nearest : 0.0f;
    farthest_ = farthest > 0.0f ? farthest : INFINITY;  // NaN and 0 count as unbounded
    update();
}

void StereoFrustum::setHeadCoupled(bool coupled) {
    head_coupled_ = coupled;
    if (!coupled) pose_ = Matrix4::translation(0.0f, 0.0f, geometry_distance_);
}

void StereoFrustum::setMono(bool mono) { mono_ = mono; }

}  // namespace orrex::stereo
