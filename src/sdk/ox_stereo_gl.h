// SPDX-License-Identifier: MIT
// OXStereoGl: stereo output for an OpenGL window — the stereo window with its
// eye-buffer object, viewports with their off-axis frusta, and the display record.
// Needs a current GL context for the window and the eye buffers; the frustum is
// pure arithmetic.
//
//  [X] quad-buffer output where the GL context has a left and right back buffer
//  [X] red/cyan anaglyph output through the colour mask (per-eye clears respect it)
//  [X] mono output (both eyes from the head's centre into GL_BACK)
//  [X] the request operation steps to the next available output and says which
//  [X] off-axis per-eye view and projection matrices from the head pose
//  [X] display record of a nominal 24-inch 16:9 screen, with its position at bytes 28-36
//  [ ] hardware frame lock or shutter-glasses sync (end of frame only restores GL state)
//  [X] physical screen and window geometry once the display's size is given
//      (setPhysicalDisplay); until then the window fills the nominal screen's height
//  [X] comfort mapping: zero parallax at a chosen depth, disparity kept within a limit
//  [ ] more than one display
#ifndef VEXA_SDK_OX_STEREO_GL_H
#define VEXA_SDK_OX_STEREO_GL_H

#include <cstddef>
#include <cstdint>

#include "sdk/ox_common.h"

namespace orrex::stereo {

// The output a stereo window is created with.
enum StereoMode : int {
    StereoModeAuto = -1,        // quad-buffer where the context has it, else mono
    StereoModeQuadBuffer = 0,   // falls back to mono without stereo buffers
    StereoModeAnaglyph = 1,
    StereoModeMono = 2,
};

// The eye-buffer object's current output.
enum class OutputMode : int { QuadBuffer = 0, Anaglyph = 1, Mono = 2 };

// The physical screen. Lengths in metres; position is the screen centre seen from
// the nominal viewer (the midpoint of the eyes), x right, y up, z out of the screen.
struct DisplayInfo {
    uint32_t size;              // sizeof(DisplayInfo)
    int32_t index;              // display number, 0
    int32_t pixel_width;
    int32_t pixel_height;
    float width;                // visible area, metres
    float height;
    float viewing_distance;     // nominal eye-to-screen distance, metres
    float position[3];          // bytes 28, 32, 36
    float refresh_rate;         // Hz, 0 when unknown
};
static_assert(offsetof(DisplayInfo, position) == 28, "position x at byte 28");
static_assert(offsetof(DisplayInfo, position) + sizeof(float) == 32, "position y at byte 32");
static_assert(offsetof(DisplayInfo, position) + 2 * sizeof(float) == 36, "position z at byte 36");

// The nominal screen: 24 inches across, 16:9, viewed so that its height spans 35
// degrees, the field the plain view of the scene uses.
constexpr float kScreenWidth = 0.5313f;
constexpr float kScreenHeight = 0.2989f;
constexpr float kScreenFieldDegrees = 35.0f;
constexpr float kEyeSeparation = 0.065f;   // a typical adult interocular distance
// Clip distances of the eye frusta: the scene's own 0.1 and 2000 at the 1/100 eye scale.
constexpr float kNearClip = 0.001f;
constexpr float kFarClip = 20.0f;
// The closest a tracked eye may come to the screen plane; keeps the frustum finite.
constexpr float kMinEyeDistance = 0.05f;

// The eye numbers the frustum knows: 0 left, 1 right, and the point between them
// (what a mono picture and a pick are drawn from).
constexpr int kCentreEye = 2;

// Per-eye view and projection for one viewport. Eye space: the nominal viewer at
// the origin looking down -z at the screen, which lies at z = -viewing distance.
// The window is a hole in that screen: its rectangle on the screen is what each
// eye looks through. Under comfort mapping the scene is first scaled about the
// nominal viewer so that its zero-parallax distance lands on the screen (the
// centre eye's picture does not change), and the eye separation in use is cut
// until the angular disparity of the scene's depth range stays within the limit.
class StereoFrustum : public common::ReferenceObject {
public:
    StereoFrustum();

