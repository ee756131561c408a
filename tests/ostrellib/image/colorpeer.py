# The colour tables of python3-colormath: "observer" prints the CIE 1931 2-degree table at every
# 10 nm from 360 to 830 nm (wavelength x y z per line); "planck T..." prints the chromaticity x y of
# Planck's law summed in double precision over that table at each temperature.
import sys
import numpy
from colormath import spectral_constants as s

# colormath's tables start at 340 nm in 10 nm steps
first = (360 - 340) // 10
waves = numpy.arange(360, 840, 10, dtype=numpy.float64)
x = numpy.array(s.STDOBSERV_X2[first:first + 48], dtype=numpy.float64)
y = numpy.array(s.STDOBSERV_Y2[first:first + 48], dtype=numpy.float64)
z = numpy.array(s.STDOBSERV_Z2[first:first + 48], dtype=numpy.float64)

if sys.argv[1] == "observer":
    for w, a, b, c in zip(waves, x, y, z):
        print("%d %.12g %.12g %.12g" % (w, a, b, c))
elif sys.argv[1] == "planck":
    lam = waves * 1e-9
    h, c0, k = 6.62607015e-34, 299792458.0, 1.380649e-23
    for t in sys.argv[2:]:
        t = float(t)
        # relative to the largest term, so that low temperatures do not overflow
        arg = h * c0 / (lam * k * t)
        logp = -5.0 * numpy.log(lam) - (arg + numpy.log1p(-numpy.exp(-arg)))
        p = numpy.exp(logp - logp.max())
        X, Y, Z = (p * x).sum(), (p * y).sum(), (p * z).sum()
        print("%.9f %.9f" % (X / (X + Y + Z), Y / (X + Y + Z)))
