#!/usr/bin/env bash
# Renders the launcher icon's PNG sizes from hicolor/scalable/apps/tunsel.svg; they are committed so
# that building needs no SVG renderer. Run after changing an SVG here (needs rsvg-convert, librsvg2-bin).
# The 16 px one has a drawing of its own, tunsel-16.svg: scaled down, the large one's stems and outline
# blur together.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
  source=hicolor/scalable/apps/tunsel.svg
  [ "$size" -eq 16 ] && source=tunsel-16.svg
  mkdir -p "hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$source" -o "hicolor/${size}x${size}/apps/tunsel.png"
done
