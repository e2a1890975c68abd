// SPDX-License-Identifier: MIT
// The stereo SDK without GL: off-axis frusta from the head pose, the eye buffer's
// output cycle, the display record and initialisation without a context.
#include <cmath>
#include <cstring>

#include "sdk/ox_stereo_gl.h"
#include "support/context.h"

using orrex::common::Matrix4;
using orrex::stereo::StereoFrustum;

namespace {

struct Eyes { float view[2][16]; float proj[2][16]; };

Eyes eyesOf(const StereoFrustum& f) {
    Eyes e;
    for (int eye = 0; eye < 2; ++eye) {
        f.getEyeViewMatrix(eye, e.view[eye]);
        f.getEyeProjectionMatrix(eye, e.proj[eye]);
    }
    return e;
}

// gluPerspective's matrix, column-major.
void perspective(double fovy, double aspect, double n, double f, float out[16]) {
    const double c = 1.0 / tan(fovy * 3.14159265358979323846 / 360.0);
    for (int i = 0; i < 16; ++i) out[i] = 0.0f;
    out[0] = float(c / aspect);
    out[5] = float(c);
    out[10] = float((f + n) / (n - f));
    out[11] = -1.0f;
    out[14] = float(2.0 * f * n / (n - f));
}

void expectMatrixNear(const float* a, const float* b, float tolerance, const char* tn) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << tn << " element " << i;
}

}  // namespace

// ## sdk-1: with the identity pose the two eyes average to the plain 35-degree view
TEST(SdkFrustum, IdentityPoseMatchesPlainView) {
    StereoFrustum f;
    f.setScreen(orrex::stereo::kScreenHeight, 1.5f);
    f.setHeadPose(Matrix4::IDENTITY(), 0);
    const Eyes e = eyesOf(f);

    float mean_view[16], mean_proj[16], plain[16];
    for (int i = 0; i < 16; ++i) {
        mean_view[i] = 0.5f * (e.view[0][i] + e.view[1][i]);
        mean_proj[i] = 0.5f * (e.proj[0][i] + e.proj[1][i]);
    }
    expectMatrixNear(mean_view, Matrix4::IDENTITY().m, 1e-6f, "sdk-1.1");
    perspective(35.0, 1.5, orrex::stereo::kNearClip, orrex::stereo::kFarClip, plain);
    expectMatrixNear(mean_proj, plain, 1e-4f, "sdk-1.2");

    // Centred head: the eyes mirror each other, no vertical skew.
    EXPECT_NEAR(e.proj[0][8], -e.proj[1][8], 1e-6) << "sdk-1.3";
    EXPECT_GT(e.proj[0][8], 0.0f) << "sdk-1.4 the left eye's frustum leans right";
    EXPECT_FLOAT_EQ(e.proj[0][9], 0.0f) << "sdk-1.5";
    EXPECT_NEAR(e.view[1][12] - e.view[0][12], -f.getStereoLevel(), 1e-6) << "sdk-1.6";
    EXPECT_FLOAT_EQ(f.getStereoLevel(), orrex::stereo::kEyeSeparation);
    // The screen lies at the zero-parallax distance and spans 35 degrees there.
    EXPECT_NEAR(2.0 * atan(0.5 * orrex::stereo::kScreenHeight / f.getParallax()),
                35.0 * 3.14159265358979323846 / 180.0, 1e-5) << "sdk-1.7";
}

// ## sdk-2: a moving head skews both frusta towards the screen it looks through
TEST(SdkFrustum, HeadMotionSkews) {
    static const struct { const char* tn; float x, y, z; int skew_x, skew_y, wider; } kCases[] = {
        {"sdk-2.1", 0.10f, 0.0f, 0.0f, -1, 0, 0},   // right: the screen is to the left
        {"sdk-2.2", -0.10f, 0.0f, 0.0f, 1, 0, 0},
        {"sdk-2.3", 0.0f, 0.08f, 0.0f, 0, -1, 0},   // up: the screen is below
        {"sdk-2.4", 0.0f, 0.0f, -0.2f, 0, 0, 1},    // closer: the screen looks bigger
        {"sdk-2.5", 0.0f, 0.0f, 0.3f, 0, 0, -1},
    };
    StereoFrustum nominal;
    const Eyes n = eyesOf(nominal);
    for (const auto& c : kCases) {
        StereoFrustum f;
        f.setHeadPose(Matrix4::translation(c.x, c.y, c.z), 0);
        const Eyes e = eyesOf(f);
        const float skew_x = 0.5f * (e.proj[0][8] + e.proj[1][8]);
        const float skew_y = 0.5f * (e.proj[0][9] + e.proj[1][9]);
        EXPECT_EQ((skew_x > 1e-6f) - (skew_x < -1e-6f), c.skew_x) << c.tn;
        EXPECT_EQ((skew_y > 1e-6f) - (skew_y < -1e-6f), c.skew_y) << c.tn;
        const float growth = n.proj[0][5] - e.proj[0][5];  // smaller m[5]: wider field
        EXPECT_EQ((growth > 1e-6f) - (growth < -1e-6f), c.wider) << c.tn;
        // The view follows the eye: the world moves the other way.
        EXPECT_NEAR(e.view[0][12], n.view[0][12] - c.x, 1e-6) << c.tn;
        EXPECT_NEAR(e.view[0][13], -c.y, 1e-6) << c.tn;
        EXPECT_NEAR(e.view[0][14], -c.z, 1e-6) << c.tn;
    }
}

