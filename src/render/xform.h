// SPDX-License-Identifier: MIT
// A modelview matrix kept on the CPU: the pin trees are placed with it instead of
// GL's matrix stack, so a glyph drawn far away costs no GL call of its own and a
// tree may be deeper than GL's stack. Column-major like GL's; every operation
// multiplies on the right, as GL's do.
#ifndef VEXA_RENDER_XFORM_H
#define VEXA_RENDER_XFORM_H

#include <cmath>

#include "core/types.h"

struct NPxform {
    float m[16];

    void identity() {
        for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    void multiply(const float* b) {
        float r[16];
        for (int c = 0; c < 4; c++)
            for (int row = 0; row < 4; row++)
                r[c * 4 + row] = m[row] * b[c * 4] + m[4 + row] * b[c * 4 + 1] +
                                 m[8 + row] * b[c * 4 + 2] + m[12 + row] * b[c * 4 + 3];
        for (int i = 0; i < 16; i++) m[i] = r[i];
    }
    void translate(float x, float y, float z) {
        for (int row = 0; row < 4; row++) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
    }
    void scale(float x, float y, float z) {
        for (int row = 0; row < 4; row++) {
            m[row] *= x;
            m[4 + row] *= y;
            m[8 + row] *= z;
        }
    }
    // A turn of 0 degrees is the identity and is skipped: the result is the same.
    void rotate(float a, float x, float y, float z) {
        if (a == 0.0f) return;
        float len = sqrtf(x * x + y * y + z * z);
        if (!(len > 0.0f)) return;
        x /= len; y /= len; z /= len;
        float rad = a * 0.017453292519943295f, c = cosf(rad), s = sinf(rad), t = 1.0f - c;
        const float r[16] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0.0f,
                             t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0.0f,
                             t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0.0f,
                             0.0f, 0.0f, 0.0f, 1.0f};
        multiply(r);
    }
    // The point (x, y, z) of the current frame.
    NPfloatXYZ apply(float x, float y, float z) const {
        return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]};
    }
    NPfloatXYZ at(float z) const { return {m[12] + m[8] * z, m[13] + m[9] * z, m[14] + m[10] * z}; }
    // The largest stretch of a unit; NaN wins, so a broken matrix is never culled.
    float stretch() const {
        float best = 0.0f;
        for (int c = 0; c < 3; c++) {
            float l = sqrtf(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]);
            if (!(l <= best)) best = l;
        }
        return best;
    }
};

#endif
