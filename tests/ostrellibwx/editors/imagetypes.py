# What OpenImageIO finds in written images: one line "channels type" per file named.
# Usage: imagetypes.py <image>...
import sys

import OpenImageIO as oiio

for name in sys.argv[1:]:
    image = oiio.ImageInput.open(name)
    if not image:
        print("error", oiio.geterror().replace("\n", " "))
        continue
    spec = image.spec()
    print(spec.nchannels, spec.format)
    image.close()
