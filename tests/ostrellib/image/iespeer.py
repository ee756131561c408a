"""Reference lookups of a tabulated direction distribution, in numpy double precision.

Reads the file named on the command line:
    V H
    the V vertical angles
    the H horizontal angles
    the H x V values, all vertical values of each horizontal angle in turn
    the tabulation resolution: horizontal and vertical cell counts
    k, then k directions x y z
    m, then m directions x y z
Prints the values in the k directions, one line; then the mean emission direction and the second
direction (four numbers each) over the tabulation grid; then the mean cosines towards the m
directions.

The lookup: vertical angle pi - acos(z), horizontal angle atan2(y, x) in 0..2 pi, both in degrees;
0 above the horizon for a table that ends at 90 or below; the horizontal angle folded onto the
table (reduced modulo twice its span, mirrored in the second half); on each axis the lower index
one below the first angle greater than the value (at least 0), the upper one above it (at most the
last), the fraction between them; bilinear between the four values.

The grid: horizontal cells of equal angle sampled at their centres, vertical cells of equal height
in z with z = 1 - 2 (j + 0.5) / v. Mean emission direction: the value-weighted sum of the
directions, x and y 0 for a single horizontal cell, of unit length unless all three components are
within 1e-4 of 0, then (0, 0, -1). Second direction: (0, 0, 1) when the cells with z > 0 sum to
more than those with z <= 0, else (0, 0, -1), with the larger sum's share of the total in the
fourth lane. Mean cosine towards d: sum value max(0, w . d) / sum value, over the grid refined to
at least 64 x 32 cells.
"""

import sys

import numpy as np


def bracket(angles, value):
    count = len(angles)
    lower = max(int(np.searchsorted(angles, value, side="right")) - 1, 0)
    upper = min(lower + 1, count - 1)
    fraction = 0.0
    if lower != upper and value > angles[0]:
        fraction = (value - angles[lower]) / (angles[upper] - angles[lower])
    return lower, upper, fraction


def lookup(vertical, horizontal, table, d):
    x, y, z = d
    theta = np.degrees(np.pi - np.arccos(np.clip(z, -1, 1)))
    phi = np.arctan2(y, x)
    if phi < 0:
        phi += 2 * np.pi
    phi = np.degrees(phi)
    if theta > 90 and not vertical[-1] > 90:
        return 0.0
    first, span = horizontal[0], horizontal[-1] - horizontal[0]
    if span > 0:
        u = (phi - first) - 2 * span * np.floor((phi - first) / (2 * span))
        phi = first + u if u <= span else first + 2 * span - u
    ha, hb, fh = bracket(horizontal, phi)
    va, vb, fv = bracket(vertical, theta)
    return (1 - fh) * ((1 - fv) * table[ha, va] + fv * table[ha, vb]) + fh * ((1 - fv) * table[hb, va] + fv * table[hb, vb])


def grid(resolution):
    rh, rv = max(resolution[0], 1), max(resolution[1], 1)
    phis = 2 * np.pi * (np.arange(rh) + 0.5) / rh
    for j in range(rv):
        z = 1 - 2 * (j + 0.5) / rv
        r = np.sqrt(max(0.0, 1 - z * z))
        for p in phis:
            yield np.array([r * np.cos(p), r * np.sin(p), z])


def main():
    tokens = open(sys.argv[1]).read().split()
    pos = 0

    def take(n):
        nonlocal pos
        out = [float(t) for t in tokens[pos:pos + n]]
        pos += n
        return out

    v, h = (int(t) for t in take(2))
    vertical, horizontal = np.array(take(v)), np.array(take(h))
    table = np.array(take(h * v)).reshape(h, v)
    resolution = [int(t) for t in take(2)]
    k = int(take(1)[0])
    directions = np.array(take(3 * k)).reshape(k, 3)
    m = int(take(1)[0])
    towards = np.array(take(3 * m)).reshape(m, 3)
    print(" ".join(repr(float(lookup(vertical, horizontal, table, d))) for d in directions))

    cells = list(grid(resolution))
    values = np.array([lookup(vertical, horizontal, table, w) for w in cells])
    ws = np.array(cells)
    total = (ws * values[:, None]).sum(axis=0)
    if resolution[0] == 1:
        total[0] = total[1] = 0
    if np.all(np.abs(total) < 1e-4):
        mean = [0.0, 0.0, -1.0, 0.0]
    else:
        mean = list(total / np.linalg.norm(total)) + [0.0]
    upper, lower = values[ws[:, 2] > 0].sum(), values[ws[:, 2] <= 0].sum()
    share = max(upper, lower) / (upper + lower) if upper + lower > 0 else 0.0
    second = [0.0, 0.0, 1.0 if upper > lower else -1.0, share]
    print(" ".join(repr(float(c)) for c in mean + second))
    fine = [max(resolution[0], 64), max(resolution[1], 32)]
    cells = list(grid(fine))
    values = np.array([lookup(vertical, horizontal, table, w) for w in cells])
    ws = np.array(cells)
    cosines = []
    for d in towards:
        s = values.sum()
        cosines.append((values * np.maximum(0, ws @ d)).sum() / s if s > 0 else 0.0)
    print(" ".join(repr(float(c)) for c in cosines))


main()