    // Eye separation in view units (1 unit = 1 metre of the real screen), as set.
    virtual float getStereoLevel() const;
    // Distance of the zero-parallax plane (the screen) from the nominal viewer.
    virtual float getParallax() const;
    // The head pose: rotation and translation in metres. With frame 0 the pose is
    // relative to the nominal viewing position (identity = the nominal viewer);
    // otherwise it is the head's position in screen coordinates. Under comfort
    // mapping a relative pose is scaled to the geometry's screen distance.
    virtual void setHeadPose(const common::Matrix4& pose, int frame);
    // OUT: column-major matrices of eye 0 (left), 1 (right) or kCentreEye, from the
    // last pose.
    virtual void getEyeViewMatrix(int eye, float out[16]) const;
    virtual void getEyeProjectionMatrix(int eye, float out[16]) const;

    // Configuration, called by the viewport and the window.
    // The nominal screen: a window filling `height` with the given aspect, seen
    // from the distance at which that height spans 35 degrees.
    void setScreen(float height, float aspect);
    // The physical geometry: the viewer's distance from the screen and the part of
    // the screen the window covers (its centre from the screen centre, x right,
    // y up, and its size), metres.
    void setViewingDistance(float distance);
    void setWindowArea(float centre_x, float centre_y, float width, float height);
    void setEyeSeparation(float separation);
    // A run-time factor on the separation in use (1: as set or as comfort allows).
    void setSeparationScale(float scale);
    // Comfort mapping on or off (off: orthostereo, the true physical geometry),
    // its largest disparity in degrees, and the vertical field the whole screen
    // spans under it (the plain view's, so both paths show the same picture;
    // 0 keeps the physical field).
    void setComfort(bool enabled, float limit_degrees, float field_degrees = 0.0f);
    // The height of the whole screen the window is part of, metres.
    void setScreenHeight(float height);
    // The scene's depths along the view direction in view units before any
    // scaling: what should sit on the screen, and the nearest and farthest
    // content that must stay within the limit (farthest may be infinite).
    void setSceneDepth(float zero_parallax, float nearest, float farthest);
    void setHeadCoupled(bool coupled);      // false: always the nominal viewer
    void setMono(bool mono);                // true: both eyes at the head's centre
    float getViewingDistance() const { return viewing_distance_; }
    // The scale applied to the scene about the nominal viewer (1 in orthostereo).
    float getSceneScale() const { return scene_scale_; }
    // The separation the eyes are drawn with now, metres.
    float getSeparationInUse() const { return separation_in_use_; }
    bool getComfort() const { return comfort_; }
    // The largest angular disparity, degrees, that the separation in use gives
    // content straight ahead between `nearest` and `farthest` (view units before
    // the scene's scaling; farthest may be infinite), seen by the real viewer.
    float getDisparityDegrees(float nearest, float farthest) const;
    // OUT: eye position in screen coordinates (screen centre origin, z out).
    void getEyePosition(int eye, float out[3]) const;

    // The distance the frustum's geometry puts the screen at: the viewing distance,
    // or under comfort mapping the one at which the screen spans its field.
    float getGeometryDistance() const { return geometry_distance_; }
    // On-screen parallax (metres, positive behind the screen) of a point straight
    // ahead at `depth` drawn for eyes `separation` apart, the screen `distance` away.
    static float parallax(float separation, float distance, float depth);
    // The angular disparity in degrees that a parallax gives a viewer whose eyes
    // are `separation` apart at `distance` from the screen: positive in front of
    // the screen (crossed), negative behind it.
    static float disparityDegrees(float parallax, float separation, float distance);

private:
    void update();

