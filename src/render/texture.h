// SPDX-License-Identifier: MIT
// Texture maps: the numbered JPEG images below the working directory, decoded
// with checks and loaded into GL textures of the current context.
#ifndef VEXA_RENDER_TEXTURE_H
#define VEXA_RENDER_TEXTURE_H

#include <cstddef>
#include <string>

#include "core/data.h"

constexpr int32_t kNPtextureMax = 256;       // images map00001.jpg .. map00256.jpg
// The SOIL flags of every texture load: mipmaps, rows flipped, compressed where
// the GL offers S3TC, broadcast-safe colours.
constexpr unsigned kNPtextureSoilFlags = 2u | 16u | 32u | 128u;
static_assert(kNPtextureSoilFlags == 178u, "texture flags sum to 178");

// Writes "vexamaps/map%05d.jpg" for image i (1..256) into `out`. Returns false,
// with `out` empty, when i is out of range or `size` is too small.
bool npTexturePath(int32_t i, char* out, size_t size);
// Loads every image found, in number order, into the current GL context; each one
// found sets texture_count to its new GL name, and those found make the new
// texture_maps. Prints the search lines. A file that is not a regular file or
// does not decode within the image limits is reported and skipped.
void npLoadTextures(NPdata* data);
// The folder the maps are read from, "" or ending in '/': the working directory
// when it holds a vexamaps folder, else the first installed data folder that
// does (share/vexa), else the working directory (where the search then finds
// nothing, as it always did without the folder).
std::string npTextureFolder();
constexpr const char* kNPtextureFolder = "vexamaps";
// Reads, checks and decodes one image file and uploads it as a new texture of
// the current GL context. Returns its name, or 0 (silently for a missing file,
// else with a line naming the file; *reported then says so).
unsigned npTextureFromFile(const char* path, bool* reported);

#endif
