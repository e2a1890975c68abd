// SPDX-License-Identifier: MIT
// Texture maps: the search over the 256 numbered images, the checked read and
// decode, the upload through SOIL and the console lines. A node refers to a
// texture by GL name.
// Dependencies: platform files (regular files only), the image decoder, SOIL
// (upload of decoded pixels only), the console.
#include "render/texture.h"

#include <SOIL/SOIL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "platform/data_files.h"
#include "platform/desktop_dirs.h"
#include "platform/files.h"
#include "render/image.h"
#include "render/soft_raster.h"

bool npTexturePath(int32_t i, char* out, size_t size) {
    if (size > 0) out[0] = '\0';
    if (i < 1 || i > kNPtextureMax) return false;
    int n = 0;
    if (i < 10) n = snprintf(out, size, "vexamaps/map0000%d.jpg", i);
    else if (i < 100) n = snprintf(out, size, "vexamaps/map000%d.jpg", i);
    else n = snprintf(out, size, "vexamaps/map00%d.jpg", i);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        if (size > 0) out[0] = '\0';
        return false;
    }
    return true;
}

std::string npTextureFolder() {
    if (npPlatformIsFolder(kNPtextureFolder)) return std::string();
    for (const std::string& folder : npPlatformDataFolders())
        if (npPlatformIsFolder((folder + kNPtextureFolder).c_str())) return folder;
    return std::string();
}

unsigned npTextureFromFile(const char* path, bool* reported) {
    if (reported) *reported = false;
    char* bytes = nullptr;
    size_t size = 0;
    int refusal = kNPfileOk;
    if (!npPlatformReadFile(path, kNPimageFileMax, &bytes, &size, &refusal)) {
        // A missing image is simply not there; anything else is named.
        if (refusal != kNPfileSystem || errno != ENOENT) {
            if (refusal == kNPfileSystem) npPrintf("Texture %s skipped: %s\n", path, strerror(errno));
            else npPrintf("Texture %s skipped: it %s\n", path, npPlatformRefusalText(refusal));
            if (reported) *reported = true;
        }
        return 0;
    }
    NPimage image;
    const char* reason = nullptr;
    bool decoded = npImageDecode(reinterpret_cast<const unsigned char*>(bytes), size, &image, &reason);
    free(bytes);
    if (!decoded) {
        npPrintf("Texture %s skipped: %s\n", path, reason);
        if (reported) *reported = true;
        return 0;
    }
    // Only checked pixels reach SOIL: it uploads them with the same processing
    // (rows flipped, mipmaps, compression, safe colours) as a file load would.
    unsigned name = SOIL_create_OGL_texture(image.pixels, image.width, image.height, image.channels,
                                            SOIL_CREATE_NEW_ID, kNPtextureSoilFlags);
    npImageFree(&image);
    npSoftForgetTextures();  // the name may be one a deleted texture had
    if (name == 0) {
        npPrintf("Texture %s skipped: the GL did not take it\n", path);
        if (reported) *reported = true;
    }
    return name;
}

void npLoadTextures(NPdata* data) {
    npPrintf("\nSearching For Textures\n");
    const std::string folder = npTextureFolder();
    char relative[64];
    int32_t found = 0;
    uint32_t maps[kNPtextureMapMax];
    for (int32_t i = 1; i <= kNPtextureMax; i++) {
        if (!npTexturePath(i, relative, sizeof relative)) continue;
        const std::string path = folder + relative;
        unsigned name = npTextureFromFile(path.c_str(), nullptr);
        if (name == 0) continue;
        data->texture_count = static_cast<int32_t>(name);
        maps[found++] = name;
        npPrintf("Loaded textureID: %d\n", data->texture_count);
    }
    // A search that finds nothing keeps the maps found before, as it keeps the count.
    if (found > 0) {
        memcpy(data->render.texture_maps, maps, sizeof(uint32_t) * (size_t)found);
        data->render.texture_map_count = found;
    }
    if (data->texture_count != 0) npPrintf("Done Loading Textures\n\n");
    else npPrintf("Could Not Find Textures\n\n");
}