// ## sdk-3: eye separation, mono, tracking mode and bad poses
TEST(SdkFrustum, SeparationAndGuards) {
    StereoFrustum f;
    f.setEyeSeparation(0.08f);
    Eyes e = eyesOf(f);
    EXPECT_NEAR(e.view[0][12] - e.view[1][12], 0.08f, 1e-6) << "sdk-3.1 separation as set";

    // A head turned 90 degrees puts the eyes one behind the other.
    f.setHeadPose(Matrix4::rotation(90.0f, 0.0f, 0.0f), 0);
    e = eyesOf(f);
    EXPECT_NEAR(e.view[0][12], e.view[1][12], 1e-6) << "sdk-3.2";
    EXPECT_NEAR(std::fabs(e.view[0][14] - e.view[1][14]), 0.08f, 1e-6) << "sdk-3.2";

    f.setHeadPose(Matrix4::IDENTITY(), 0);
    f.setMono(true);
    e = eyesOf(f);
    EXPECT_EQ(memcmp(e.view[0], e.view[1], sizeof e.view[0]), 0) << "sdk-3.3 mono";
    EXPECT_EQ(memcmp(e.proj[0], e.proj[1], sizeof e.proj[0]), 0) << "sdk-3.3 mono";
    f.setMono(false);

    Matrix4 bad = Matrix4::translation(0.1f, 0.0f, 0.0f);
    bad.m[13] = NAN;
    const Eyes before = eyesOf(f);
    f.setHeadPose(bad, 0);
    e = eyesOf(f);
    EXPECT_EQ(memcmp(&before, &e, sizeof e), 0) << "sdk-3.4 a non-finite pose is ignored";

    // A head through the screen: the eye is held in front of it, matrices stay finite.
    f.setHeadPose(Matrix4::translation(0.0f, 0.0f, -2.0f), 0);
    e = eyesOf(f);
    for (float v : e.proj[0]) EXPECT_TRUE(std::isfinite(v)) << "sdk-3.5";
    float eye[3];
    f.getEyePosition(0, eye);
    EXPECT_FLOAT_EQ(eye[2], orrex::stereo::kMinEyeDistance) << "sdk-3.5";

    orrex::stereo::StereoViewport* viewport = new orrex::stereo::StereoViewport();
    viewport->setTrackingMode(0);
    const Eyes fixed = eyesOf(*viewport->getFrustum());
    viewport->getFrustum()->setHeadPose(Matrix4::translation(0.2f, 0.1f, 0.0f), 0);
    e = eyesOf(*viewport->getFrustum());
    EXPECT_EQ(memcmp(&fixed, &e, sizeof e), 0) << "sdk-3.6 tracking mode 0 keeps the nominal viewer";
    viewport->removeReference();
}

