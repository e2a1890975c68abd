// SPDX-License-Identifier: MIT
// Draws the logo that the stereo path puts on its cube and writes it as a 24-bit
// uncompressed BMP: a gold ring on a deep blue field, a white V chevron inside it
// and the word VEXA beneath. Usage: make_logo OUTPUT.bmp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 128;

struct Rgb { uint8_t r, g, b; };

// 5 x 7 glyphs, one string per row, '#' set.
struct Glyph { char letter; const char* rows[7]; };
constexpr Glyph kFont[] = {
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
};

class Canvas {
public:
    Canvas() : pixels_(kSide * kSide) {}
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) pixels_[y * kSide + x] = c;
    }
    Rgb get(int x, int y) const { return pixels_[y * kSide + x]; }

private:
    std::vector<Rgb> pixels_;  // row 0 at the top
};

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void drawEmblem(Canvas& canvas) {
    const double c = (kSide - 1) / 2.0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            // A radial blue field, lighter in the middle.
            const double shade = 1.0 - 0.55 * (r > 1 ? 1 : r);
            Rgb px = {uint8_t(12 * shade), uint8_t(40 * shade), uint8_t(110 * shade + 20)};
            if (r > 0.80 && r < 0.92) px = {230, 176, 52};
            // The chevron: two strokes meeting low in the ring.
            const double d = std::fmin(segmentDistance(x, y, 40, 30, 63.5, 78),
                                       segmentDistance(x, y, 87, 30, 63.5, 78));
            if (d < 5.5) px = {245, 245, 240};
            canvas.set(x, y, px);
        }
    }
}

void drawWord(Canvas& canvas, const char* word, int top, int scale) {
    int letters = 0;
    for (const char* p = word; *p; ++p) ++letters;
    const int advance = 6 * scale;
    int left = (kSide - (letters * advance - scale)) / 2;
    for (const char* p = word; *p; ++p, left += advance) {
        for (const Glyph& g : kFont) {
            if (g.letter != *p) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g.rows[row][col] == '#')
                        for (int sy = 0; sy < scale; ++sy)
                            for (int sx = 0; sx < scale; ++sx)
                                canvas.set(left + col * scale + sx, top + row * scale + sy,
                                           {245, 245, 240});
        }
    }
}

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xffff);
    putU16(out, v >> 16);
}

std::vector<uint8_t> encodeBmp(const Canvas& canvas) {
    const uint32_t row = (kSide * 3 + 3) & ~3u;
    const uint32_t pixel_bytes = row * kSide;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putU32(out, 54 + pixel_bytes);  // file size
    putU32(out, 0);                 // reserved
    putU32(out, 54);                // pixel-data offset
    putU32(out, 40);                // info header size
    putU32(out, kSide);             // width
    putU32(out, kSide);             // height: positive, rows bottom-up
    putU16(out, 1);                 // planes
    putU16(out, 24);                // bits per pixel
    putU32(out, 0);                 // no compression
    putU32(out, pixel_bytes);
    putU32(out, 2835);              // 72 dpi
    putU32(out, 2835);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const Rgb p = canvas.get(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = kSide * 3; pad < row; ++pad) out.push_back(0);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    Canvas canvas;
    drawEmblem(canvas);
    drawWord(canvas, "VEXA", 92, 2);
    const std::vector<uint8_t> bytes = encodeBmp(canvas);
    FILE* file = fopen(argv[1], "wb");
    if (!file) {
        perror(argv[1]);
        return 1;
    }
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (fclose(file) != 0 || !ok) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