    float area_x_, area_y_;                 // window centre on the screen
    float area_width_, area_height_;
    float viewing_distance_;
    float geometry_distance_;
    float screen_height_;
    float eye_separation_;
    float separation_scale_;
    bool comfort_;
    float limit_degrees_;
    float field_degrees_;
    float zero_parallax_, nearest_, farthest_;
    float scene_scale_;
    float separation_in_use_;
    bool head_coupled_;
    bool mono_;
    common::Matrix4 pose_;                  // head in screen coordinates
};

class StereoWindow;

// Where each eye's drawing goes, in one of three outputs.
class EyeBuffer : public common::ReferenceObject {
public:
    EyeBuffer(StereoWindow* owner, bool has_quad_buffer, StereoMode mode);

    // Restores the full colour mask and GL_BACK, so that whatever draws after the
    // frame (a pick pass, the plain display) sees ordinary GL state.
    virtual void endFrame();
    // Sends the following drawing to GL_BACK_LEFT (eye 0) or GL_BACK_RIGHT (eye 1)
    // as the current output does it. Other buffer ids are selected as they are.
    virtual void selectEyeBuffer(unsigned int buffer);
    // Steps to the next available output and prints which one is active.
    virtual void request();

    // Whether the current GL context has left and right back buffers (it changes
    // when the window is made again); quad-buffer output falls back to mono
    // without them.
    void setQuadBufferAvailable(bool available);

    OutputMode getOutputMode() const { return mode_; }
    bool hasQuadBuffer() const { return has_quad_buffer_; }

private:
    StereoWindow* owner_;                   // not owned: the window owns this
    bool has_quad_buffer_;
    OutputMode mode_;
};

class StereoViewport : public common::ReferenceObject {
public:
    StereoViewport();
    ~StereoViewport() override;

    virtual StereoFrustum* getFrustum();
    // 1: the frustum follows the head pose; 0: it keeps the nominal viewer.
    virtual void setTrackingMode(int mode);

private:
    StereoFrustum* frustum_;
};

class StereoWindow : public common::ReferenceObject {
public:
    StereoWindow(int x, int y, unsigned width, unsigned height, bool has_quad_buffer,
                 StereoMode mode);
    ~StereoWindow() override;

    virtual EyeBuffer* getEyeBuffer();
    // Attaches a viewport (the window keeps a reference). index -1 appends; the
    // window has room for kMaxViewports. Returns false when it is full or NULL.
    virtual bool attachViewport(StereoViewport* viewport, int index);
    virtual void move(int x, int y);
    virtual int getScreenX() const;
    virtual int getScreenY() const;
    // Resizing sets the aspect of every attached viewport's frustum.
    virtual void resize(unsigned width, unsigned height);
    virtual const DisplayInfo* getDisplay() const;

    // The monitor the window is on: its top left and size in pixels and its size
    // in metres, and the viewer's distance from it. From then on the frustum is
    // the window's real rectangle on that screen.
    void setPhysicalDisplay(int x, int y, int pixel_width, int pixel_height, float width,
                            float height, float viewing_distance);
    // Called by the eye buffer when its output changes.
    void outputChanged();
    static constexpr int kMaxViewports = 4;

private:
    void configure(StereoViewport* viewport);
    int x_, y_;
    bool physical_ = false;
    int display_x_ = 0, display_y_ = 0;
    unsigned width_, height_;
    EyeBuffer* eye_buffer_;
    StereoViewport* viewports_[kMaxViewports];
    DisplayInfo display_;
};

class StereoGl {
public:
    // Prepares stereo output for the GL context current on the calling thread.
    // window is the native window to synchronise to, 0 when there is none. Returns 0
    // on success, 1 when no GL context is current.
    static int initialize(unsigned long window);
    // NULL before a successful initialize.
    static StereoWindow* createStereoWindow(int x, int y, unsigned width, unsigned height,
                                            StereoMode mode);
    static StereoViewport* createStereoViewport();
};

}  // namespace orrex::stereo

#endif
