#!/usr/bin/env bash
# Regenerates the application icons from icon.svg. Needs librsvg2-bin
# (rsvg-convert), icnsutils (png2icns) and imagemagick (convert), all from
# scripts/apt-packages.txt. The generated files are committed; run this
# after changing icon.svg.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio icon.svg -o "$2"; }

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png

# ICNS: the sizes macOS looks for.
for size in 16 32 48 128 256 512 1024; do render "$size" "$work/icon_$size.png"; done
png2icns icon.icns "$work"/icon_{16,32,48,128,256,512,1024}.png >/dev/null

# ICO: 16 to 256 in one file.
convert "$work"/icon_{16,32,48}.png "$work/icon_128.png" "$work/icon_256.png" icon.ico

# Strip dates so that regenerating an unchanged icon changes no bytes.
for png in 32x32.png 128x128.png 128x128@2x.png; do
  convert "$png" -define png:exclude-chunks=date,time "$png"
done
