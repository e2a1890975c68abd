// SPDX-License-Identifier: MIT
// Draws the program's icon, a tower of glyphs on a grid, from one list of
// shapes into both forms a desktop looks for: a scalable SVG and a 256 x 256
// PNG (each pixel sampled 4 x 4 times, so edges are smooth). Keeping one list
// means the two never drift apart.
// Usage: make_icon OUTPUT.svg OUTPUT.png
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;  // the PNG's side; the SVG's units are the same pixels

struct Rgb { uint8_t r, g, b; };
struct Point { double x, y; };

enum Kind { kRoundRect, kPolygon, kCircle, kRing };

struct Shape {
    Kind kind;
    Rgb colour;
    std::vector<Point> points;  // kPolygon: the corners; kRoundRect: top left, bottom right
    double cx = 0, cy = 0;      // kCircle, kRing: the centre
    double rx = 0, ry = 0;      // radii (kRoundRect: rx is the corner radius)
    double inner = 0;           // kRing: the inner radii are rx and ry less this
};

std::vector<Shape> shapes() {
    std::vector<Shape> s;
    // The field: a deep blue tile with rounded corners.
    s.push_back({kRoundRect, {24, 38, 72}, {{8, 8}, {248, 248}}, 0, 0, 36, 0, 0});
    // The ground: a grid in perspective, its lines as thin quads.
    const Rgb grid = {70, 120, 190};
    for (int i = 0; i <= 3; i++) {  // across
        const double y = 178 + i * 14.3, half = 58 + i * 14.0, w = 1.6 + i * 0.3;
        s.push_back({kPolygon, grid, {{128 - half, y - w}, {128 + half, y - w}, {128 + half, y + w},
                                      {128 - half, y + w}}});
    }
    for (int i = -3; i <= 3; i++) {  // towards the viewer
        const double top = 128 + i * 19.3, bottom = 128 + i * 30.0;
        s.push_back({kPolygon, grid, {{top - 1.4, 178}, {top + 1.4, 178}, {bottom + 2.2, 222},
                                      {bottom - 2.2, 222}}});
    }
    // The pin the glyphs stack on.
    s.push_back({kPolygon, {214, 222, 232}, {{124, 54}, {132, 54}, {132, 196}, {124, 196}}});
    // A cube at the foot: top, left and right faces in three shades of gold.
    s.push_back({kPolygon, {250, 206, 92}, {{128, 150}, {164, 166}, {128, 182}, {92, 166}}});
    s.push_back({kPolygon, {214, 160, 48}, {{92, 166}, {128, 182}, {128, 222}, {92, 206}}});
    s.push_back({kPolygon, {176, 122, 30}, {{128, 182}, {164, 166}, {164, 206}, {128, 222}}});
    // A red sphere with a highlight above it.
    s.push_back({kCircle, {220, 64, 64}, {}, 128, 118, 28, 28, 0});
    s.push_back({kCircle, {244, 150, 140}, {}, 118, 108, 9, 9, 0});
    // A cyan torus ring at the head of the pin.
    s.push_back({kRing, {64, 214, 196}, {}, 128, 64, 46, 15, 11});
    return s;
}

bool insidePolygon(const std::vector<Point>& p, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) &&
            x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

bool insideEllipse(double cx, double cy, double rx, double ry, double x, double y) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

bool inside(const Shape& s, double x, double y) {
    switch (s.kind) {
    case kRoundRect: {
        const double x0 = s.points[0].x, y0 = s.points[0].y, x1 = s.points[1].x, y1 = s.points[1].y;
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        const double r = s.rx;
        const double nx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
        const double ny = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
        return (x - nx) * (x - nx) + (y - ny) * (y - ny) <= r * r;
    }
    case kPolygon: return insidePolygon(s.points, x, y);
    case kCircle: return insideEllipse(s.cx, s.cy, s.rx, s.ry, x, y);
    case kRing:
        return insideEllipse(s.cx, s.cy, s.rx, s.ry, x, y) &&
               !insideEllipse(s.cx, s.cy, s.rx - s.inner, s.ry - s.inner, x, y);
    }
    return false;
}

std::string hex(Rgb c) {
    char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string ellipsePath(double cx, double cy, double rx, double ry) {
    char text[200];
    snprintf(text, sizeof text, "M%g,%g a%g,%g 0 1,0 %g,0 a%g,%g 0 1,0 %g,0 Z", cx - rx, cy, rx, ry,
             2 * rx, rx, ry, -2 * rx);
    return text;
}

bool writeSvg(const char* path, const std::vector<Shape>& list) {
    FILE* f = fopen(path, "w");
    if (!f) return false;
    fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
               "viewBox=\"0 0 %d %d\">\n", kSide, kSide, kSide, kSide);
    for (const Shape& s : list) {
        const std::string fill = hex(s.colour);
        switch (s.kind) {
        case kRoundRect:
            fprintf(f, "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n",
                    s.points[0].x, s.points[0].y, s.points[1].x - s.points[0].x,
                    s.points[1].y - s.points[0].y, s.rx, fill.c_str());
            break;
        case kPolygon: {
            std::string pts;
            for (const Point& p : s.points) {
                char one[48];
                snprintf(one, sizeof one, "%s%g,%g", pts.empty() ? "" : " ", p.x, p.y);
                pts += one;
            }
            fprintf(f, "  <polygon points=\"%s\" fill=\"%s\"/>\n", pts.c_str(), fill.c_str());
            break;
        }
        case kCircle:
            fprintf(f, "  <ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\" fill=\"%s\"/>\n", s.cx, s.cy,
                    s.rx, s.ry, fill.c_str());
            break;
        case kRing:
            fprintf(f, "  <path fill-rule=\"evenodd\" fill=\"%s\" d=\"%s %s\"/>\n", fill.c_str(),
                    ellipsePath(s.cx, s.cy, s.rx, s.ry).c_str(),
                    ellipsePath(s.cx, s.cy, s.rx - s.inner, s.ry - s.inner).c_str());
            break;
        }
    }
    fprintf(f, "</svg>\n");
    return fclose(f) == 0;
}

bool writePng(const char* path, const std::vector<Shape>& list) {
    constexpr int kSamples = 4;
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; sy++)
                for (int sx = 0; sx < kSamples; sx++) {
                    const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
                    const Shape* top = nullptr;
                    for (const Shape& s : list)
                        if (inside(s, px, py)) top = &s;
                    if (!top) continue;
                    r += top->colour.r, g += top->colour.g, b += top->colour.b, a += 1;
                }
            uint8_t* out = &rgba[(size_t(y) * kSide + x) * 4];
            // Colours stay unpremultiplied: the covered samples' mean, with the
            // coverage as alpha.
            out[0] = uint8_t(a > 0 ? std::lround(r / a) : 0);
            out[1] = uint8_t(a > 0 ? std::lround(g / a) : 0);
            out[2] = uint8_t(a > 0 ? std::lround(b / a) : 0);
            out[3] = uint8_t(std::lround(255.0 * a / (kSamples * kSamples)));
        }
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kSide; y++) png_write_row(png, &rgba[size_t(y) * kSide * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_icon OUTPUT.svg OUTPUT.png\n");
        return 2;
    }
    const std::vector<Shape> list = shapes();
    if (!writeSvg(argv[1], list)) {
        fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    if (!writePng(argv[2], list)) {
        fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
