// Texture maps: the search over the 256 numbered images, the SOIL load and the
// console lines. Textures are never deleted; a node refers to one by GL name.
// Dependencies: SOIL (JPEG decoding and upload), the console.
#include "render/texture.h"

#include <SOIL/SOIL.h>

#include <cstdio>

#include "core/console.h"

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

void npLoadTextures(NPdata* data) {
    npPrintf("\nSearching For Textures\n");
    char path[64];
    for (int32_t i = 1; i <= kNPtextureMax; i++) {
        if (!npTexturePath(i, path, sizeof path)) continue;
        // A missing or undecodable file gives 0 and is skipped without a word.
        unsigned name = SOIL_load_OGL_texture(path, SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID,
                                              kNPtextureSoilFlags);
        if (name == 0) continue;
        data->texture_count = static_cast<int32_t>(name);
        npPrintf("Loaded textureID: %d\n", data->texture_count);
    }
    if (data->texture_count != 0) npPrintf("Done Loading Textures\n\n");
    else npPrintf("Could Not Find Textures\n\n");
}
