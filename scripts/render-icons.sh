#!/usr/bin/env bash
# Draws the console's PNG icons from its SVG (run after changing the SVG).
set -euo pipefail
cd "$(dirname "$0")/../dist"
../scripts/install-deps.sh librsvg2-bin
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" org.lx730.Console.svg -o "icons/org.lx730.Console-$size.png"
done
