# What OpenImageIO finds in a written image: "channels type" on the first line, then every pixel's
# channels as floats (top row first) into <out>.
# Usage: oiiospec.py <image> <out>
import sys

import numpy
import OpenImageIO as oiio

# the values as stored, not multiplied by the alpha
config = oiio.ImageSpec()
config.attribute("oiio:UnassociatedAlpha", 1)
image = oiio.ImageInput.open(sys.argv[1], config)
if not image:
    raise SystemExit(oiio.geterror())
spec = image.spec()
pixels = image.read_image(0, 0, 0, spec.nchannels, "float")
image.close()
numpy.ascontiguousarray(pixels, dtype=numpy.float32).tofile(sys.argv[2])
print(spec.nchannels, spec.format, spec.width, spec.height)
