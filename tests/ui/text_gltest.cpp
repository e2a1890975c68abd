// SPDX-License-Identifier: MIT
// Text in the interface layer's font, read back from the window and compared,
// glyph by glyph, with the same characters rasterised by FreeType straight
// from the font files fontconfig names: UTF-8 in, the right glyphs out, for
// Latin with accents, Cyrillic, Greek and (when the font is installed) CJK.
#include "support/gl_window.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "ui/ui.h"

namespace {

struct Coverage {
    int w = 0, h = 0;
    std::vector<float> v;  // row 0 at the top
    float at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : v[size_t(y) * w + x]; }
};

// FreeType's own rendering of one character, at the nominal size or with the
// line's real height asked for (a builder may size faces either way).
Coverage freetypeGlyph(FT_Library library, const std::string& path, int index, unsigned int c, float px,
                       bool real_dim) {
    Coverage out;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) return out;
    FT_Size_RequestRec request = {};
    request.type = real_dim ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = FT_Long(px * 64.0f);
    FT_Request_Size(face, &request);
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        const FT_Bitmap& b = face->glyph->bitmap;
        out.w = int(b.width);
        out.h = int(b.rows);
        out.v.resize(size_t(out.w) * out.h);
        for (int y = 0; y < out.h; y++)
            for (int x = 0; x < out.w; x++) out.v[size_t(y) * out.w + x] = b.buffer[y * b.pitch + x] / 255.0f;
    }
    FT_Done_Face(face);
    return out;
}

// The best normalised correlation over all of `crop` (the drawn glyph's box)
// with `glyph` placed in it, within a pixel either way:
// a glyph that is part of another (e in é) leaves the rest unmatched.
float bestMatch(const Coverage& crop, const Coverage& glyph) {
    if (glyph.w == 0) return 0.0f;
    float best = -1.0f;
    for (int oy = -1; oy + glyph.h <= crop.h + 1; oy++)
        for (int ox = -1; ox + glyph.w <= crop.w + 1; ox++) {
            double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
            const int n = crop.w * crop.h;
            for (int y = 0; y < crop.h; y++)
                for (int x = 0; x < crop.w; x++) {
                    const double a = crop.at(x, y), b = glyph.at(x - ox, y - oy);
                    sa += a; sb += b; sab += a * b; saa += a * a; sbb += b * b;
                }
            const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
            if (va > 0 && vb > 0) best = std::max(best, float(cov / std::sqrt(va * vb)));
        }
    return best;
}

class TextGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(npUiInit(data, 96.0f));
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
    }
    void TearDown() override {
        FT_Done_FreeType(library);
        GLTest::TearDown();
    }
    // Draws `text` white on black at (8, baseline 120) and reads it back.
    std::vector<NPubyteRGBA> draw(const char* text) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kNPtestGLSize, 0, kNPtestGLSize, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        static const uint8_t kWhite[4] = {255, 255, 255, 255};
        npUiDrawText(data, 8.0f, 120.0f, text, kWhite);
        return npTestReadFrame();
    }
    FT_Library library = nullptr;
};

