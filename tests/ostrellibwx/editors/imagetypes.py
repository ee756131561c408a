# What written images hold: one line "channels type" per file named, as OpenImageIO reads it.
# OpenImageIO 2.4 cannot open the JP2 files it writes ("Expected a SOC marker"), so for those the
# JP2 image header box is read instead (ISO/IEC 15444-1 I.5.3.1: height, width, component count,
# bits per component).
# Usage: imagetypes.py <image>...
import struct
import sys

import OpenImageIO as oiio


def jp2_header(name):
    data = open(name, "rb").read()
    at = data.find(b"ihdr")
    if at < 0:
        return None
    _height, _width, components, bits = struct.unpack(">IIHB", data[at + 4 : at + 15])
    depth = (bits & 0x7F) + 1
    return components, {8: "uint8", 16: "uint16"}.get(depth, "bits%d" % depth)


for name in sys.argv[1:]:
    image = oiio.ImageInput.open(name)
    if not image:
        header = jp2_header(name) if name.endswith(".jp2") else None
        if header:
            print(header[0], header[1])
        else:
            print("error", oiio.geterror().replace("\n", " "))
        continue
    spec = image.spec()
    print(spec.nchannels, spec.format)
    image.close()