// ## sdk-4: the window passes its aspect and output to its viewports; display record
TEST_F(ContextTest, SdkWindowViewports) {
    using namespace orrex::stereo;
    StereoWindow* window = new StereoWindow(0, 0, 1920, 1080, false, StereoModeAuto);
    StereoViewport* viewport = new StereoViewport();
    ASSERT_TRUE(window->attachViewport(viewport, -1));
    EXPECT_EQ(viewport->getReferenceCount(), 2) << "sdk-4.1 the window holds a reference";
    EXPECT_EQ(window->getEyeBuffer()->getOutputMode(), OutputMode::Mono) << "sdk-4.2";

    float proj[16], view[2][16];
    window->resize(800, 400);
    viewport->getFrustum()->getEyeProjectionMatrix(0, proj);
    EXPECT_NEAR(proj[5] / proj[0], 2.0f, 1e-5) << "sdk-4.3 aspect from the window";

    // Mono output draws both eyes from the head's centre.
    viewport->getFrustum()->getEyeViewMatrix(0, view[0]);
    viewport->getFrustum()->getEyeViewMatrix(1, view[1]);
    EXPECT_FLOAT_EQ(view[0][12], view[1][12]) << "sdk-4.4";
    capture([&] { window->getEyeBuffer()->request(); });
    viewport->getFrustum()->getEyeViewMatrix(0, view[0]);
    viewport->getFrustum()->getEyeViewMatrix(1, view[1]);
    EXPECT_NEAR(view[0][12] - view[1][12], kEyeSeparation, 1e-6) << "sdk-4.5 anaglyph";

    // The display record: the screen position as three floats at bytes 28, 32, 36.
    const DisplayInfo* display = window->getDisplay();
    float p[3];
    memcpy(p, reinterpret_cast<const char*>(display) + 28, sizeof p);
    EXPECT_FLOAT_EQ(p[0], 0.0f) << "sdk-4.6";
    EXPECT_FLOAT_EQ(p[1], 0.0f) << "sdk-4.6";
    EXPECT_FLOAT_EQ(p[2], -viewport->getFrustum()->getViewingDistance()) << "sdk-4.6";

    window->move(30, 40);
    EXPECT_EQ(window->getScreenX(), 30);
    EXPECT_EQ(window->getScreenY(), 40);
    window->removeReference();
    EXPECT_EQ(viewport->getReferenceCount(), 1) << "sdk-4.7 released with the window";
    viewport->removeReference();
}

// ## sdk-5: each request steps to the next available output and names it
TEST_F(ContextTest, SdkEyeBufferCycle) {
    using namespace orrex::stereo;
    static const struct {
        const char* tn; bool quad; StereoMode mode; OutputMode first; const char* printed;
    } kCases[] = {
        {"sdk-5.1", true, StereoModeAuto, OutputMode::QuadBuffer,
         "Stereo output: anaglyph (red left, cyan right)\nStereo output: mono\n"
         "Stereo output: quad-buffer\n"},
        {"sdk-5.2", false, StereoModeAuto, OutputMode::Mono,
         "Stereo output: anaglyph (red left, cyan right)\nStereo output: mono\n"
         "Stereo output: anaglyph (red left, cyan right)\n"},
        {"sdk-5.3", false, StereoModeQuadBuffer, OutputMode::Mono,
         "Stereo output: anaglyph (red left, cyan right)\nStereo output: mono\n"
         "Stereo output: anaglyph (red left, cyan right)\n"},
        {"sdk-5.4", true, StereoModeAnaglyph, OutputMode::Anaglyph,
         "Stereo output: mono\nStereo output: quad-buffer\n"
         "Stereo output: anaglyph (red left, cyan right)\n"},
    };
    for (const auto& c : kCases) {
        EyeBuffer* buffer = new EyeBuffer(nullptr, c.quad, c.mode);
        EXPECT_EQ(buffer->getOutputMode(), c.first) << c.tn;
        EXPECT_EQ(capture([&] { for (int i = 0; i < 3; ++i) buffer->request(); }), c.printed)
            << c.tn;
        buffer->removeReference();
    }
}

// ## sdk-6: without a current GL context the SDK does not initialise and makes no window
TEST(SdkStereoGl, NeedsAContext) {
    using namespace orrex::stereo;
    EXPECT_NE(StereoGl::initialize(0), 0) << "sdk-6.1";
    EXPECT_EQ(StereoGl::createStereoWindow(0, 0, 1920, 1080, StereoModeAuto), nullptr) << "sdk-6.2";
    EXPECT_EQ(StereoGl::createStereoViewport(), nullptr) << "sdk-6.3";
}

