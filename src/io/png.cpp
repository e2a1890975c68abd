// SPDX-License-Identifier: MIT
// PNG writing with libpng's streaming interface into the platform's
// whole-or-nothing file, and reading through libpng's simplified interface.
#include "io/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>

#include "platform/platform.h"

// Reports a failed write through png_error, which never returns: it jumps back to the setjmp point
// in encode, so libpng cannot carry on with part of the data missing.
static void pngWriteBytes(png_structp png, png_bytep bytes, png_size_t count) {
    auto* file = static_cast<NPplatformFile*>(png_get_io_ptr(png));
    if (!npPlatformWrite(file, bytes, count)) png_error(png, "write failed");
}

// Deliberately empty, but it must be passed: given no flush function, libpng falls back on its
// own, which treats the io pointer as a stdio FILE.
static void pngFlush(png_structp) {}

// libpng reports errors by longjmp: nothing with a destructor lives in here.
static bool encode(NPplatformFile* file, const uint8_t* pixels, int width, int height,
                   size_t stride, int pixel_bytes, bool fast) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Every libpng error from here on lands in this branch. Both pointers are set before setjmp
    // and not changed afterwards, so their values still hold after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, pngWriteBytes, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (fast) {
        // Frames of a movie: the writer must keep up with the display.
        png_set_compression_level(png, 1);
        // One fixed filter spares libpng from trying several on each row.
        png_set_filter(png, 0, PNG_FILTER_SUB);
    }
    png_write_info(png, info);
    // Has to follow png_write_info: the header declares three channels, and the filler only
    // describes the rows handed in.
    if (pixel_bytes == 4) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte is dropped
    // Walks from the last row in memory to the first, since PNG stores the top row first: with
    // height 3 the rows go out as 2, 1, 0.
    for (int y = height - 1; y >= 0; y--)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The stride may exceed the row for padding but never fall short: 5 pixels of 4 bytes need at
// least 20.
static bool validPicture(const uint8_t* pixels, int width, int height, size_t stride, int pixel_bytes) {
    return pixels && width >= 1 && height >= 1 && width <= kNPpngMaxSide && height <= kNPpngMaxSide &&
           (pixel_bytes == 3 || pixel_bytes == 4) && stride >= size_t(width) * size_t(pixel_bytes);
}

bool npPngEncode(NPplatformFile* file, const uint8_t* pixels, int width, int height, size_t stride,
                 int pixel_bytes, bool fast) {
    if (!file || !validPicture(pixels, width, height, stride, pixel_bytes)) {
        errno = EINVAL;
        return false;
    }
    // Cleared so that a stale value is not taken for this failure's cause; an error libpng raises
    // without setting errno becomes EIO below.
    errno = 0;
    if (encode(file, pixels, width, height, stride, pixel_bytes, fast)) return true;
    if (errno == 0) errno = EIO;
    return false;
}

bool npPngWrite(const char* path, const uint8_t* pixels, int width, int height, size_t stride,
                int pixel_bytes, bool fast, int* refusal) {
    int ignored = 0;
    if (!refusal) refusal = &ignored;
    *refusal = kNPfileSystem;
    // Checked before the file is begun, so bad arguments leave nothing to abort.
    if (!path || !validPicture(pixels, width, height, stride, pixel_bytes)) {
        errno = EINVAL;
        return false;
    }
    NPplatformFile* file = npPlatformWriteBegin(path, refusal);
    if (!file) return false;
    if (!npPngEncode(file, pixels, width, height, stride, pixel_bytes, fast)) {
        npPlatformWriteAbort(file);
        *refusal = kNPfileSystem;
        return false;
    }
    return npPlatformWriteCommit(file, refusal);
}

bool npPngRead(const char* path, std::vector<uint8_t>* rgb, int* width, int* height) {
    if (!path || !rgb || !width || !height) return false;
    FILE* file = npPlatformOpenUnshared(path);
    if (!file) return false;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    // The side limits are checked from the header, before the buffer is sized: at most 16384 x
    // 16384 x 3 = 805,306,368 bytes.
    bool ok = png_image_begin_read_from_stdio(&image, file) && image.width >= 1 &&
              image.height >= 1 && image.width <= kNPpngMaxSide &&
              image.height <= kNPpngMaxSide;
    if (!ok) {
        png_image_free(&image);
        fclose(file);
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    // The size depends on the format set just above: a 2 x 2 picture takes 12 bytes.
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    png_color black = {0, 0, 0};
    // A row stride of 0 means tightly packed rows, top first.
    ok = png_image_finish_read(&image, &black, rgb->data(), 0, nullptr);
    png_image_free(&image);
    fclose(file);
    if (!ok) {
        // Drops a partly decoded picture; width and height are set only on success.
        rgb->clear();
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    return true;
}
