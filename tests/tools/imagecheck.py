#!/usr/bin/env python3
"""Reads BMP and ICO files with Pillow, an independent reader, and describes each as one JSON
line, so a test can compare them with what they should be.

Usage: imagecheck.py FILE...

For each file: {"file": name, "format": "BMP" or "ICO", "width": w, "height": h,
"bits": bits per pixel from the file's own header (the ICO directory entry's for an icon),
"palette": colours in the palette (BMP), "used": the RGB colours the pixels show, as
"rrggbb" strings, "inner": the colours at (1, 1) and (width - 2, height - 2) with row 0 at the
top (BMP), "clear": the count of see-through pixels (ICO), "corners_clear": whether all four
corners are see-through (ICO)}. A file Pillow cannot read makes the script exit 1.
"""
import json
import pathlib
import struct
import sys

from PIL import Image


def hex_of(rgb):
    return "%02x%02x%02x" % tuple(rgb[:3])


def describe(path):
    image = Image.open(path)
    image.load()
    info = {"file": path.name, "format": image.format, "width": image.width,
            "height": image.height}
    if image.format == "BMP":
        info["bits"] = struct.unpack_from("<H", path.read_bytes(), 28)[0]
        info["palette"] = len(image.getpalette()) // 3
    else:
        info["bits"] = image.ico.entry[0]["bpp"]
    rgba = image.convert("RGBA")
    pixels = list(rgba.getdata())
    info["used"] = sorted({hex_of(p) for p in pixels if p[3] == 255})
    w, h = image.width, image.height
    if image.format == "BMP":
        info["inner"] = [hex_of(rgba.getpixel((1, 1))), hex_of(rgba.getpixel((w - 2, h - 2)))]
    else:
        info["clear"] = sum(1 for p in pixels if p[3] == 0)
        corners = [(0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1)]
        info["corners_clear"] = all(rgba.getpixel(c)[3] == 0 for c in corners)
    return info


def main(paths):
    for name in paths:
        print(json.dumps(describe(pathlib.Path(name))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
