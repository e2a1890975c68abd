// SPDX-License-Identifier: MIT
// The texture decoder path without a GL context: any bytes through the checked
// decode that every texture map and nothing else goes through. Pixels that come
// back must lie within the limits and be readable to their last byte.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "render/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    NPimage image;
    const char* reason = nullptr;
    if (!npImageDecode(bytes, size, &image, &reason)) {
        if (!reason || image.pixels) npFuzzFail("a refusal without a reason, or with pixels");
        return 0;
    }
    if (image.width < 1 || image.height < 1 || image.width > kNPimageSideMax ||
        image.height > kNPimageSideMax || (int64_t)image.width * image.height > kNPimagePixelsMax ||
        image.channels < 1 || image.channels > 4)
        npFuzzFail("decoded %d x %d x %d", image.width, image.height, image.channels);
    // Touch the first and the last byte: the sanitizer sees a short buffer.
    const size_t bytes_out = (size_t)image.width * image.height * image.channels;
    volatile unsigned char sum = image.pixels[0] ^ image.pixels[bytes_out - 1];
    (void)sum;
    npImageFree(&image);
    return 0;
}
