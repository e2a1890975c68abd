// SPDX-License-Identifier: MIT
// The decoders behind the texture maps: libjpeg-turbo for JPEG files (Debian's,
// fuzzed where it is made), and stb_image (Debian's libstb-dev) for the PNG,
// BMP and TGA files a map may also be. stb_image is compiled into this file
// alone with its functions kept static, so that the older copy of the same
// functions inside SOIL can never be bound in its place.
#include "render/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO            // bytes come from our own checked reads only
#define STBI_NO_JPEG             // JPEG goes to libjpeg-turbo
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_GIF
#define STBI_MAX_DIMENSIONS kNPimageSideMax
#include <stb/stb_image.h>

#include <climits>

// -----------------------------------------------------------------------------
// JPEG

namespace {
constexpr int kJpegScansMax = 1000;   // a progressive file of more is a trap, not a map

struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf back;
};

void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }
void jpegQuiet(j_common_ptr) {}  // warnings of damaged data: the result decides

void jpegProgress(j_common_ptr info) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kJpegScansMax) longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

bool isJpeg(const unsigned char* bytes, size_t size) {
    return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool isBmp(const unsigned char* bytes, size_t size) { return size >= 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

// The size a PNG's header gives, read here: the reader refuses a side past its
// limit without telling what the size is.
bool pngHeaderSize(const unsigned char* bytes, size_t size, uint32_t* width, uint32_t* height) {
    static const unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                             0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (size < 24 || memcmp(bytes, kStart, sizeof kStart) != 0) return false;
    auto be32 = [](const unsigned char* p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    *width = be32(bytes + 16);
    *height = be32(bytes + 20);
    return true;
}

constexpr const char* kTooLarge = "the image is larger than 4096 x 4096 pixels or 8192 along a side";
constexpr const char* kNoPixels = "the image has no pixels (a side of 0)";

bool withinLimits(int64_t w, int64_t h) {
    return w <= kNPimageSideMax && h <= kNPimageSideMax && w * h <= kNPimagePixelsMax;
}

// Decodes to 1 (grey) or 3 (RGB) channels within the limits.
bool decodeJpeg(const unsigned char* bytes, size_t size, NPimage* image, const char** reason) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.output_message = jpegQuiet;
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = jpegProgress;
    // Set before the jump target and not changed after it (setjmp rules).
    unsigned char* volatile pixels = nullptr;
    if (setjmp(error.back)) {
        jpeg_destroy_decompress(&info);
        free(pixels);
        *reason = "its image data is damaged";
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    info.mem->max_memory_to_use = 256L << 20;
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    const int64_t w = info.image_width, h = info.image_height;
    if (w <= 0 || h <= 0 || !withinLimits(w, h)) {
        jpeg_destroy_decompress(&info);
        *reason = w <= 0 || h <= 0 ? kNoPixels : kTooLarge;
        return false;
    }
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        *reason = "its colours are CMYK, which maps do not use";
        return false;
    }
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int channels = info.output_components;
    if (channels != 1 && channels != 3) longjmp(error.back, 1);
    const size_t row = (size_t)info.output_width * (size_t)channels;
    pixels = static_cast<unsigned char*>(malloc(row * info.output_height));
    if (!pixels) longjmp(error.back, 1);
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = pixels + row * info.output_scanline;
        if (jpeg_read_scanlines(&info, &line, 1) != 1) longjmp(error.back, 1);
    }
    jpeg_finish_decompress(&info);
    *image = {(int32_t)info.output_width, (int32_t)info.output_height, channels, pixels};
    jpeg_destroy_decompress(&info);
    return true;
}
}  // namespace

// -----------------------------------------------------------------------------
// Every format

bool npImageDecode(const unsigned char* bytes, size_t size, NPimage* image, const char** reason) {
    static const char* ignored = nullptr;
    if (!reason) reason = &ignored;
    *image = NPimage();
    if (!bytes || size == 0) {
        *reason = "the file is empty";
        return false;
    }
    if (size > kNPimageFileMax || size > (size_t)INT_MAX) {
        *reason = "the file is too large";
        return false;
    }
    if (isJpeg(bytes, size)) return decodeJpeg(bytes, size, image, reason);
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, (int)size, &w, &h, &n)) {
        uint32_t pw = 0, ph = 0;
        const bool png = pngHeaderSize(bytes, size, &pw, &ph);
        if (png && (pw == 0 || ph == 0)) *reason = kNoPixels;
        else if (png && !withinLimits(pw, ph)) *reason = kTooLarge;
        else *reason = "it is not an image this program reads";
        return false;
    }
    // A BMP stored top-down has a negative height, which the header check hands
    // on as it is; the decode itself turns the rows right.
    if (isBmp(bytes, size) && h < 0 && h > INT_MIN) h = -h;
    if (w == 0 || h == 0) {
        *reason = kNoPixels;
        return false;
    }
    if (w < 0 || h < 0 || !withinLimits(w, h)) {
        *reason = kTooLarge;
        return false;
    }
    unsigned char* pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &n, 0);
    // The decode must agree with the header it was checked by.
    if (!pixels || w <= 0 || h <= 0 || w > kNPimageSideMax || h > kNPimageSideMax ||
        (int64_t)w * h > kNPimagePixelsMax || n < 1 || n > 4) {
        if (pixels) stbi_image_free(pixels);
        *reason = "its image data is damaged";
        return false;
    }
    *image = {w, h, n, pixels};
    return true;
}

void npImageFree(NPimage* image) {
    // Both decoders allocate with malloc (stb_image's default allocator).
    if (image && image->pixels) free(image->pixels);
    if (image) *image = NPimage();
}
