// SPDX-License-Identifier: MIT
// Hostile images made from the build's own texture maps: cut short, with lying
// frame headers, with damaged tables and scan data. The same cases feed the
// decoder test (no window, run under the sanitizers) and the texture load test.
#ifndef VEXA_TESTS_RENDER_HOSTILE_IMAGES_H
#define VEXA_TESTS_RENDER_HOSTILE_IMAGES_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string npTestAssetMap(int n) {
    char name[32];
    snprintf(name, sizeof name, "map%05d.jpg", n);
    std::ifstream in(std::filesystem::path(VEXA_TEST_DATA) / ".." / ".." / "assets" / "vexamaps" / name,
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The offset of the first marker `code` (0xFF code) of a JPEG, or npos.
inline size_t npTestJpegMarker(const std::string& jpeg, uint8_t code) {
    for (size_t i = 2; i + 3 < jpeg.size();) {
        if ((uint8_t)jpeg[i] != 0xFF) return std::string::npos;
        if ((uint8_t)jpeg[i + 1] == code) return i;
        if ((uint8_t)jpeg[i + 1] == 0xDA) return std::string::npos;
        i += 2 + ((uint8_t)jpeg[i + 2] << 8 | (uint8_t)jpeg[i + 3]);
    }
    return std::string::npos;
}

struct NPtestHostileImage {
    std::string name;
    std::string bytes;
};

inline std::vector<NPtestHostileImage> npTestHostileImages() {
    const std::string good = npTestAssetMap(1);
    std::vector<NPtestHostileImage> out;
    auto sized = [&](uint16_t h, uint16_t w) {
        std::string b = good;
        size_t sof = npTestJpegMarker(b, 0xC0);
        if (sof == std::string::npos) sof = npTestJpegMarker(b, 0xC2);
        if (sof != std::string::npos) {
            b[sof + 5] = (char)(h >> 8), b[sof + 6] = (char)h;
            b[sof + 7] = (char)(w >> 8), b[sof + 8] = (char)w;
        }
        return b;
    };
    out.push_back({"empty", ""});
    out.push_back({"start of image only", good.substr(0, 2)});
    out.push_back({"cut inside the tables", good.substr(0, 100)});
    out.push_back({"cut inside the scan", good.substr(0, good.size() / 2)});
    out.push_back({"65535 x 65535", sized(65535, 65535)});
    out.push_back({"height 0", sized(0, 64)});
    out.push_back({"1 x 65000", sized(1, 65000)});
    out.push_back({"larger than it is", sized(4000, 4000)});
    {
        std::string b = good;  // sixteen components promised in the frame header
        size_t sof = npTestJpegMarker(b, 0xC0);
        if (sof != std::string::npos) b[sof + 9] = 16;
        out.push_back({"16 components", b});
    }
    {
        std::string b = good;  // every Huffman table emptied of codes
        for (size_t at = 0; (at = b.find("\xFF\xC4", at)) != std::string::npos; at += 2)
            for (size_t k = at + 5; k < at + 21 && k < b.size(); k++) b[k] = (char)0xFF;
        out.push_back({"broken Huffman tables", b});
    }
    {
        std::string b = good;  // scan data overwritten with markers and noise
        size_t sos = b.find("\xFF\xDA");
        uint32_t x = 12345;
        for (size_t k = sos + 14; sos != std::string::npos && k < b.size(); k++) {
            x = x * 1103515245u + 12345u;
            b[k] = (char)(x >> 24);
        }
        out.push_back({"noise for scan data", b});
    }
    // Two inputs the texture decoder fuzz target found (from the build's maps)
    // that broke the previous decoder: a Huffman table of more than 256 codes,
    // and a scan that runs out of bits.
    for (const char* name : {"fuzz_huffman_overrun.jpg", "fuzz_bit_underrun.jpg"}) {
        std::ifstream in(std::filesystem::path(VEXA_TEST_DATA) / "render" / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out.push_back({name, s.str()});
    }
    {
        static const char kHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff\x08\x06\0\0\0";
        std::string png(kHeader, sizeof kHeader - 1);
        out.push_back({"PNG header of 2^31 - 1 squared", png + std::string(64, '\0')});
    }
    {
        std::string bmp(54, '\0');  // a BMP asking for 30000 x 30000 from 54 bytes
        bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[26] = 1, bmp[28] = 24;
        bmp[18] = (char)0x30, bmp[19] = (char)0x75, bmp[22] = (char)0x30, bmp[23] = (char)0x75;
        out.push_back({"BMP header of 30000 squared", bmp});
    }
    return out;
}

#endif
