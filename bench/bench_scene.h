// SPDX-License-Identifier: MIT
// Generated inputs of the benchmarks: pin scenes with varied, realistic values,
// their node-file text, and channel-file texts. Everything is made from a fixed
// seed, so every run measures the same bytes.
#ifndef VEXA_BENCH_SCENE_H
#define VEXA_BENCH_SCENE_H

#include <cstdint>
#include <string>

#include "core/data.h"

// A fresh context as the program builds it, its start-up lines muted.
NPdata* benchNewContext();
// Frees the context and every node in it.
void benchFreeContext(NPdata* data);

// Adds `roots` pin roots with `children` child pins each, every node with varied
// positions, angles, scales, colours, record ids and some motion. Returns the
// number of nodes added.
int32_t benchBuildPinScene(NPdata* data, int32_t roots, int32_t children, uint32_t seed);

// The scene as a node file text (the program's own writer); empty when it does not
// fit the text buffer.
std::string benchSceneText(NPdata* data);

// The camera placement of the frame benchmarks: the active camera high above the
// middle of the pin roots, tilted a little, seeing them all; no orbit, no glide.
void benchViewWhole(NPdata* data);

// Mixed geometries on every pin, and every third pin textured with one of the
// `count` texture names given.
void benchMixScene(NPdata* data, const int32_t* texture_names, int32_t count);

// Moves every other pin root (with its tree) to its mirror image through the
// camera's eye: behind the camera, as far away as it was in front.
void benchHalfBehind(NPdata* data);

// A channel file: a header line and `samples` lines of 30 recorded values each.
std::string benchChannelText(int32_t samples, uint32_t seed);

// Imports the table `text` into `data` with `label` as its label column, quietly;
// a failed import ends the benchmark named `who` with the importer's words.
void benchImportTable(NPdata* data, const std::string& text, const char* label, const char* who);

#endif
