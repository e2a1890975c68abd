// The decoder behind the texture maps: stb_image (Debian's libstb-dev), compiled
// into this file alone with its functions kept static, so that the older copy
// of the same functions inside SOIL can never be bound in its place.
#include "render/image.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO            // bytes come from our own checked reads only
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_GIF
#define STBI_MAX_DIMENSIONS kNPimageSideMax
#include <stb/stb_image.h>

#include <climits>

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
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes, (int)size, &w, &h, &n)) {
        *reason = "it is not an image this program reads";
        return false;
    }
    if (w <= 0 || h <= 0 || w > kNPimageSideMax || h > kNPimageSideMax ||
        (int64_t)w * h > kNPimagePixelsMax) {
        *reason = "the image is larger than 4096 x 4096 pixels or 8192 along a side";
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
    if (image && image->pixels) stbi_image_free(image->pixels);
    if (image) *image = NPimage();
}
