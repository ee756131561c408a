#!/usr/bin/env python3
"""An independent reader of registry hive files (the registry editor's text form), used by the
tests as an oracle: prints the keys and values it finds as JSON, or exits 1 with a message.

    regcheck.py FILE  ->  one "[key path]" line per key in file order, each followed by one
                          "name<TAB>type<TAB>hex bytes" line per value (UTF-8)
"""
import re
import sys


def decode(raw):
    if raw.startswith(b"\xff\xfe"):
        return raw[2:].decode("utf-16-le")
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    return raw.decode("utf-8")


def unquote(text, pos):
    """Reads a quoted string starting at text[pos] == '"'; returns (string, position after it)."""
    assert text[pos] == '"'
    out = []
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == '"':
            return "".join(out), i + 1
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in '\\"':
                raise ValueError("bad escape")
            out.append(text[i + 1])
            i += 2
            continue
        out.append(c)
        i += 1
    raise ValueError("unclosed quote")


def hex_bytes(text):
    text = text.strip()
    if not text:
        return b""
    items = [item.strip() for item in text.split(",")]
    if items and items[-1] == "":
        items.pop()
    if not all(re.fullmatch(r"[0-9a-fA-F]{1,2}", item) for item in items):
        raise ValueError("bad hex data")
    return bytes(int(item, 16) for item in items)


def parse(text):
    lines = text.split("\n")
    lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    if not lines or lines[0].rstrip() != "Windows Registry Editor Version 5.00":
        raise ValueError("line 1: bad header")
    keys = {}
    current = None
    i = 1
    while i < len(lines):
        number = i + 1
        line = lines[i].lstrip(" \t")
        i += 1
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            if not line.rstrip().endswith("]"):
                raise ValueError(f"line {number}: bad key line")
            path = line.rstrip()[1:-1]
            if path.startswith("-"):
                raise ValueError(f"line {number}: deletions are not expected in a written hive")
            current = keys.setdefault(path, [])
            continue
        if current is None:
            raise ValueError(f"line {number}: value outside a key")
        if line.startswith("@="):
            name, rest = "", line[2:]
        else:
            name, end = unquote(line, 0)
            if line[end] != "=":
                raise ValueError(f"line {number}: '=' expected")
            rest = line[end + 1:]
        if rest.startswith("hex"):
            while rest.rstrip().endswith("\\"):
                rest = rest.rstrip()[:-1] + lines[i].lstrip(" \t")
                i += 1
            match = re.fullmatch(r"hex(?:\(([0-9a-fA-F]+)\))?:(.*)", rest)
            if not match:
                raise ValueError(f"line {number}: bad hex value")
            kind = int(match.group(1), 16) if match.group(1) else 3
            data = hex_bytes(match.group(2))
        elif rest.startswith("dword:"):
            if not re.fullmatch(r"[0-9a-fA-F]{8}", rest[6:]):
                raise ValueError(f"line {number}: bad dword")
            kind, data = 4, int(rest[6:], 16).to_bytes(4, "little")
        elif rest.startswith('"'):
            value, end = unquote(rest, 0)
            if rest[end:].strip():
                raise ValueError(f"line {number}: text after the string")
            kind, data = 1, value.encode("utf-16-le") + b"\0\0"
        else:
            raise ValueError(f"line {number}: unknown value type")
        current.append([name, kind, data.hex()])
    return keys


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    try:
        keys = parse(decode(raw))
        out = []
        for path, values in keys.items():
            out.append(f"[{path}]")
            out.extend(f"{name}\t{kind}\t{data}" for name, kind, data in values)
        sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
    except (ValueError, UnicodeDecodeError, IndexError) as error:
        print(f"{sys.argv[1]}: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
