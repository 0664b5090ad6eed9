#!/bin/sh
# Renders the SVG art into the PNG files the program loads (the Qt build
# here has no SVG image plugin). Run after editing icon.svg or picture.svg.
# SVG user units are taken at 96 per inch.
set -eu
cd "$(dirname "$0")"
render() {  # render SVG DENSITY OUT [RESIZE]
  convert -background none -density "$2" "$1" ${4:+-resize "$4"} -depth 8 -strip \
    -define png:exclude-chunks=date,time "$3"
}
for size in 16 32 48 64 128 256; do
  render icon.svg $((size * 96 / 64)) "icon-${size}.png" "${size}x${size}"
done
render picture.svg 96 picture.png
render picture.svg 192 picture@2x.png
