// SPDX-License-Identifier: MIT
// OXStereoGl: initialisation, the stereo window, its eye-buffer object and the
// viewports. The eye buffer is the only part that changes GL state.
#include <GL/gl.h>

#include "sdk/ox_stereo_gl.h"

namespace orrex::stereo {

using common::EntryType;
using common::Log;

// The kit's set-up is per process, as the display it drives; the main thread
// alone sets and reads it.
static bool gInitialized = false;
// Set by StereoGl::initialize and copied into each window's eye buffer at creation;
// setQuadBufferAvailable changes that copy, not this flag.
static bool gHasQuadBuffer = false;

//----------------------------------------------------------------------------
// Eye buffer
//----------------------------------------------------------------------------

static const char* outputName(OutputMode mode) {
    switch (mode) {
    case OutputMode::QuadBuffer: return "quad-buffer";
    case OutputMode::Anaglyph: return "anaglyph (red left, cyan right)";
    case OutputMode::Mono: return "mono";
    }
    return "mono";
}

// Without an open log the line is dropped.
static void logInfo(const char* what, const char* value) {
    if (Log* log = Log::get()) log->log(EntryType::Info, "%s%s\n", what, value);
}

EyeBuffer::EyeBuffer(StereoWindow* owner, bool has_quad_buffer, StereoMode mode)
    : owner_(owner), has_quad_buffer_(has_quad_buffer), mode_(OutputMode::Mono) {
    // Anaglyph is taken as asked. Any other mode except mono gets quad-buffer if the context has
    // it and otherwise falls to mono, not to anaglyph.
    if (mode == StereoModeAnaglyph) mode_ = OutputMode::Anaglyph;
    else if (mode != StereoModeMono && has_quad_buffer) mode_ = OutputMode::QuadBuffer;
    logInfo("Stereo output: ", outputName(mode_));
}

void EyeBuffer::endFrame() {
    // The colour mask also limits glClear, so an anaglyph mask left in place would keep the next
    // clear from reaching every channel.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
}

void EyeBuffer::selectEyeBuffer(unsigned int buffer) {
    const bool eye_buffer = buffer == GL_BACK_LEFT || buffer == GL_BACK_RIGHT;
    // Buffers other than the two back eye buffers go to GL as named in every mode. The full mask
    // is set again because an anaglyph pass may have narrowed it.
    if (!eye_buffer || mode_ == OutputMode::QuadBuffer) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDrawBuffer(buffer);
        return;
    }
    glDrawBuffer(GL_BACK);
    // Both eyes draw in full colour to the same buffer; configure() has set the frustum to mono,
    // so both also look from the centre.
    if (mode_ == OutputMode::Mono) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    } else if (buffer == GL_BACK_LEFT) {
        // The left eye writes red and the right eye green and blue, so the two images share one
        // buffer without overwriting each other's colours. The mask does not cover depth, which
        // both passes share.
        glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    } else {
        glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
}

void EyeBuffer::request() {
    // Quad-buffer, anaglyph, mono, and round again; quad-buffer only where it exists.
    switch (mode_) {
    case OutputMode::QuadBuffer: mode_ = OutputMode::Anaglyph; break;
    case OutputMode::Anaglyph: mode_ = OutputMode::Mono; break;
    case OutputMode::Mono:
        // Without quad-buffer the round is just anaglyph and mono in turn.
        mode_ = has_quad_buffer_ ? OutputMode::QuadBuffer : OutputMode::Anaglyph;
        break;
    }
    orrex::common::message("Stereo output: %s\n", outputName(mode_));
    logInfo("Stereo output: ", outputName(mode_));
    // Must come after mode_ has changed: the window reads the new mode back through
    // getOutputMode() when it reconfigures its viewports.
    if (owner_) owner_->outputChanged();
}

void EyeBuffer::setQuadBufferAvailable(bool available) {
    has_quad_buffer_ = available;
    // Losing the buffers forces mono only if they were in use. Gaining them changes nothing on
    // screen until request() comes round to quad-buffer.
    if (!available && mode_ == OutputMode::QuadBuffer) {
        mode_ = OutputMode::Mono;
        logInfo("Stereo output: ", outputName(mode_));
        if (owner_) owner_->outputChanged();
    }
}

