# Writes RGBA bytes (top row first) as an 8-bit PNG. Usage: rawtopng.py <raw> <width> <height> <png>
import sys

import numpy
import OpenImageIO as oiio

raw, width, height, png = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
pixels = numpy.fromfile(raw, dtype=numpy.uint8).reshape(height, width, 4)
spec = oiio.ImageSpec(width, height, 4, "uint8")
spec.attribute("oiio:UnassociatedAlpha", 1)
out = oiio.ImageOutput.create(png)
if not out or not out.open(png, spec):
    raise SystemExit(oiio.geterror())
out.write_image(pixels)
out.close()
