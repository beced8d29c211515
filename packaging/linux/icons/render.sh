#!/bin/sh
# Renders the hicolor PNG sizes from the SVG (ImageMagick). Run after
# changing the SVG and commit the results; the build only copies them.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256 512; do
  convert -background none -density 576 de.corvatek.vellamir.svg -resize "${size}x${size}" -strip \
    "png32:de.corvatek.vellamir-$size.png"
done
