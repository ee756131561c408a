# OpenImageIO's own read of an image, as our reader asks for it (8-bit data as bytes, anything else
# as float), written raw to <out> with the top row first; prints "width height channels type".
# Usage: oiioread.py <image> <out>
import sys

import numpy
import OpenImageIO as oiio

image = oiio.ImageInput.open(sys.argv[1])
if not image:
    raise SystemExit(oiio.geterror())
spec = image.spec()
kind = "uint8" if spec.format == oiio.TypeDesc("uint8") else "float"
pixels = image.read_image(0, 0, 0, spec.nchannels, kind)
image.close()
with open(sys.argv[2], "wb") as out:
    out.write(numpy.ascontiguousarray(pixels).tobytes())
print(spec.width, spec.height, spec.nchannels, kind)
