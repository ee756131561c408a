"""Reference colour conversions for the colour-conversion tests, in double precision.

Reads cases from the file named on the command line, one per line, and prints one answer line each:
    hsv r g b        colormath's HSV of the sRGB colour, then HWB by whiteness (1 - s) v and
                     blackness 1 - v: "h s v w b"
    rgb h s v        colormath's sRGB of the HSV colour: "r g b"
    hwb h w b        the HWB colour through HSV (w and b scaled to sum 1 when above it; value
                     1 - b; saturation 1 - w / value, at least 0, and 1 for a value of at most
                     0.0001) and colormath's HSV to sRGB: "r g b"
    temperature t    the linear colour of t kelvin: Planck's law over colormath's CIE 1931
                     2-degree table (10 nm, 360 to 830 nm), through the XYZ to linear sRGB matrix,
                     over its largest component, over the same for 6500 K, clamped to 0..1: "r g b"
"""

import sys

import numpy
from colormath import spectral_constants as s
from colormath.color_conversions import convert_color
from colormath.color_objects import HSVColor, sRGBColor

FIRST = (360 - 340) // 10  # colormath's tables start at 340 nm
WAVES = numpy.arange(360, 840, 10, dtype=numpy.float64)
OBSERVER = numpy.array([s.STDOBSERV_X2[FIRST:FIRST + 48], s.STDOBSERV_Y2[FIRST:FIRST + 48],
                        s.STDOBSERV_Z2[FIRST:FIRST + 48]], dtype=numpy.float64)
XYZ_TO_RGB = numpy.array([[3.2406, -1.5372, -0.4986], [-0.9689, 1.8758, 0.0415], [0.0557, -0.2040, 1.0570]])


def linear_blackbody(t):
    lam = WAVES * 1e-9
    h, c0, k = 6.62607015e-34, 299792458.0, 1.380649e-23
    arg = h * c0 / (lam * k * t)
    logp = -5.0 * numpy.log(lam) - (arg + numpy.log1p(-numpy.exp(-arg)))
    power = numpy.exp(logp - logp.max())  # relative: only the ratios matter
    rgb = XYZ_TO_RGB @ (OBSERVER @ power)
    return rgb / rgb.max()


WHITE = linear_blackbody(6500.0)


def hwb_to_hsv(hue, w, b):
    if w + b > 1:
        w, b = w / (w + b), b / (w + b)
    v = 1 - b
    sat = 1.0 if abs(v) <= 0.0001 else max(0.0, 1 - w / v)
    return hue, sat, v


def answer(fields):
    kind, values = fields[0], [float(f) for f in fields[1:]]
    if kind == "hsv":
        c = convert_color(sRGBColor(*values), HSVColor)
        h, sat, v = c.hsv_h, c.hsv_s, c.hsv_v
        return [h, sat, v, (1 - sat) * v, 1 - v]
    if kind == "rgb":
        return list(convert_color(HSVColor(*values), sRGBColor).get_value_tuple())
    if kind == "hwb":
        return list(convert_color(HSVColor(*hwb_to_hsv(*values)), sRGBColor).get_value_tuple())
    if kind == "temperature":
        return list(numpy.clip(linear_blackbody(values[0]) / WHITE, 0.0, 1.0))
    raise ValueError(kind)


def main():
    for line in open(sys.argv[1]):
        if line.strip():
            print(" ".join(repr(float(v)) for v in answer(line.split())))


if __name__ == "__main__":
    main()
