"""An independent reader and writer of curve files (".acv") for the curve-file tests, on struct alone.

    acvpeer.py read LIST    LIST names one file per line; for each file and each length L from 0 to
                            its size, prints the reading of its first L bytes on a line:
                              C n0 x y ... n1 ... n2 ... n3 ...   the four curves, coordinates as the
                                                                  big-endian hex of their float32
                              E <text>                            an error returned
                              X <text>                            an error thrown
    acvpeer.py write CASES  each line holds four curves, n then n pairs of x y (float32 hex); prints
                            the hex of the file written, or "refused".

The rules: 16-bit big-endian values; version 4 (else "Version 1 of acv file is not supported.");
the record count; records 1 to 4 are master, red, green and blue, and reading stops after the point
count of a fifth; a point is output then input, coordinates value x 0.003921569 in single
precision; of equal inputs the last one stored is kept, the points are sorted by input, then
(1, last y) is appended when the last x is below 0.999999 and (0, first y) put in front when the
first x is above 0.000001. No points, or no record, is the identity (0, 0), (1, 1). Writing: version
4, count 4, per curve the count and per point output and input, each float32(v x 255) truncated,
clamped to 0..65535 and not-a-number as 0; more than 65535 points are refused.
"""

import struct
import sys

SHORT = "Could not load object from the stream."
VERSION = "Version 1 of acv file is not supported."


def f32(value):
    """value rounded to single precision; beyond its range, an infinity (as a C++ float product)."""
    try:
        return struct.unpack(">f", struct.pack(">f", value))[0]
    except OverflowError:
        return float("inf") if value > 0 else float("-inf")


UNIT = f32(0.003921569)
IDENTITY = [(0.0, 0.0), (1.0, 1.0)]


class Short(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def value(self):
        if self.at + 2 > len(self.data):
            raise Short()
        (v,) = struct.unpack_from(">H", self.data, self.at)
        self.at += 2
        return v


def record(reader, count):
    pairs = []
    for _ in range(count):
        output = reader.value()
        inputs = reader.value()
        pairs.append((inputs, output))
    if not pairs:
        return IDENTITY
    last = {}
    for inputs, output in pairs:
        last[inputs] = output
    points = [(f32(i * UNIT), f32(last[i] * UNIT)) for i in sorted(last)]
    if points[-1][0] < 0.999999:
        points.append((1.0, points[-1][1]))
    if points[0][0] > 0.000001:
        points.insert(0, (0.0, points[0][1]))
    return points


def read(data):
    reader = Reader(data)
    try:
        if reader.value() != 4:
            return "E " + VERSION
        curves = [IDENTITY] * 4
        for index in range(reader.value()):
            count = reader.value()
            if index == 4:
                break
            curves[index] = record(reader, count)
    except Short:
        return "X " + SHORT
    line = ["C"]
    for curve in curves:
        line.append(str(len(curve)))
        for x, y in curve:
            line.append(struct.pack(">f", x).hex())
            line.append(struct.pack(">f", y).hex())
    return " ".join(line)


def file_value(v):
    scaled = f32(v * 255.0)
    if scaled != scaled or scaled <= 0:
        return 0
    if scaled >= 65535:
        return 65535
    return int(scaled)


def write(fields):
    out = struct.pack(">HH", 4, 4)
    at = 0
    for _ in range(4):
        n = int(fields[at])
        at += 1
        if n > 65535:
            return "refused"
        out += struct.pack(">H", n)
        for _ in range(n):
            x = struct.unpack(">f", bytes.fromhex(fields[at]))[0]
            y = struct.unpack(">f", bytes.fromhex(fields[at + 1]))[0]
            at += 2
            out += struct.pack(">HH", file_value(y), file_value(x))
    return out.hex()


def main():
    mode, name = sys.argv[1], sys.argv[2]
    if mode == "read":
        for path in open(name).read().split("\n"):
            if path:
                data = open(path, "rb").read()
                for length in range(len(data) + 1):
                    print(read(data[:length]))
    else:
        for line in open(name):
            if line.strip():
                print(write(line.split()))


if __name__ == "__main__":
    main()
