#!/usr/bin/env python3
"""An independent reader and writer of the data pack format, written from its description alone
(struct + zlib + the keystream), to check the C++ tool and reader against.

    packref.py read PACK          prints "path<TAB>size<TAB>sha256" for every entry (later records win)
    packref.py write OUT FOLDER [SEED]
                                  packs FOLDER, every second file compressed
    packref.py check TOOL         the self-test run by ctest: keystream vectors, then a tree of
                                  about 2000 files packed by TOOL and read here (same entries, same
                                  sha256), and a pack written here verified by TOOL
"""
import hashlib
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

GUARD = 0x36548521
GOLDEN = 0x9E3779B97F4A7C15
MASK = (1 << 64) - 1


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def keystream(seed, start, count):
    """count key bytes from the state (seed << 32) + start."""
    state = (seed << 32) + start
    first_word = state >> 3
    last_word = (state + count + 7) >> 3
    words = [mix((GOLDEN * (w + 1)) & MASK) for w in range(first_word, last_word + 1)]
    stream = struct.pack("<%dQ" % len(words), *words)
    skip = state & 7
    return stream[skip:skip + count]


def scramble(data, seed, start):
    if not data:
        return b""
    key = keystream(seed, start, len(data))
    return (int.from_bytes(data, "little") ^ int.from_bytes(key, "little")).to_bytes(len(data), "little")


class Record:
    def __init__(self, path, stored, size, flag, offset):
        self.path, self.stored, self.size, self.flag, self.offset = path, stored, size, flag, offset


def read(pack):
    """(records in order, {path: content} with later records winning)."""
    guard, seed = struct.unpack_from("<II", pack, 0)
    if guard != GUARD:
        raise ValueError("guard %d" % guard)
    (dir_size,) = struct.unpack_from("<q", pack, len(pack) - 8)
    dir_start = len(pack) - 8 - dir_size
    if dir_size < 0 or dir_start < 8:
        raise ValueError("directory size %d" % dir_size)
    records = []
    if dir_size:
        directory = zlib.decompress(scramble(pack[dir_start:dir_start + dir_size], seed, 0))
        at, offset = 0, 8
        while at < len(directory):
            zero = directory.index(b"\0", at)
            path = directory[at:zero].decode("utf-8")
            stored, size, flag = struct.unpack_from("<qqB", directory, zero + 1)
            at = zero + 18
            records.append(Record(path, stored, size, flag, offset))
            offset += stored
    entries = {}
    for r in records:
        data = scramble(pack[r.offset:r.offset + r.stored], seed, r.offset - 8)
        if r.flag:
            data = zlib.decompress(data)
        if len(data) != r.size:
            raise ValueError("%s: %d bytes, recorded %d" % (r.path, len(data), r.size))
        entries[r.path] = data
    return records, entries


def write(entries, seed, compress):
    """A pack of (path, content) pairs in the given order; compress(path) says which to deflate."""
    area, directory = bytearray(), bytearray()
    for path, content in entries:
        flag = 1 if compress(path) else 0
        stored = zlib.compress(content) if flag else content
        area += scramble(stored, seed, len(area))
        directory += path.encode("utf-8") + b"\0" + struct.pack("<qqB", len(stored), len(content), flag)
    block = scramble(zlib.compress(bytes(directory)), seed, 0) if entries else b""
    return struct.pack("<II", GUARD, seed) + bytes(area) + block + struct.pack("<q", len(block))


def tree_entries(folder):
    found = []
    for base, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(base, name)
            with open(full, "rb") as f:
                found.append((os.path.relpath(full, folder).replace(os.sep, "/"), f.read()))
    return found