//----------------------------------------------------------------------------
// Viewport
//----------------------------------------------------------------------------

StereoViewport::StereoViewport() : frustum_(new StereoFrustum()) {}

// Released rather than deleted, since another holder may have its own reference to the frustum.
StereoViewport::~StereoViewport() { frustum_->removeReference(); }

// No reference is added: a caller that keeps the frustum beyond the viewport's life must add one.
StereoFrustum* StereoViewport::getFrustum() { return frustum_; }

// Any nonzero mode couples the view to the head; 0 also puts the pose back on the screen's axis.
void StereoViewport::setTrackingMode(int mode) { frustum_->setHeadCoupled(mode != 0); }

//----------------------------------------------------------------------------
// Window
//----------------------------------------------------------------------------

StereoWindow::StereoWindow(int x, int y, unsigned width, unsigned height,
                           bool has_quad_buffer, StereoMode mode)
    : x_(x), y_(y), width_(width), height_(height), viewports_() {
    // The eye buffer gets a plain back pointer to this window, not a reference, so the two do not
    // keep each other alive.
    eye_buffer_ = new EyeBuffer(this, has_quad_buffer, mode);
    display_ = {};
    display_.size = sizeof(DisplayInfo);
    display_.pixel_width = 1920;
    display_.pixel_height = 1080;
    display_.width = kScreenWidth;
    display_.height = kScreenHeight;
    // A temporary frustum works out the nominal distance for kScreenHeight, so the display starts
    // with the same value as a new viewport's frustum.
    display_.viewing_distance = StereoFrustum().getViewingDistance();
    display_.position[2] = -display_.viewing_distance;
}

StereoWindow::~StereoWindow() {
    // Gives back the reference attachViewport took for each slot; a viewport held elsewhere lives
    // on.
    for (StereoViewport*& viewport : viewports_) {
        if (viewport) viewport->removeReference();
        viewport = nullptr;
    }
    eye_buffer_->removeReference();
}

EyeBuffer* StereoWindow::getEyeBuffer() { return eye_buffer_; }

bool StereoWindow::attachViewport(StereoViewport* viewport, int index) {
    if (!viewport || index >= kMaxViewports) return false;
    // A negative index asks for the first free slot: with slot 0 taken and slot 1 empty it becomes
    // 1. A full window refuses.
    if (index < 0) {
        for (index = 0; index < kMaxViewports && viewports_[index]; ++index) {}
        if (index == kMaxViewports) return false;
    }
    // The new reference comes before the old one is released, because both may be the same
    // viewport; the other order could delete it in between.
    viewport->addReference();
    if (viewports_[index]) viewports_[index]->removeReference();
    viewports_[index] = viewport;
    // Gives the viewport the window's present size and output mode at once, without waiting for a
    // resize.
    configure(viewport);
    return true;
}

void StereoWindow::move(int x, int y) {
    // Stored even while no physical display is known, so that setPhysicalDisplay() later starts
    // from the window's current place.
    x_ = x;
    y_ = y;
    // Where the window sits on the screen decides what it shows.
    if (physical_)
        for (StereoViewport* viewport : viewports_)
            if (viewport) configure(viewport);
}

int StereoWindow::getScreenX() const { return x_; }

int StereoWindow::getScreenY() const { return y_; }

// A size of zero is stored too, but the frustum ignores the empty area or aspect that follows from
// it and keeps its last one.
void StereoWindow::resize(unsigned width, unsigned height) {
    width_ = width;
    height_ = height;
    for (StereoViewport* viewport : viewports_)
        if (viewport) configure(viewport);
}

// Points into the window itself, so it is valid only as long as the window and shows later changes
// by setPhysicalDisplay().
const DisplayInfo* StereoWindow::getDisplay() const { return &display_; }

