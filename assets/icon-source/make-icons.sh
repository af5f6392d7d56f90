#!/bin/sh
# Regenerates ../zobrin.png (128 px) and ../zobrin.ico (256, 128, 64, 48, 32, 16 px)
# from the SVG drawings in this folder.
#
#   zobrin.svg     the picture; used for 256, 128, 64 and 48 px
#   zobrin-32.svg  the same picture redrawn on a 32-pixel grid
#   zobrin-16.svg  the same picture simplified for 16 px (the tray)
#
# When changing the picture, change all three drawings alike.
#
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick 6 (Debian: imagemagick).
# Set CONVERT to use another ImageMagick convert. Output is byte-for-byte
# repeatable: metadata and timestamps are stripped.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
CONVERT=${CONVERT:-convert}

command -v rsvg-convert >/dev/null || { echo "make-icons.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
command -v "$CONVERT" >/dev/null || { echo "make-icons.sh: ImageMagick convert missing (apt-get install imagemagick)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 256 128 64 48; do
  rsvg-convert -w "$size" -h "$size" "$here/zobrin.svg" -o "$tmp/$size.png"
done
rsvg-convert -w 32 -h 32 "$here/zobrin-32.svg" -o "$tmp/32.png"
rsvg-convert -w 16 -h 16 "$here/zobrin-16.svg" -o "$tmp/16.png"

strip="-strip -define png:exclude-chunks=date,time"

# 128 px PNG, 8 bits per channel RGBA (colour type 6).
# shellcheck disable=SC2086
"$CONVERT" "$tmp/128.png" $strip PNG32:"$out/zobrin.png"

# ICO: every entry 32-bit RGBA; ImageMagick stores the 256 px entry as PNG
# and the others as 32-bit BMP.
for size in 256 128 64 48 32 16; do
  # shellcheck disable=SC2086
  "$CONVERT" "$tmp/$size.png" $strip -define png:color-type=6 -define png:bit-depth=8 \
    PNG32:"$tmp/rgba-$size.png"
done
# shellcheck disable=SC2086
"$CONVERT" "$tmp/rgba-256.png" "$tmp/rgba-128.png" "$tmp/rgba-64.png" \
  "$tmp/rgba-48.png" "$tmp/rgba-32.png" "$tmp/rgba-16.png" \
  $strip "$out/zobrin.ico"

echo "wrote $out/zobrin.png and $out/zobrin.ico"
