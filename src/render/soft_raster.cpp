// SPDX-License-Identifier: MIT
// The CPU rasteriser's GL side: what GL state the scene pass holds, read into
// the rasteriser's record (and refused where it draws otherwise than GL would),
// texture images read from GL, the frame read back, handed to the GL-free core
// (soft_raster_core.cpp) and written back.
// Dependencies: OpenGL 1.4 (window position for the write back), platform clock
// and memory.
#define GL_GLEXT_PROTOTYPES
#include "render/soft_raster.h"
#include "render/array_trim.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/memory.h"

namespace {

using enum NPsoftFactor;
using enum NPsoftDepthFunc;

//------------------------------------------------------------------------------
// The state read at begin, phase by phase; each false where the rasteriser
// does not draw as GL would (the caller then draws with GL as before)
//------------------------------------------------------------------------------

bool factorOf(GLint gl, NPsoftFactor* f) {
    switch (gl) {
    case GL_ZERO: *f = kZero; return true;
    case GL_ONE: *f = kOne; return true;
    case GL_SRC_COLOR: *f = kSrcColor; return true;
    case GL_ONE_MINUS_SRC_COLOR: *f = kOneMinusSrcColor; return true;
    case GL_DST_COLOR: *f = kDstColor; return true;
    case GL_ONE_MINUS_DST_COLOR: *f = kOneMinusDstColor; return true;
    case GL_SRC_ALPHA: *f = kSrcAlpha; return true;
    case GL_ONE_MINUS_SRC_ALPHA: *f = kOneMinusSrcAlpha; return true;
    case GL_DST_ALPHA: *f = kDstAlpha; return true;
    case GL_ONE_MINUS_DST_ALPHA: *f = kOneMinusDstAlpha; return true;
    default: return false;
    }
}

bool softwareRenderer() {
    const GLubyte* name = glGetString(GL_RENDERER);
    if (!name) return false;
    std::string s(reinterpret_cast<const char*>(name));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* k : {"llvmpipe", "softpipe", "swrast", "software"})
        if (s.find(k) != std::string::npos) return true;
    return false;
}

bool on(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// Rendering into RGBA, filled polygons, and none of the fragment stages,
// smoothing, clipping planes or pixel buffers the rasteriser leaves out.
bool drawsAtAll() {
    GLint render_mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &render_mode);
    GLboolean rgba = GL_FALSE;
    glGetBooleanv(GL_RGBA_MODE, &rgba);
    if (render_mode != GL_RENDER || !rgba) return false;
    for (GLenum cap : {GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP, GL_POLYGON_OFFSET_FILL,
                       GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_POLYGON_STIPPLE, GL_LINE_STIPPLE,
                       GL_LINE_SMOOTH, GL_POINT_SMOOTH, GL_POLYGON_SMOOTH, GL_RESCALE_NORMAL, GL_CLIP_PLANE0,
                       GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5})
        if (on(cap)) return false;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (samples > 0 && on(GL_MULTISAMPLE)) return false;
    GLint pack = 0, unpack = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    if (pack != 0 || unpack != 0) return false;
    GLint poly[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, poly);
    if (poly[0] != GL_FILL || poly[1] != GL_FILL) return false;
    // The batch hands texture coordinates over as they are: only an identity
    // texture matrix leaves them so.
    GLfloat tm[16];
    glGetFloatv(GL_TEXTURE_MATRIX, tm);
    for (int k = 0; k < 16; k++)
        if (tm[k] != (k % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// The viewport, the projection, the depth range and the box drawing keeps to.
bool readView(NPsoftState* st) {
    glGetIntegerv(GL_VIEWPORT, st->vp);
    if (st->vp[2] <= 0 || st->vp[3] <= 0 || st->vp[2] > 16384 || st->vp[3] > 16384) return false;
    glGetFloatv(GL_PROJECTION_MATRIX, st->proj);
    GLfloat range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    st->near_z = range[0];
    st->far_z = range[1];
    st->z_min = std::fmin(range[0], range[1]);
    st->z_max = std::fmax(range[0], range[1]);

    st->clip[0] = std::max(0, -st->vp[0]);
    st->clip[1] = std::max(0, -st->vp[1]);
    st->clip[2] = st->vp[2];
    st->clip[3] = st->vp[3];
    if (on(GL_SCISSOR_TEST)) {
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        st->clip[0] = std::max(st->clip[0], box[0] - st->vp[0]);
        st->clip[1] = std::max(st->clip[1], box[1] - st->vp[1]);
        st->clip[2] = std::min(st->clip[2], box[0] + box[2] - st->vp[0]);
        st->clip[3] = std::min(st->clip[3], box[1] + box[3] - st->vp[1]);
    }
    return true;
}

// The front material and what the colour material tracks of it.
bool readMaterial(NPsoftState* st) {
    GLfloat a[4];
    // Emission and specular are taken in, though the program leaves them
    // black: a few multiplications per vertex, and no glyph turns out
    // different from GL's drawing because of a material someone set.
    glGetMaterialfv(GL_FRONT, GL_EMISSION, a);
    for (int k = 0; k < 3; k++) st->emission[k] = a[k];
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, st->mat_ambient);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, st->mat_diffuse);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, a);
    for (int k = 0; k < 3; k++) st->mat_specular[k] = a[k];
    glGetMaterialfv(GL_FRONT, GL_SHININESS, a);
    st->shininess = a[0];
    st->cm_ambient = st->cm_diffuse = false;
    if (on(GL_COLOR_MATERIAL)) {
        GLint face = 0, param = 0;
        glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
        glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &param);
        if (face != GL_FRONT && face != GL_FRONT_AND_BACK) return false;
        if (param == GL_AMBIENT_AND_DIFFUSE) st->cm_ambient = st->cm_diffuse = true;
        else if (param == GL_AMBIENT) st->cm_ambient = true;
        else if (param == GL_DIFFUSE) st->cm_diffuse = true;
        else return false;  // emission or specular tracking
    }
    return true;
}

