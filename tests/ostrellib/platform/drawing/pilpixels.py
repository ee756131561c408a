#!/usr/bin/python3
"""Prints the size and the RGB pixels, top row first, of a picture file as PIL decodes it:
"width height" and then "r g b" per pixel, one line each."""
import sys
from PIL import Image

image = Image.open(sys.argv[1]).convert('RGB')
print(image.width, image.height)
for y in range(image.height):
    for x in range(image.width):
        print(*image.getpixel((x, y)))
