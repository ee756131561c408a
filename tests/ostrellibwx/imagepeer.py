# The peer of the image conversion tests, over OpenImageIO and numpy.
#   imagepeer.py write <folder>: writes rgba8.png and rgb8.png (8-bit), rgb16.tif (16-bit) and
#     rgbaf.exr (float, with values below 0, above 1 and NaN), each 37 x 23 of seeded random pixels.
#   imagepeer.py reference <image> <gamma> <out>: OpenImageIO's read as float (alpha unassociated), display-encoded as
#     the widget library does it: colour lanes to the gamma with their sign, all lanes clamped to
#     0..1 (NaN 0), to 1/gamma, times 255, rounded with ties to even; raw bytes, top row first;
#     prints the channel count.
import sys

import numpy
import OpenImageIO as oiio


def write(path, pixels, kind):
    height, width, channels = pixels.shape
    out = oiio.ImageOutput.create(path)
    spec = oiio.ImageSpec(width, height, channels, kind)
    if not out.open(path, spec):
        raise SystemExit(oiio.geterror())
    out.write_image(pixels)
    out.close()


if sys.argv[1] == "write":
    folder = sys.argv[2]
    rng = numpy.random.default_rng(7)
    write(folder + "/rgba8.png", rng.integers(0, 256, (23, 37, 4), dtype=numpy.uint8), "uint8")
    write(folder + "/rgb8.png", rng.integers(0, 256, (23, 37, 3), dtype=numpy.uint8), "uint8")
    write(folder + "/rgb16.tif", rng.integers(0, 65536, (23, 37, 3), dtype=numpy.uint16), "uint16")
    floats = rng.uniform(-0.5, 1.5, (23, 37, 4)).astype(numpy.float32)
    floats[0, 0, :] = numpy.nan
    floats[1, 1, 0] = numpy.inf
    floats[2, 2, 1] = -numpy.inf
    floats[3, 3, 3] = 0.5
    write(folder + "/rgbaf.exr", floats, "float")
else:
    # straight alpha, as the library's reader asks for it
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageInput.open(sys.argv[2], config)
    if not image:
        raise SystemExit(oiio.geterror())
    gamma = float(sys.argv[3])
    channels = image.spec().nchannels
    values = image.read_image(0, 0, 0, channels, "float").astype(numpy.float64)
    image.close()
    with numpy.errstate(invalid="ignore"):
        colour = values[:, :, :3]
        values[:, :, :3] = numpy.sign(colour) * numpy.abs(colour) ** gamma
        values = numpy.nan_to_num(values, nan=0.0, posinf=1.0, neginf=0.0)
        values = numpy.clip(values, 0.0, 1.0) ** (1.0 / gamma)
    encoded = numpy.rint(values * 255.0).astype(numpy.uint8)
    with open(sys.argv[4], "wb") as out:
        out.write(encoded.tobytes())
    print(channels)