// The lights that are on: unattenuated, no spotlights. Needs the material.
bool readLights(NPsoftState* st) {
    GLfloat a[4];
    const bool mat_spec = st->mat_specular[0] != 0.0f || st->mat_specular[1] != 0.0f || st->mat_specular[2] != 0.0f;
    GLint max_lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &max_lights);
    for (int l = 0; l < std::min(max_lights, 8); l++) {
        const GLenum id = static_cast<GLenum>(GL_LIGHT0 + l);
        if (!on(id)) continue;
        GLfloat cutoff = 180.0f, att[3];
        glGetLightfv(id, GL_SPOT_CUTOFF, &cutoff);
        glGetLightfv(id, GL_CONSTANT_ATTENUATION, &att[0]);
        glGetLightfv(id, GL_LINEAR_ATTENUATION, &att[1]);
        glGetLightfv(id, GL_QUADRATIC_ATTENUATION, &att[2]);
        if (cutoff != 180.0f || att[0] != 1.0f || att[1] != 0.0f || att[2] != 0.0f) return false;
        NPsoftLight& L = st->light[st->lights++];
        glGetLightfv(id, GL_POSITION, L.pos);
        glGetLightfv(id, GL_AMBIENT, a);
        for (int k = 0; k < 3; k++) st->ambient[k] += a[k];
        glGetLightfv(id, GL_DIFFUSE, a);
        for (int k = 0; k < 3; k++) L.diffuse[k] = a[k];
        glGetLightfv(id, GL_SPECULAR, a);
        for (int k = 0; k < 3; k++) {
            L.specular[k] = a[k] * st->mat_specular[k];
            st->specular = st->specular || (mat_spec && L.specular[k] != 0.0f);
        }
    }
    return true;
}

// Lighting one-sided, with the light model, the material and the lights;
// then the shading.
bool readLighting(NPsoftState* st) {
    st->lighting = on(GL_LIGHTING);
    st->lights = 0;
    st->specular = false;
    if (st->lighting) {
        GLint two_side = 0, local = 0, control = GL_SINGLE_COLOR;
        glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &two_side);
        glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &local);
        if (two_side) return false;
        st->local_viewer = local != 0;
        glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
        GLfloat a[4];
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, a);
        for (int k = 0; k < 3; k++) st->ambient[k] = a[k];
        if (!readMaterial(st) || !readLights(st)) return false;
        // A specular part added after texturing is not done here.
        if (st->specular && control == GL_SEPARATE_SPECULAR_COLOR) return false;
    }
    GLint shade = GL_SMOOTH;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    st->flat = shade == GL_FLAT;
    st->normalize = on(GL_NORMALIZE);
    return true;
}

