// SPDX-License-Identifier: MIT
// Image files decoded into checked pixels: the texture maps go through here, so
// the bytes of a file reach only maintained, fuzzed decoders (libjpeg-turbo for
// JPEG, stb_image for the rest), and only pixels within the size limits reach GL.
#ifndef VEXA_RENDER_IMAGE_H
#define VEXA_RENDER_IMAGE_H

#include <cstddef>
#include <cstdint>

constexpr int32_t kNPimageSideMax = 8192;                  // pixels along either side
constexpr int64_t kNPimagePixelsMax = 4096LL * 4096;       // width times height
constexpr size_t kNPimageFileMax = 64u << 20;              // bytes of one image file

// Decoded pixels: rows top first, `channels` bytes a pixel (1 to 4, as stored).
struct NPimage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    unsigned char* pixels = nullptr;  // free with npImageFree
};

// Decodes a JPEG, PNG, BMP or TGA held in `bytes`. The header is read first,
// and an image past the limits is refused before any pixel memory is taken.
// Returns false with *reason in plain words when the bytes are no image it takes.
bool npImageDecode(const unsigned char* bytes, size_t size, NPimage* image, const char** reason);
void npImageFree(NPimage* image);

#endif