namespace {

// The published construction of an off-axis projection from the screen's corners
// (lower left pa, lower right pb, upper left pc) and the eye pe: screen axes vr,
// vu, vn; frustum extents from the corner vectors; P = frustum * M^T * T(-pe).
void cornerReference(const double pa[3], const double pb[3], const double pc[3],
                     const double pe[3], double n, double f, double out[16]) {
    auto sub = [](const double* a, const double* b, double* r) { for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i]; };
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    auto unit = [&](double* v) { const double l = sqrt(dot(v, v)); for (int i = 0; i < 3; ++i) v[i] /= l; };
    double vr[3], vu[3], vn[3], va[3], vb[3], vc[3];
    sub(pb, pa, vr); unit(vr);
    sub(pc, pa, vu); unit(vu);
    vn[0] = vr[1] * vu[2] - vr[2] * vu[1];
    vn[1] = vr[2] * vu[0] - vr[0] * vu[2];
    vn[2] = vr[0] * vu[1] - vr[1] * vu[0];
    unit(vn);
    sub(pa, pe, va); sub(pb, pe, vb); sub(pc, pe, vc);
    const double d = -dot(va, vn);
    const double l = dot(vr, va) * n / d, r = dot(vr, vb) * n / d;
    const double b = dot(vu, va) * n / d, t = dot(vu, vc) * n / d;
    double P[16] = {};
    P[0] = 2 * n / (r - l); P[5] = 2 * n / (t - b);
    P[8] = (r + l) / (r - l); P[9] = (t + b) / (t - b);
    P[10] = -(f + n) / (f - n); P[11] = -1; P[14] = -2 * f * n / (f - n);
    double M[16] = {vr[0], vu[0], vn[0], 0, vr[1], vu[1], vn[1], 0, vr[2], vu[2], vn[2], 0, 0, 0, 0, 1};
    double T[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -pe[0], -pe[1], -pe[2], 1};
    auto mul = [](const double* a, const double* b, double* r) {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
                r[c * 4 + row] = s;
            }
    };
    double MT[16];
    mul(P, M, MT);
    mul(MT, T, out);
}

// Column-major P * V of one eye, in double.
void eyeProduct(const StereoFrustum& f, int eye, double out[16]) {
    float v[16], p[16];
    f.getEyeViewMatrix(eye, v);
    f.getEyeProjectionMatrix(eye, p);
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(p[k * 4 + row]) * v[c * 4 + k];
            out[c * 4 + row] = s;
        }
}

}  // namespace

// ## sdk-7: P*V equals the corner-built reference and the window's corners land on
// NDC +-1, for a window anywhere on the screen and eyes anywhere in front of it
TEST(SdkFrustum, MatchesCornerConstruction) {
    using namespace orrex::stereo;
    static const struct { const char* tn; float x, y, z, yaw, roll; float cx, cy, w, h; } kCases[] = {
        {"sdk-7.1", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.53f, 0.30f},
        {"sdk-7.2", 0.12f, -0.05f, 0.10f, 0.0f, 0.0f, 0.0f, 0.0f, 0.53f, 0.30f},
        {"sdk-7.3", -0.2f, 0.1f, -0.25f, 20.0f, 10.0f, -0.15f, 0.08f, 0.17f, 0.13f},
        {"sdk-7.4", 0.05f, 0.0f, 0.3f, -30.0f, -15.0f, 0.2f, -0.1f, 0.1f, 0.08f},
    };
    for (const auto& c : kCases) {
        StereoFrustum f;
        f.setViewingDistance(0.6f);
        f.setWindowArea(c.cx, c.cy, c.w, c.h);
        f.setEyeSeparation(0.063f);
        f.setHeadPose(Matrix4::translation(c.x, c.y, c.z) * Matrix4::rotation(c.yaw, 0.0f, c.roll), 0);
        for (int eye : {0, 1, kCentreEye}) {
            float e[3];
            f.getEyePosition(eye, e);
            // Eye space has the screen at z = -D: the corners and the eye in it.
            const double D = f.getGeometryDistance();
            const double pa[3] = {c.cx - c.w / 2.0, c.cy - c.h / 2.0, -D};
            const double pb[3] = {c.cx + c.w / 2.0, c.cy - c.h / 2.0, -D};
            const double pc[3] = {c.cx - c.w / 2.0, c.cy + c.h / 2.0, -D};
            const double pe[3] = {e[0], e[1], e[2] - D};
            double ref[16], got[16];
            cornerReference(pa, pb, pc, pe, kNearClip, kFarClip, ref);
            eyeProduct(f, eye, got);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(got[i], ref[i], 1e-4 * (1.0 + fabs(ref[i]))) << c.tn << " eye " << eye << " [" << i << "]";
            // The four corners project onto the edges of clip space.
            const double corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            for (const auto& k : corners) {
                const double p[4] = {c.cx + k[0] * c.w / 2.0, c.cy + k[1] * c.h / 2.0, -D, 1.0};
                double clip[4] = {};
                for (int row = 0; row < 4; ++row)
                    for (int i = 0; i < 4; ++i) clip[row] += got[i * 4 + row] * p[i];
                EXPECT_NEAR(clip[0] / clip[3], k[0], 1e-4) << c.tn << " eye " << eye;
                EXPECT_NEAR(clip[1] / clip[3], k[1], 1e-4) << c.tn << " eye " << eye;
            }
        }
    }
}