// Blending by added factors of the kinds the core knows.
bool readBlending(NPsoftState* st) {
    glGetIntegerv(GL_ALPHA_BITS, &st->alpha_bits);
    st->blend = on(GL_BLEND);
    st->src = st->src_a = kOne;
    st->dst = st->dst_a = kZero;
    if (!st->blend) return true;
    GLint eq = GL_FUNC_ADD, s = 0, d = 0, sa = 0, da = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq);
    if (eq != GL_FUNC_ADD) return false;
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eq);
    if (eq != GL_FUNC_ADD) return false;
    glGetIntegerv(GL_BLEND_SRC_RGB, &s);
    glGetIntegerv(GL_BLEND_DST_RGB, &d);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &sa);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &da);
    return factorOf(s, &st->src) && factorOf(d, &st->dst) && factorOf(sa, &st->src_a) && factorOf(da, &st->dst_a);
}

void readFaces(NPsoftState* st) {
    st->cull_front = st->cull_back = false;
    if (on(GL_CULL_FACE)) {
        GLint mode = GL_BACK;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        st->cull_front = mode == GL_FRONT || mode == GL_FRONT_AND_BACK;
        st->cull_back = mode == GL_BACK || mode == GL_FRONT_AND_BACK;
    }
    GLint front = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &front);
    st->ccw_front = front != GL_CW;
}

// The depth buffer, test and write, and the colour write mask.
bool readDepthAndMask(NPsoftState* st) {
    glGetIntegerv(GL_DEPTH_BITS, &st->depth_bits);
    if (st->depth_bits < 0 || st->depth_bits > 32) return false;
    // Without a depth buffer GL tests and writes nothing.
    st->depth_test = on(GL_DEPTH_TEST) && st->depth_bits > 0;
    GLint func = GL_LESS;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    if (func == GL_LESS) st->depth_func = kLess;
    else if (func == GL_LEQUAL) st->depth_func = kLequal;
    else if (func == GL_ALWAYS) st->depth_func = kAlways;
    else if (st->depth_test) return false;
    GLboolean b = GL_TRUE, m[4];
    glGetBooleanv(GL_DEPTH_WRITEMASK, &b);
    st->depth_write = st->depth_test && b;
    glGetBooleanv(GL_COLOR_WRITEMASK, m);
    for (int k = 0; k < 4; k++) st->mask[k] = m[k] != GL_FALSE;
    if (st->alpha_bits <= 0) st->mask[3] = false;
    return true;
}

// One buffer drawn into: a read back from one of several would not be what
// the others hold. GL_FRONT and GL_BACK name two in a stereo context.
bool readDrawBuffer(GLenum* buffer) {
    GLint draw = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &draw);
    if (draw == GL_NONE || draw == GL_FRONT_AND_BACK || draw == GL_LEFT || draw == GL_RIGHT) return false;
    if (draw == GL_FRONT || draw == GL_BACK) {
        GLboolean stereo = GL_FALSE;
        glGetBooleanv(GL_STEREO, &stereo);
        if (stereo) return false;
    }
    *buffer = static_cast<GLenum>(draw);
    return true;
}

bool readState(NPsoftState* st, GLenum* draw_buffer) {
    *st = NPsoftState{};
    if (!drawsAtAll() || !readView(st) || !readLighting(st) || !readBlending(st)) return false;
    readFaces(st);
    return readDepthAndMask(st) && readDrawBuffer(draw_buffer);
}

//------------------------------------------------------------------------------
// Textures, read from GL once per name
//------------------------------------------------------------------------------

bool filterOf(GLint gl, NPsoftFilter* f) {
    switch (gl) {
    case GL_NEAREST: *f = NPsoftFilter::kNearest; return true;
    case GL_LINEAR: *f = NPsoftFilter::kLinear; return true;
    case GL_NEAREST_MIPMAP_NEAREST: *f = NPsoftFilter::kNearestMipmapNearest; return true;
    case GL_LINEAR_MIPMAP_NEAREST: *f = NPsoftFilter::kLinearMipmapNearest; return true;
    case GL_NEAREST_MIPMAP_LINEAR: *f = NPsoftFilter::kNearestMipmapLinear; return true;
    case GL_LINEAR_MIPMAP_LINEAR: *f = NPsoftFilter::kLinearMipmapLinear; return true;
    default: return false;
    }
}

