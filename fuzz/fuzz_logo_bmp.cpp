// SPDX-License-Identifier: MIT
// The BMP logo reader. It reads a file by name, so each input is written to a
// file in the private temporary folder first. An accepted image must be exactly
// what its header promised, and every pixel byte is read so that the sanitizer
// sees any short buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/stereo.h"
#include "fuzz_support.h"

static uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    static const std::string path = npFuzzTempDir() + "logo.bmp";
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) npFuzzFail("cannot write %s", path.c_str());
    if (size && fwrite(bytes, 1, size, file) != size) npFuzzFail("short write of %s", path.c_str());
    fclose(file);

    NPlogoImage image{};
    bool loaded = npLogoLoadBMP(path.c_str(), &image);
    unlink(path.c_str());  // nothing stays behind between inputs
    if (!loaded) return 0;

    // Accepted: the header checks held and the pixels are all there.
    if (size < 54) npFuzzFail("a %zu-byte file accepted", size);
    int32_t w = (int32_t)u32(bytes + 18), h = (int32_t)u32(bytes + 22);
    uint64_t row = ((uint64_t)(uint32_t)w * 3 + 3) & ~uint64_t(3);
    if (bytes[0] != 'B' || bytes[1] != 'M' || u32(bytes + 10) != 54 || u16(bytes + 26) != 1 ||
        u16(bytes + 28) != 24 || w <= 0 || h <= 0 || u32(bytes + 2) != row * (uint64_t)h + 54)
        npFuzzFail("a header that fails the checks was accepted");
    if (image.width != w || image.height != h || image.size != row * (uint64_t)h)
        npFuzzFail("image %dx%d of %zu bytes from a %dx%d header", image.width, image.height,
                   image.size, w, h);
    if (size < 54 + image.size) npFuzzFail("%zu pixel bytes from a %zu-byte file", image.size, size);
    uint32_t sum = 0;
    for (size_t i = 0; i < image.size; i++) sum += image.pixels[i];
    uint32_t expect = 0;
    for (size_t i = 0; i < image.size; i++) expect += bytes[54 + i];
    if (sum != expect) npFuzzFail("pixels differ from the file's");
    free(image.pixels);
    return 0;
}