def utf16_units(path):
    data = path.encode("utf-16-le")
    return struct.unpack("<%dH" % (len(data) // 2), data)


def make_tree(folder, count):
    rng = random.Random(1234)
    names = ["readme.txt", "gui/bg%d.png", "dependencies/lib%d.dll", "scripts/s%d.ms", "deep/a/b/c/d%d.bin",
             "\u00c4rger/\u00fcber%d.txt", "emoji/\U0001F600%d.dat", "empty%d"]
    made = 0
    while made < count:
        pattern = names[made % len(names)]
        path = pattern % made if "%d" in pattern else "%d-%s" % (made, pattern)
        full = os.path.join(folder, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        kind = made % 5
        if pattern.startswith("empty"):
            content = b""
        elif kind == 0:
            content = rng.randbytes(rng.randrange(1, 4000))
        elif kind == 1:
            content = ("line %d of %s\n" % (made, path)).encode("utf-8") * rng.randrange(1, 300)
        elif kind == 2:
            content = bytes(rng.randrange(0, 70000))
        else:
            content = rng.randbytes(rng.randrange(0, 64))
        with open(full, "wb") as f:
            f.write(content)
        made += 1


def check(tool):
    # The vectors follow from the written definition (0xE220A8397B1DCDAF is SplitMix64's first output).
    assert keystream(0, 0, 16).hex() == "afcd1d7b39a820e2f465b9a16a9e786e", keystream(0, 0, 16).hex()
    assert keystream(0x12345678, 0, 16).hex() == "f34b72fcd44656e13cb2b735a538616f"
    assert keystream(0xFFFFFFFF, 5, 8).hex() == "01ffdaab26df774a"
    assert keystream(7, 3, 20) == keystream(7, 0, 23)[3:]

    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        make_tree(tree, 2000)
        expected = {path: hashlib.sha256(content).hexdigest() for path, content in tree_entries(tree)}

        pack_path = os.path.join(work, "tool.pack")
        subprocess.run([tool, "create", pack_path, tree, "--seed", "3735928559"], check=True, stdout=subprocess.DEVNULL)
        with open(pack_path, "rb") as f:
            records, entries = read(f.read())
        got = {path: hashlib.sha256(content).hexdigest() for path, content in entries.items()}
        assert got == expected, "entries differ: %s" % sorted(set(got.items()) ^ set(expected.items()))[:5]
        assert len(records) == len(expected)
        order = [r.path for r in records]
        assert order == sorted(order, key=utf16_units), "records are not in key order"
        flags = {r.path: r.flag for r in records}
        assert not any(flags[p] for p in flags if p.endswith(".png")), "png entries must be stored"
        assert any(flags.values()) and not all(flags.values()), "expected both stored and compressed entries"

        # The other way round: a pack written here, read by the tool through the library's reader.
        ours = os.path.join(work, "python.pack")
        entries = sorted(tree_entries(tree))
        with open(ours, "wb") as f:
            f.write(write(entries, 0x9ABCDEF0, lambda p: sum(p.encode()) % 2 == 0))
        subprocess.run([tool, "verify", ours, tree], check=True, stdout=subprocess.DEVNULL)
        # Names that could not be installed as they are make the tool refuse the folder.
        for bad in (["A.txt", "a.txt"], ["x:y"], ["trailing."], ["back\\slash"]):
            folder = os.path.join(work, "bad-%d" % len(os.listdir(work)))
            for name in bad:
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(b"x")
            result = subprocess.run([tool, "create", os.path.join(work, "bad.pack"), folder],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            assert result.returncode != 0 and b"cannot pack" in result.stderr, (bad, result.stderr)
            assert not os.path.exists(os.path.join(work, "bad.pack")), "a refused pack is left behind"
    print("pack format agrees with the tool: %d entries" % len(expected))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "read":
        with open(sys.argv[2], "rb") as f:
            _, entries = read(f.read())
        for path in sorted(entries):
            print("%s\t%d\t%s" % (path, len(entries[path]), hashlib.sha256(entries[path]).hexdigest()))
    elif len(sys.argv) >= 4 and sys.argv[1] == "write":
        seed = int(sys.argv[4], 0) if len(sys.argv) > 4 else 0
        entries = sorted(tree_entries(sys.argv[3]))
        with open(sys.argv[2], "wb") as f:
            f.write(write(entries, seed, lambda p: sum(p.encode()) % 2 == 0))
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