// ## text-1: each character of a UTF-8 label is drawn from its own glyph:
// what the window shows where it stands matches FreeType's rendering of that
// character better than that of a look-alike, and nothing is left over
TEST_F(TextGLTest, LabelFromTheRightGlyphs) {
    struct Case { const char* text; const char* family; const char* lookalikes; };
    std::vector<Case> cases = {
        {"caf\xc3\xa9 \xc3\x85sa", "DejaVu Sans", "cafe Asa"},                       // café Åsa
        {"\xd0\x96\xd1\x83\xd0\xba \xd0\xaf", "DejaVu Sans", "\xd0\x9a\xd1\x83\xd0\xba R"},  // Жук Я / Кук R
        {"\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1", "DejaVu Sans", "\xce\x9b\xce\xb8\xce\xb7\xce\xbd\xce\xb1"},  // Αθήνα / Λθηνα
    };
    if (data->ui->have_cjk)
        cases.push_back({"\xe6\x9d\xb1\xe4\xba\xac\xe9\x83\xbd", "Noto Sans CJK JP",
                         "\xe8\xbb\x8a\xe5\x8e\x9f\xe9\x83\xa8"});  // 東京都 / 車原部
    else
        printf("no CJK font installed: CJK not checked\n");
    const ImFont* font = data->ui->font;
    for (const Case& c : cases) {
        std::string path;
        int index = 0;
        ASSERT_TRUE(npPlatformFontFind(c.family, 0, &path, &index)) << c.family;
        const std::vector<NPubyteRGBA> frame = draw(c.text);
        std::vector<uint8_t> claimed(frame.size(), 0);
        float pen = 8.0f;
        const float top = std::floor(120.0f + font->Ascent + 0.5f);
        const char* p = c.text;
        const char* q = c.lookalikes;
        while (*p) {
            unsigned int ch = 0, other = 0;
            p += ImTextCharFromUtf8(&ch, p, nullptr);
            q += ImTextCharFromUtf8(&other, q, nullptr);
            const ImFontGlyph* g = font->FindGlyph(ImWchar(ch));
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->Codepoint, ch) << c.text << ": U+" << std::hex << ch << " has a glyph of its own";
            if (g->Visible) {
                // The glyph's box (a neighbour's ink may reach into a pixel round it).
                Coverage crop;
                const int x0 = int(std::floor(pen + g->X0)), x1 = int(std::ceil(pen + g->X1));
                const int y_top = int(std::ceil(top - g->Y0)), y_bottom = int(std::floor(top - g->Y1));
                crop.w = x1 - x0;
                crop.h = y_top - y_bottom;
                crop.v.resize(size_t(crop.w) * crop.h);
                for (int y = 0; y < crop.h; y++)
                    for (int x = 0; x < crop.w; x++) {
                        const int gx = x0 + x, gy = y_top - 1 - y;
                        if (gx < 0 || gy < 0 || gx >= kNPtestGLSize || gy >= kNPtestGLSize) continue;
                        crop.v[size_t(y) * crop.w + x] = frame[size_t(gy) * kNPtestGLSize + gx].r / 255.0f;
                        claimed[size_t(gy) * kNPtestGLSize + gx] = 1;
                    }
                float right = 0.0f, wrong = 0.0f;
                for (bool real_dim : {false, true}) {
                    right = std::max(right, bestMatch(crop, freetypeGlyph(library, path, index, ch, data->ui->font_px, real_dim)));
                    if (other != ch)
                        wrong = std::max(wrong, bestMatch(crop, freetypeGlyph(library, path, index, other, data->ui->font_px, real_dim)));
                }
                EXPECT_GT(right, 0.9f) << c.text << ": U+" << std::hex << ch;
                if (other != ch) {
                    EXPECT_GT(right, wrong + 0.02f) << c.text << ": U+" << std::hex << ch << " vs U+" << other;
                }
            }
            pen += g->AdvanceX;
        }
        // Nothing drawn outside the characters' boxes (no stray glyph of a byte
        // read as a character of its own).
        size_t stray = 0;
        for (size_t i = 0; i < frame.size(); i++) stray += !claimed[i] && frame[i].r > 40;
        EXPECT_EQ(stray, 0u) << c.text;
    }
}

// ## text-2: the width the labels are placed with is the width drawn
TEST_F(TextGLTest, WidthIsWhatIsDrawn) {
    const char* text = "Z\xc3\xbcrich \xd0\x96";  // Zürich Ж
    const std::vector<NPubyteRGBA> frame = draw(text);
    int left = kNPtestGLSize, right = -1;
    for (int y = 0; y < kNPtestGLSize; y++)
        for (int x = 0; x < kNPtestGLSize; x++)
            if (frame[size_t(y) * kNPtestGLSize + x].r > 40) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    const float width = npUiTextWidth(data, text);
    EXPECT_GE(left, 8);
    EXPECT_LE(left, 10);
    EXPECT_NEAR(float(right + 1 - 8), width, 3.0f);
}

}  // namespace
