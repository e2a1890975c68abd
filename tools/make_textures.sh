#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws Vexa's texture images from procedural patterns with ImageMagick and writes
# them as baseline JPEGs to assets/vexamaps/map00001.jpg ... (the loader's names),
# plus the progressive JPEG the texture tests expect the loader to skip.
# Usage: tools/make_textures.sh   (needs ImageMagick's `convert`)
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=assets/vexamaps
mkdir -p "$OUT" tests/data/render
S=256

jpeg() {  # jpeg NAME convert-args...  -> baseline JPEG
  local name=$1; shift
  convert "$@" -strip -interlace none -sampling-factor 2x2 -quality 88 "$OUT/$name"
  echo "$OUT/$name"
}

# Patterns are drawn as grey levels and coloured through a two-colour ramp.
ramp() { echo "( -size 1x256 gradient:$1 ) -clut"; }

# 1 terrain: a seeded plasma fractal, smoothed, sea blue to sand
jpeg map00001.jpg -size ${S}x${S} -seed 4242 plasma:fractal -blur 0x2 -fx intensity \
  -colorspace sRGB -auto-level $(ramp '#0a3d62-#f6e58d')
# 2 checkerboard in two blues, 8 x 8 squares
jpeg map00002.jpg -size ${S}x${S} xc: -fx '(floor(i/32)+floor(j/32))%2' \
  -colorspace sRGB $(ramp '#1e50c8-#ebf0ff')
# 3 concentric rings, dark red to orange
jpeg map00003.jpg -size ${S}x${S} xc: -fx '0.5+0.5*sin(hypot(i-w/2,j-h/2)/6)' \
  -colorspace sRGB $(ramp '#5a0a0a-#ffb142')
# 4 diagonal stripes, violet to teal
jpeg map00004.jpg -size ${S}x${S} xc: -fx '0.5+0.5*sin((i+j)/10)' \
  -colorspace sRGB $(ramp '#6c2ba0-#1dd1a1')
# 5 bricks: rows offset by half a brick, light mortar lines
jpeg map00005.jpg -size ${S}x${S} xc: \
  -fx '(((i+16*(floor(j/32)%2))%64)<3 || (j%32)<3) ? 1 : 0.15+0.1*((floor(j/32)*7+floor((i+16*(floor(j/32)%2))/64)*3)%4)' \
  -colorspace sRGB $(ramp '#7a2a1c-#e8e0d0')
# 6 latitude and longitude lines for spheres, white on deep blue
jpeg map00006.jpg -size ${S}x${S} xc: -fx '((i%32)<2 || (j%32)<2) ? 1 : 0.1+0.2*j/h' \
  -colorspace sRGB $(ramp '#0c1a5a-#f0f0ff')
# 7 marble: plasma swirled into blue-grey veins
jpeg map00007.jpg -size ${S}x${S} -seed 77 plasma:grey-grey -blur 0x1 -swirl 180 \
  -fx 'abs(sin(12*intensity))' -colorspace sRGB $(ramp '#1e272e-#d2dae2')
# 8 sunset: a radial glow over a vertical gradient
jpeg map00008.jpg -size ${S}x${S} gradient:'#ff9f43-#341f97' \
  \( -size ${S}x${S} radial-gradient:'#fff3b0-none' \) -compose screen -composite

# A progressive JPEG: the loader's decoder rejects these, the tests check it is skipped.
convert -size 64x64 xc: -fx 'i/w' -strip -interlace JPEG -quality 80 tests/data/render/progressive.jpg
echo tests/data/render/progressive.jpg
