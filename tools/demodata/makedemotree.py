#!/usr/bin/env python3
"""Writes the file trees of the demo's data packs: a placeholder for every packed name that the setup
reads, LUT and IES bundles of a few thousand small files, and the trees of the two additional packs
("MaterialLibrary", "NvidiaAiDenoiser"). Deterministic: the same tree on every run.

usage: makedemotree.py OUT   writes OUT/setup, OUT/MaterialLibrary and OUT/NvidiaAiDenoiser (anew)
"""
import os
import shutil
import struct
import sys
import zlib

YEARS = range(2013, 2020)
LUT_FILES = 1500
IES_FILES = 1500


def write(root, name, data):
    path = os.path.join(root, *name.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def placeholder(name):
    return "Demo placeholder for %s, not a working program or library.\n" % name


def bitmap(width, height, seed):
    """A small 24-bit BMP, so the toolbar icons are real pictures."""
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            line += bytes(((x * 16 + seed) & 255, (y * 16) & 255, (seed * 40) & 255))
        pixels += line + bytes(row - len(line))
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
    info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4)
    info += len(pixels).to_bytes(4, "little") + bytes(16)
    return header + info + bytes(pixels)


def png(width, height, pixel):
    """An 8-bit RGB PNG of pixel(x, y) -> (r, g, b), for the wizard's pictures."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows += bytes(pixel(x, y))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
            + chunk(b"IEND", b""))


def background(step):
    """The wizard's picture of a step: a dark frame, the product's orange bar on the left growing
    with the step, and the step's own tint."""
    tint = ((60, 40, 36), (40, 52, 60), (44, 60, 44), (60, 56, 36), (52, 40, 60))[step]

    def pixel(x, y):
        if x < 12 + 30 * (step + 1) and 90 <= y < 110:
            return (230, 80, 42)
        shade = 1.0 - 0.35 * y / 400
        return tuple(int(c * shade) for c in tint)
    return png(600, 400, pixel)


def window_mask():
    """White inside the window, black outside its rounded corners (radius 16)."""
    radius = 16

    def pixel(x, y):
        cx = min(max(x, radius), 599 - radius)
        cy = min(max(y, radius), 399 - radius)
        inside = (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        return (255, 255, 255) if inside else (0, 0, 0)
    return png(600, 400, pixel)


def lut(index):
    size = 2 + index % 3
    lines = ["TITLE \"Demo LUT %d\"" % index, "LUT_3D_SIZE %d" % size]
    for b in range(size):
        for g in range(size):
            for r in range(size):
                lines.append("%.6f %.6f %.6f" % (r / (size - 1), g / (size - 1), (b / (size - 1) + index * 1e-4) % 1))
    return "\n".join(lines) + "\n"


def ies(index):
    angles = 5
    candela = " ".join("%d" % (1000 + (index * 37 + i * 101) % 900) for i in range(angles))
    return ("IESNA:LM-63-2002\n[TEST] DEMO%05d\n[MANUFAC] Demo\nTILT=NONE\n"
            "1 1000 1 %d 1 1 2 0 0 0\n1 1 100\n0 22.5 45 67.5 90\n0\n%s\n" % (index, angles, candela))


def setup_tree(root):
    write(root, "3rd-party-licenses.txt", "Third-party licences of the demo build.\n")
    write(root, "unpack-readme.txt", "The files of each component, unpacked by the setup.\n")
    write(root, "license.txt", "Demo licence of Ostrel Renderer\n\nThis demo build may be installed and tried "
          "out freely. It comes without any warranty.\n")
    for step in range(5):
        write(root, "gui/bg%d.png" % step, background(step))
    write(root, "gui/window-mask.png", window_mask())
    names = ["Uninstaller_Release.exe",
             "dependencies/OstrelWxWidgets-3.1.0-v141-Release.dll",
             "dependencies/OstrelOpenImageIO-1.8.10-v141-Release.dll",
             "dependencies/OstrelTbb-2018.2-v141-Release.dll",
             "dependencies/OstrelOpenVdb-5.0.0-v141-Release.dll",
             "OstrelLib_Release.dll", "OstrelLibWx_Release.dll", "Ostrel_Release.dll",
             "DrServer_Release.exe", "OstrelStandalone_Release.exe",
             "OstrelImageEditor.Cli_Release.exe", "OstrelImageEditor.Gui_Release.exe"]
    for year in YEARS:
        names += ["OstrelMax_Release-%d.dll" % year, "OstrelMaxUtils_Release-%d.dll" % year,
                  "maxHairFur/%d/Ostrel_maxHairFur.dll" % year]
    for name in names:
        write(root, name, placeholder(name))
    for name in ("ostrelConverter", "ostrelProxyExporter", "OstrelRenderer_InitScripts"):
        write(root, "scripts/%s.ms" % name, "-- demo script %s\n" % name)
    for seed, name in enumerate(("16a", "16i", "24a", "24i")):
        size = int(name[:2])
        write(root, "toolbar/OstrelOfficialToolbar_%s.bmp" % name, bitmap(size, size, seed))
    for i in range(LUT_FILES):
        write(root, "LUT/set%02d/%s/demo%04d.cube" % (i % 30, "film" if i % 2 else "video", i), lut(i))
    for i in range(IES_FILES):
        write(root, "IES/maker%02d/series%d/demo%04d.ies" % (i % 25, i % 4, i), ies(i))


def material_tree(root):
    for i in range(40):
        write(root, "materials/category%d/material%02d/material.xml" % (i % 5, i),
              "<material name=\"demo%02d\"/>\n" % i)


def denoiser_tree(root):
    for name in ("optix/OstrelDenoiser.dll", "optix/cudart64.dll", "optix/training/weights.bin"):
        write(root, name, placeholder(name))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    for name, build in (("setup", setup_tree), ("MaterialLibrary", material_tree),
                        ("NvidiaAiDenoiser", denoiser_tree)):
        folder = os.path.join(out, name)
        shutil.rmtree(folder, ignore_errors=True)
        build(folder)


if __name__ == "__main__":
    main()
