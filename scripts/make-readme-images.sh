#!/usr/bin/env bash
# Makes the README's pictures of the demo's outputs in docs/images/: the built-in scene's faces at
# 128 pixels, each output drawn by velmora at a small size. Builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
velmora=build/bin/velmora
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$velmora" demo -o "$work" --size 128 > /dev/null
out=docs/images
mkdir -p "$out"
"$velmora" equirect --faces "$work/faces" -o "$out/equirect.png" --size 320x160 > /dev/null
"$velmora" cubemap --faces "$work/faces" -o "$out/cubemap.png" --size 240x160 > /dev/null
"$velmora" dome --faces "$work/faces" -o "$out/dome.png" --size 160x160 > /dev/null
"$velmora" mirrordome --faces "$work/faces" -o "$out/mirrordome.png" --size 240x135 > /dev/null
"$velmora" equirect --faces "$work/bloom" -o "$out/bloom-equirect.png" --size 320x160 > /dev/null
ls -l "$out"