// ## sdk-8: the eye pair follows the head's roll and yaw
TEST(SdkFrustum, EyePairDirection) {
    static const struct { const char* tn; float yaw, roll; float dx, dy, dz; } kCases[] = {
        {"sdk-8.1", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {"sdk-8.2", 0.0f, 90.0f, 0.0f, 1.0f, 0.0f},      // rolled left: right eye above
        {"sdk-8.3", 0.0f, 30.0f, 0.8660254f, 0.5f, 0.0f},
        {"sdk-8.4", 90.0f, 0.0f, 0.0f, 0.0f, -1.0f},     // turned left: right eye nearer the screen
        {"sdk-8.5", -45.0f, 0.0f, 0.7071068f, 0.0f, 0.7071068f},
    };
    for (const auto& c : kCases) {
        StereoFrustum f;
        f.setHeadPose(Matrix4::rotation(c.yaw, 0.0f, c.roll), 0);
        float l[3], r[3];
        f.getEyePosition(0, l);
        f.getEyePosition(1, r);
        const float s = f.getSeparationInUse();
        EXPECT_NEAR((r[0] - l[0]) / s, c.dx, 1e-5) << c.tn;
        EXPECT_NEAR((r[1] - l[1]) / s, c.dy, 1e-5) << c.tn;
        EXPECT_NEAR((r[2] - l[2]) / s, c.dz, 1e-5) << c.tn;
    }
}

// ## sdk-9: comfort mapping keeps the disparity of every depth in range within the
// limit and puts the zero-parallax depth on the screen; orthostereo gives the
// physical disparity
TEST(SdkFrustum, DisparityLimits) {
    static const struct { const char* tn; bool comfort; float limit, zero, separation, scale; } kCases[] = {
        {"sdk-9.1", true, 1.0f, 0.3f, 0.063f, 1.0f},
        {"sdk-9.2", true, 0.5f, 2.0f, 0.063f, 1.0f},
        {"sdk-9.3", true, 2.0f, 0.05f, 0.07f, 1.0f},
        {"sdk-9.4", false, 1.0f, 0.3f, 0.063f, 1.0f},
        {"sdk-9.5", true, 1.0f, 0.3f, 0.063f, 2.0f},       // widened by hand: twice the limit
    };
    const float kDistance = 0.6f;
    for (const auto& c : kCases) {
        StereoFrustum f;
        f.setViewingDistance(kDistance);
        f.setEyeSeparation(c.separation);
        f.setComfort(c.comfort, c.limit, 35.0f);
        f.setSceneDepth(c.zero, 0.5f * c.zero, INFINITY);
        f.setSeparationScale(c.scale);
        const float G = f.getGeometryDistance();
        const float k = f.getSceneScale();
        if (c.comfort) EXPECT_NEAR(c.zero * k, G, 1e-5) << c.tn << " zero parallax on the screen";
        else EXPECT_FLOAT_EQ(k, 1.0f) << c.tn;
        float worst = 0.0f;
        for (float ratio : {0.5f, 0.7f, 1.0f, 1.5f, 3.0f, 10.0f, 1e6f}) {
            const float depth = c.zero * ratio * k;
            const float p = StereoFrustum::parallax(f.getSeparationInUse(), G, depth);
            const float d = StereoFrustum::disparityDegrees(p, c.separation, kDistance);
            worst = std::fmax(worst, std::fabs(d));
            if (!c.comfort) {
                const double physical = (2.0 * atan(c.separation / (2.0 * depth)) -
                                         2.0 * atan(c.separation / (2.0 * kDistance))) * 180.0 / 3.14159265358979;
                EXPECT_NEAR(d, physical, 1e-4) << c.tn << " depth " << depth;
            }
        }
        if (c.comfort) {
            EXPECT_LE(worst, c.limit * c.scale * 1.01f) << c.tn;
        } else {
            EXPECT_GT(worst, 5.0f) << c.tn << " the far scene diverges past comfort";
        }
        if (c.comfort && c.scale == 1.0f) {
            EXPECT_GT(worst, c.limit * 0.95f) << c.tn << " no needless flattening";
        }
        // The frustum's own figure for the same depths is the worst of them.
        EXPECT_NEAR(f.getDisparityDegrees(0.5f * c.zero, INFINITY), worst, 0.01f * worst) << c.tn;
        // A head move keeps its angle seen from the screen, whatever the geometry.
        f.setHeadPose(Matrix4::translation(0.1f, 0.0f, 0.0f), 0);
        float centre[3];
        f.getEyePosition(orrex::stereo::kCentreEye, centre);
        EXPECT_NEAR(centre[0] / centre[2], 0.1f / kDistance, 1e-5) << c.tn;
    }
}
