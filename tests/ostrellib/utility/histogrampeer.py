"""Reference cumulative lists and equalising points for the histogram tests, in numpy float32.

Reads cases from the file named on the command line, one per line:
    cumulative c0 c1 ...            prints the cumulative list
    equalize min max n c0 c1 ...     prints the equalising curve's points as x y pairs
Every float is printed as the hexadecimal bits of its float32, so the test compares exactly.

The rounding is the one the histogram states: sums in double precision, each prefix sum rounded to
float32 and multiplied by the float32 1 / float32(total); the equalising step 1/n + 0.000001 and its
running sum in float32, the bin index trunc(float32(bins) * f) at most the last bin.
"""

import sys

import numpy as np

f32 = np.float32


def bits(value):
    return "%08x" % int(np.array([value], dtype=np.float32).view(np.uint32)[0])


def cumulative(counts):
    total = 0.0
    for c in counts:
        total += float(c)
    inverse = f32(1) / f32(total) if total > 0 else f32(0)
    out, running = [], 0.0
    for c in counts:
        out.append(f32(f32(running) * inverse))
        running += float(c)
    return out


def equalize(low, high, n, counts):
    if not counts or max(counts) == 0:
        return [(f32(0), f32(0)), (f32(1), f32(1))]
    cum = cumulative(counts)
    points = [(f32(low), f32(0))]
    if n > 0:
        step = f32(f32(1) / f32(n)) + f32(0.000001)
        f = step
        while f < f32(1):
            k = min(int(f32(len(counts)) * f), len(counts) - 1)
            points.append((f32(low) + (f32(high) - f32(low)) * f, cum[k]))
            f = f32(f + step)
    points.append((f32(high), f32(1)))
    return points


def main():
    for line in open(sys.argv[1]):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "cumulative":
            print(" ".join(bits(v) for v in cumulative([int(c) for c in fields[1:]])))
        else:
            low, high, n = float(fields[1]), float(fields[2]), int(fields[3])
            points = equalize(f32(low), f32(high), n, [int(c) for c in fields[4:]])
            print(" ".join(bits(x) + " " + bits(y) for x, y in points))


main()
