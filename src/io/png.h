// SPDX-License-Identifier: MIT
// PNG pictures: RGB rows as GL reads them back (bottom row first) written as a
// PNG file, whole or not at all, and PNG files read back into RGB rows.
#ifndef VEXA_IO_PNG_H
#define VEXA_IO_PNG_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct NPplatformFile;

// The largest side we write or read, in pixels.
constexpr int kNPpngMaxSide = 16384;

// Writes a width x height RGB picture to `path` through a temporary file that
// replaces it only when complete. `pixels` holds rows of width pixels of
// `pixel_bytes` bytes (3: RGB; 4: RGB and a byte that is left out), `stride`
// bytes apart, the bottom row first. `fast` trades size for speed (the frames
// of a movie). False, with nothing replaced and errno set where the system
// failed, when the file cannot be written. A symbolic link, FIFO or device at
// `path` is refused, never written through (*refusal, as the platform's safe
// file services word it; kNPfileSystem where errno says why).
[[nodiscard]] bool npPngWrite(const char* path, const uint8_t* pixels, int width, int height,
                              size_t stride, int pixel_bytes, bool fast, int* refusal = nullptr);
// Encodes the same picture into a file begun by the platform's writers; the
// caller commits, places or aborts it. False when a write failed.
[[nodiscard]] bool npPngEncode(NPplatformFile* file, const uint8_t* pixels, int width, int height,
                               size_t stride, int pixel_bytes, bool fast);

// Reads a PNG file as 8-bit RGB, top row first (any PNG colour type; alpha is
// dropped against black). False when the file is missing or not a PNG.
[[nodiscard]] bool npPngRead(const char* path, std::vector<uint8_t>* rgb, int* width,
                             int* height);

#endif
