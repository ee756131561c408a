#!/usr/bin/python3
"""The peer of the font renderer's tests: draws texts with PIL and FreeType from a font file.

pilglyphs.py FONT PIXELS TEXT...  prints one line per text, "left top right bottom coverage advance":
the ink box (right and bottom exclusive) of the text drawn black on white from the line's top-left
corner (the ascender line), the coverage (the sum of 1 - value over the pixels) and the advance.
Texts arrive as hexadecimal UTF-8, so that any character passes the command line.
"""
import sys
from PIL import Image, ImageDraw, ImageFont

font = ImageFont.truetype(sys.argv[1], int(sys.argv[2]))
for hex_text in sys.argv[3:]:
    text = bytes.fromhex(hex_text).decode('utf-8')
    size = int(sys.argv[2]) * (len(text) + 4)
    image = Image.new('L', (size, size), 255)
    ImageDraw.Draw(image).text((0, 0), text, font=font, fill=0, anchor='la')
    pixels = image.load()
    left, top, right, bottom, coverage = size, size, -1, -1, 0.0
    for y in range(size):
        for x in range(size):
            v = pixels[x, y]
            if v < 255:
                coverage += (255 - v) / 255.0
                left, top, right, bottom = min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1)
    print(left, top, right, bottom, '%.4f' % coverage, '%.4f' % font.getlength(text))