void StereoWindow::setPhysicalDisplay(int x, int y, int pixel_width, int pixel_height,
                                      float width, float height, float viewing_distance) {
    // Refuses the whole call on one bad value, leaving the earlier display in place. The negated
    // comparisons also catch NaN, and configure() relies on the pixel counts being nonzero when it
    // divides by them.
    if (pixel_width <= 0 || pixel_height <= 0 || !(width > 0.0f) || !(height > 0.0f) ||
        !(viewing_distance > 0.0f))
        return;
    // From now on configure() places the window by its position on the monitor, and move() has an
    // effect on the view.
    physical_ = true;
    display_x_ = x;
    display_y_ = y;
    display_.pixel_width = pixel_width;
    display_.pixel_height = pixel_height;
    display_.width = width;
    display_.height = height;
    display_.viewing_distance = viewing_distance;
    display_.position[2] = -viewing_distance;
    for (StereoViewport* viewport : viewports_)
        if (viewport) configure(viewport);
}

// Called by the eye buffer after a mode change, so that each frustum learns whether it is now
// mono.
void StereoWindow::outputChanged() {
    for (StereoViewport* viewport : viewports_)
        if (viewport) configure(viewport);
}

void StereoWindow::configure(StereoViewport* viewport) {
    StereoFrustum* frustum = viewport->getFrustum();
    if (physical_) {
        // The window's rectangle on the monitor, from pixels to metres; screen y
        // runs down, the frustum's up.
        const float per_x = display_.width / float(display_.pixel_width);
        // A height of 0.27 m over 1080 pixels gives 0.00025 m per pixel.
        const float per_y = display_.height / float(display_.pixel_height);
        // The window's centre in pixels from the monitor's left edge: a window at x 2020, 800
        // wide, on a monitor starting at 1920 gives 100 + 400 = 500.
        const float cx = float(x_ - display_x_) + 0.5f * float(width_);
        const float cy = float(y_ - display_y_) + 0.5f * float(height_);
        frustum->setViewingDistance(display_.viewing_distance);
        frustum->setScreenHeight(display_.height);
        // Offsets are measured from the monitor's centre. With 1920 pixels at 0.00025 m each, a
        // centre at 500 gives (500 - 960) * 0.00025 = -0.115 m, left of the middle, and a width of
        // 800 gives 0.2 m.
        frustum->setWindowArea((cx - 0.5f * float(display_.pixel_width)) * per_x,
                               (0.5f * float(display_.pixel_height) - cy) * per_y,
                               float(width_) * per_x, float(height_) * per_y);
    } else {
        // A zero-height window (minimised) keeps the last aspect.
        const float aspect = height_ > 0 ? float(width_) / float(height_) : 0.0f;
        // Without a known monitor the window counts as the whole screen: centred, as high as the
        // display, as wide as its aspect makes it, and seen from the nominal distance for that
        // height.
        frustum->setScreen(display_.height, aspect);
    }
    frustum->setMono(eye_buffer_->getOutputMode() == OutputMode::Mono);
}

//----------------------------------------------------------------------------
// StereoGl
//----------------------------------------------------------------------------

int StereoGl::initialize(unsigned long window) {
    // Without a current context GL answers nothing at all.
    const GLubyte* version = glGetString(GL_VERSION);
    // Returns before gInitialized is set, so after a first failed call the create functions still
    // return nullptr.
    if (!version) return 1;
    GLboolean stereo = GL_FALSE;
    glGetBooleanv(GL_STEREO, &stereo);
    gHasQuadBuffer = stereo == GL_TRUE;
    gInitialized = true;
    if (Log* log = Log::get()) {
        log->log(EntryType::Info, "StereoGl: OpenGL %s, %s, window 0x%lx\n",
                 reinterpret_cast<const char*>(version),
                 gHasQuadBuffer ? "left and right back buffers" : "no stereo buffers", window);
    }
    return 0;
}

StereoWindow* StereoGl::createStereoWindow(int x, int y, unsigned width, unsigned height,
                                           StereoMode mode) {
    if (!gInitialized) return nullptr;
    // The caller owns the window's first reference and gives it up with removeReference().
    return new StereoWindow(x, y, width, height, gHasQuadBuffer, mode);
}

StereoViewport* StereoGl::createStereoViewport() {
    if (!gInitialized) return nullptr;
    // The viewport keeps its frustum's default screen until attachViewport() configures it for a
    // window.
    return new StereoViewport();
}

}  // namespace orrex::stereo
