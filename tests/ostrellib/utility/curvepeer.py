"""Reference tone curves for the curve tests, in double precision.

Reads cases from the file named on the command line, one per line:
    kind n x0 y0 ... x(n-1) y(n-1) m q0 ... q(m-1) [epsilon]
kind is linear, cubic, uniform or chordal. Prints, per case, the m curve values at the q's.

Linear curves are numpy's interpolation, continued along the first and last segment outside the
points. The cubic kinds are scipy's CubicHermiteSpline with the slopes of the tangent rule at the
inner points and, at the two ends, the slopes that make the second derivative 0 there; outside the
points the straight line along the end slope. The optional a-scale multiplies the chord weight of
every inner point, which bounds what an approximate square root can change.
"""

import math
import sys

import numpy as np
from scipy.interpolate import CubicHermiteSpline


def slopes(x, y, kind, scales):
    n = len(x)
    d = np.zeros(n)
    for i in range(1, n - 1):
        if kind == "uniform":
            d[i] = (y[i + 1] - y[i - 1]) / (x[i + 1] - x[i - 1])
            continue
        before = (y[i] - y[i - 1]) / (x[i] - x[i - 1])
        after = (y[i + 1] - y[i]) / (x[i + 1] - x[i])
        lb = math.hypot(x[i] - x[i - 1], y[i] - y[i - 1])
        la = math.hypot(x[i + 1] - x[i], y[i + 1] - y[i])
        if kind == "chordal":
            a = lb / (lb + la)
        else:
            a = math.sqrt(lb) / (math.sqrt(lb) + math.sqrt(la))
        a = a * scales[i]
        d[i] = (1 - a) * before + a * after
    if n == 2:
        d[0] = d[1] = (y[1] - y[0]) / (x[1] - x[0])
    else:
        d[0] = (3 * (y[1] - y[0]) / (x[1] - x[0]) - d[1]) / 2
        d[-1] = (3 * (y[-1] - y[-2]) / (x[-1] - x[-2]) - d[-2]) / 2
    return d


def evaluate(kind, x, y, q, scales):
    if kind == "linear":
        inside = np.interp(q, x, y)
        first = (y[1] - y[0]) / (x[1] - x[0])
        last = (y[-1] - y[-2]) / (x[-1] - x[-2])
        start, end = y[0] + (q - x[0]) * first, y[-1] + (q - x[-1]) * last
    else:
        d = slopes(x, y, kind, scales)
        inside = CubicHermiteSpline(x, y, d)(np.clip(q, x[0], x[-1]))
        start, end = y[0] + (q - x[0]) * d[0], y[-1] + (q - x[-1]) * d[-1]
    return np.where(q < x[0], start, np.where(q > x[-1], end, inside))


def main():
    for line in open(sys.argv[1]):
        fields = line.split()
        if not fields:
            continue
        kind, n = fields[0], int(fields[1])
        values = [float(v) for v in fields[2:2 + 2 * n]]
        x, y = np.array(values[0::2]), np.array(values[1::2])
        m = int(fields[2 + 2 * n])
        q = np.array([float(v) for v in fields[3 + 2 * n:3 + 2 * n + m]])
        reference = evaluate(kind, x, y, q, np.ones(n))
        print(" ".join(repr(float(v)) for v in reference))
        if len(fields) > 3 + 2 * n + m:
            epsilon = float(fields[3 + 2 * n + m])
            bound = np.zeros(m)
            for i in range(1, n - 1):
                scales = np.ones(n)
                scales[i] += epsilon
                bound += np.abs(evaluate(kind, x, y, q, scales) - reference)
            print(" ".join(repr(float(v)) for v in bound))


main()