// Read from GL the first time a name is drawn; null (drawn untextured) for a
// name that is no texture or one of an unusable size. Pack state at its
// defaults.
const NPsoftTexture* readTexture(std::unordered_map<int32_t, std::unique_ptr<NPsoftTexture>>& cache, int32_t name) {
    if (name == 0) return nullptr;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second.get();
    std::unique_ptr<NPsoftTexture> tex;
    if (glIsTexture(static_cast<GLuint>(name))) {
        GLint bound = 0, w = 0, h = 0, min = 0, mag = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        tex = std::make_unique<NPsoftTexture>();
        if (w > 0 && h > 0 && w <= 8192 && h <= 8192 && filterOf(min, &tex->min) && filterOf(mag, &tex->mag)) {
            NPsoftLevel l0{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, l0.px.data());
            tex->levels.push_back(std::move(l0));
            npSoftTextureFinish(tex.get());
        } else {
            tex.reset();
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    }
    const NPsoftTexture* t = tex.get();
    cache[name] = std::move(tex);
    return t;
}

//------------------------------------------------------------------------------
// The pass on the GL side
//------------------------------------------------------------------------------

// Process-wide: the scene pass runs on the main thread only, one at a time;
// the texture images belong to the GL context current there (forgotten when
// another is made).
struct GLSide {
    bool active = false;
    int32_t mode = 0;
    NPsoftState st{};
    GLenum draw_buffer = GL_BACK;
    size_t vertices = 0;
    NPsoftRaster raster;
    std::vector<uint32_t> colour_px, depth_px;  // the rectangle read back
    size_t px_peak = 0;
    int passes = 0;
    NPsoftStats stats{};
    std::unordered_map<int32_t, std::unique_ptr<NPsoftTexture>> textures;
    // Images forgotten while a pass was open: what it was given of them stays
    // until the pass is over.
    std::vector<std::unique_ptr<NPsoftTexture>> retired;
};
GLSide s_gl;


// The core's pass is open from begin to compose or cancel.
void endPass() {
    if (s_gl.active) s_gl.raster.end();
    s_gl.retired.clear();
    s_gl.vertices = 0;
    s_gl.active = false;
}

// Pack and unpack state at GL's defaults (the caller's is pushed).
void pixelStoreDefaults() {
    for (GLenum p : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                     GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES,
                     GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                     GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
        glPixelStorei(p, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Pixel transfer at its defaults: values come and go unchanged (the caller's
// is pushed with the pixel mode).
void pixelTransferDefaults() {
    glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    glPixelTransferi(GL_MAP_STENCIL, GL_FALSE);
    glPixelTransferi(GL_INDEX_SHIFT, 0);
    glPixelTransferi(GL_INDEX_OFFSET, 0);
    for (GLenum p : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
        glPixelTransferf(p, 1.0f);
    for (GLenum p : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
        glPixelTransferf(p, 0.0f);
    glPixelZoom(1.0f, 1.0f);
}

// Reads the rectangle (relative to the viewport) of the colour and depth the
// pass draws into, from the window's corner (wx, wy).
void readBack(const int r[4], GLint wx, GLint wy) {
    const int rw = r[2] - r[0], rh = r[3] - r[1];
    const size_t n = static_cast<size_t>(rw) * static_cast<size_t>(rh);
    glReadBuffer(s_gl.draw_buffer);
    if (s_gl.raster.drawsColour()) {
        s_gl.colour_px.resize(n);
        glReadPixels(wx, wy, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, s_gl.colour_px.data());
    }
    if (s_gl.raster.drawsDepth()) {
        s_gl.depth_px.resize(n);
        glReadPixels(wx, wy, rw, rh, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, s_gl.depth_px.data());
    }
}

// The write back: the pixels as they are, no fragment operation on them.
void writeBack(const int r[4], GLint wx, GLint wy, bool depth_after) {
    const int rw = r[2] - r[0], rh = r[3] - r[1];
    for (GLenum cap : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_LIGHTING, GL_FOG, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_BLEND,
                       GL_COLOR_LOGIC_OP, GL_DITHER})
        glDisable(cap);
    glWindowPos2i(wx, wy);
    if (s_gl.raster.drawsDepth() && s_gl.st.depth_write && depth_after) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDrawPixels(rw, rh, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, s_gl.depth_px.data());
    }
    if (s_gl.raster.drawsColour()) {
        glDisable(GL_DEPTH_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDrawPixels(rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, s_gl.colour_px.data());
    }
}

// The read-back arrays stay at what the last passes needed, as the core's do.
void keepOrTrim() {
    s_gl.px_peak = std::max({s_gl.px_peak, s_gl.colour_px.size(), s_gl.depth_px.size()});
    s_gl.colour_px.clear();
    s_gl.depth_px.clear();
    if (++s_gl.passes < kNpTrimPasses) return;
    npArrayTrim(&s_gl.colour_px, s_gl.px_peak);
    npArrayTrim(&s_gl.depth_px, s_gl.px_peak);
    s_gl.passes = 0;
    s_gl.px_peak = 0;
}

}  // namespace

//------------------------------------------------------------------------------
// Interface
//------------------------------------------------------------------------------

void npSoftSetMode(int32_t mode) {
    mode = (mode >= 0 && mode <= 2) ? mode : 0;
    if (mode == s_gl.mode) return;
    s_gl.mode = mode;
    // The path that drew till now leaves its free heap pages behind (GL's own
    // blocks of a frame drawn alone, tens of MB): they go back to the system
    // now, not at some later trim.
    npMemoryReturnFree();
}
int32_t npSoftMode() { return s_gl.mode; }

bool npSoftBegin() {
    if (s_gl.active) endPass();
    if (s_gl.mode == 2 || (s_gl.mode == 0 && !softwareRenderer())) return false;
    if (!readState(&s_gl.st, &s_gl.draw_buffer)) return false;
    s_gl.active = true;
    // What is appended goes straight to the core, in order.
    s_gl.raster.begin(s_gl.st);
    return true;
}

bool npSoftActive() { return s_gl.active; }

void npSoftAppend(NPsoftPrim prim, int32_t texture, float width, const NPsoftVertex* v, size_t nv,
                  const uint32_t* idx, size_t ni, uint32_t base) {
    if (!s_gl.active || !v || !idx || nv == 0 || ni == 0) return;
    const NPsoftTexture* tex = nullptr;
    if (texture != 0) {
        auto found = s_gl.textures.find(texture);
        if (found != s_gl.textures.end()) {
            tex = found->second.get();
        } else {
            // Read from GL with the pixel store at its defaults, the caller's kept.
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
            pixelStoreDefaults();
            tex = readTexture(s_gl.textures, texture);
            glPopClientAttrib();
        }
    }
    s_gl.raster.append(prim, tex, width, v, nv, idx, ni, base);
    s_gl.vertices += nv;
}

size_t npSoftVertices() { return s_gl.vertices; }

size_t npSoftHeldBytes() {
    return s_gl.raster.heldBytes() +
           (s_gl.colour_px.capacity() + s_gl.depth_px.capacity()) * sizeof(uint32_t);
}

void npSoftCancel() { endPass(); }

void npSoftForgetTextures() {
    if (s_gl.active)
        for (auto& t : s_gl.textures)
            if (t.second) s_gl.retired.push_back(std::move(t.second));
    s_gl.textures.clear();
}

NPsoftStats npSoftLastStats() { return s_gl.stats; }

void npSoftCompose(bool depth_after) {
    if (!s_gl.active) return;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    pixelStoreDefaults();
    NPsoftRaster& raster = s_gl.raster;
    int r[4];
    double read_ms = 0.0, write_ms = 0.0;
    if (raster.prepare(r)) {
        const GLint wx = s_gl.st.vp[0] + r[0], wy = s_gl.st.vp[1] + r[1];
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
        pixelTransferDefaults();
        const double t0 = npPlatformNowSeconds();
        readBack(r, wx, wy);
        const double t1 = npPlatformNowSeconds();
        raster.draw(s_gl.colour_px.data(), s_gl.depth_px.data());
        const double t2 = npPlatformNowSeconds();
        writeBack(r, wx, wy, depth_after);
        glPopAttrib();
        // The arrays stay for the next pass (keepOrTrim): freed whenever a
        // pass drew into a smaller rectangle, they were taken fresh again by
        // the next larger one.
        read_ms = (t1 - t0) * 1e3;
        write_ms = (npPlatformNowSeconds() - t2) * 1e3;
    }
    glPopClientAttrib();
    s_gl.stats = raster.stats();
    s_gl.stats.read_ms = read_ms;
    s_gl.stats.write_ms = write_ms;
    keepOrTrim();
    endPass();
}
