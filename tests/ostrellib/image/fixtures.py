# Makes the image fixtures in a folder from one pattern: "pattern.png" (13 x 7, 8-bit RGB, written by
# OpenImageIO) and its raw bytes "pattern.rgb" (top row first), then one file per readable format,
# converted by oiiotool (ImageMagick for cin, dds, jp2 and psd), plus the channel-map cases.
# Usage: fixtures.py <folder>
import os
import subprocess
import sys

import numpy
import OpenImageIO as oiio

folder = sys.argv[1]
W, H = 13, 7


def path(name):
    return os.path.join(folder, name)


def write(name, pixels, fmt, names=None, alpha=None, attrs=None):
    h, w, n = pixels.shape
    spec = oiio.ImageSpec(w, h, n, fmt)
    # the values are stored as given, not divided by the alpha
    spec.attribute("oiio:UnassociatedAlpha", 1)
    if names:
        spec.channelnames = names
    if alpha is not None:
        spec.alpha_channel = alpha
    for key, value in (attrs or {}).items():
        spec.attribute(key, value)
    out = oiio.ImageOutput.create(path(name))
    if not out or not out.open(path(name), spec):
        raise SystemExit("cannot write %s: %s" % (name, oiio.geterror()))
    out.write_image(pixels)
    out.close()


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


y, x = numpy.mgrid[0:H, 0:W]
# few distinct colours (the gif palette keeps them) that still tell every pixel and channel apart
pattern = numpy.stack([(x * 19) % 256, (y * 37) % 256, ((x + y) * 11 + 3) % 256], axis=2).astype(numpy.uint8)
write("pattern.png", pattern, "uint8")
with open(path("pattern.rgb"), "wb") as raw:
    raw.write(pattern.tobytes())

source = path("pattern.png")
by_oiiotool = {"bmp": [], "exr": ["-d", "half"], "gif": [], "ico": [], "iff": [], "jpg": [],
               "png": [], "rla": [], "sgi": [], "tga": [], "tif": []}
for ext, options in by_oiiotool.items():
    run("oiiotool", source, *options, "-o", path("pattern." + ext))
# oiiotool's JPEG 2000 writer leaves a 77-byte file without its SOC marker for this small size
run("convert", source, path("pattern.jp2"))
run("convert", source, path("pattern.cin"))
# ImageMagick marks every channel as universal metric, which OpenImageIO reads as unnamed intensity
# (I, I2, I3); mark them red, green and blue printing density (byte 1 of each channel designator)
with open(path("pattern.cin"), "r+b") as cin:
    for channel in range(3):
        cin.seek(197 + 28 * channel)
        cin.write(bytes([channel + 1]))
run("convert", source, "-define", "dds:compression=none", path("pattern.dds"))
run("convert", source, "-compress", "none", path("pattern.psd"))

alpha = (x * 20 % 256).astype(numpy.uint8)[:, :, None]
rgba = numpy.concatenate([pattern, alpha], axis=2)
write("rgba.png", rgba, "uint8")
write("rgba.tif", rgba, "uint8")
write("rgba.exr", rgba.astype(numpy.float32) / 255.0, "float")
write("photometric.tif", rgba, "uint8", names=["R", "G", "B", "extra"], alpha=-1)
write("grey.png", pattern[:, :, :1], "uint8")
write("greyalpha.png", numpy.concatenate([pattern[:, :, 1:2], alpha], axis=2), "uint8", names=["Y", "A"], alpha=1)
write("rgb16.tif", pattern.astype(numpy.uint16) * 257, "uint16")
write("xyz.exr", pattern.astype(numpy.float32) / 255.0, "half", names=["X", "Y", "Z"])
write("rec709.png", pattern, "uint8", attrs={"oiio:ColorSpace": "Rec709"})
write("float.tif", pattern.astype(numpy.float32) / 255.0, "float")
