"""OpenImageIO's side of the HDR reader tests.

    hdrpeer.py write <file.hdr> <width> <height> <seed>
        writes random colours (a few black pixels, values over several octaves) through
        OpenImageIO's own HDR writer
    hdrpeer.py read <file.hdr> <out.raw>
        reads the file with OpenImageIO's HDR reader as float RGB, turns the pixels upright by the
        EXIF-style "Orientation" it reports, writes them top row first as float32, and prints
        "width height orientation" of the upright picture
"""

import sys

import numpy as np
import OpenImageIO as oiio


def write(path, width, height, seed):
    rng = np.random.default_rng(seed)
    pixels = rng.random((height, width, 3), dtype=np.float32) * np.float32(2.0) ** rng.integers(-8, 9, (height, width, 1))
    pixels[rng.random((height, width)) < 0.05] = 0
    out = oiio.ImageOutput.create(path)
    if not out or not out.open(path, oiio.ImageSpec(width, height, 3, "float")):
        raise SystemExit(oiio.geterror())
    out.write_image(pixels.astype(np.float32))
    out.close()


# The stored buffer (first row first) turned upright for each EXIF orientation.
UPRIGHT = {
    1: lambda p: p,
    2: lambda p: p[:, ::-1],
    3: lambda p: p[::-1, ::-1],
    4: lambda p: p[::-1, :],
    5: lambda p: p.transpose(1, 0, 2),
    6: lambda p: p.transpose(1, 0, 2)[:, ::-1],
    7: lambda p: p.transpose(1, 0, 2)[::-1, ::-1],
    8: lambda p: p.transpose(1, 0, 2)[::-1, :],
}


def read(path, raw):
    image = oiio.ImageInput.open(path)
    if not image:
        raise SystemExit(oiio.geterror())
    spec = image.spec()
    orientation = spec.get_int_attribute("Orientation", 1)
    pixels = image.read_image(0, 0, 0, 3, "float")
    image.close()
    upright = np.ascontiguousarray(UPRIGHT[orientation](pixels.reshape(spec.height, spec.width, 3)))
    with open(raw, "wb") as out:
        out.write(upright.astype(np.float32).tobytes())
    print(upright.shape[1], upright.shape[0], orientation)


if sys.argv[1] == "write":
    write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
else:
    read(sys.argv[2], sys.argv[3])
