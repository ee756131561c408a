#!/usr/bin/python3
"""Reads a trace file strictly by its format and prints the call tree it holds, one call a line:
depth, total milliseconds, own milliseconds ("-" when the line has no own-time tail), and the two
texts as hexadecimal bytes (each character of the file stands for one byte). Exits with 1 and a
message on standard error at the first thing that breaks the format."""

import re
import sys

TAIL = "ms spent in the function without traced sub-calls"
LINE = re.compile(r"^(.*) \((.*)\)(?:\. (-?\d+)" + re.escape(TAIL) + r")?$")


def fail(message, number):
    sys.stderr.write("line %d: %s\n" % (number + 1, message))
    sys.exit(1)


def parse_call(lines, index, depth):
    """The call whose line is lines[index] at depth; its calls follow. Returns (node, next index)."""
    if index >= len(lines):
        fail("a call line is missing", index)
    line = lines[index]
    indent = "   " * depth
    if not line.startswith(indent):
        fail("indent of depth %d missing" % depth, index)
    rest = line[len(indent):]
    field = re.match(r"( *)(-?\d+)ms       ", rest)
    if not field:
        fail("no time field", index)
    blanks, digits = field.group(1), field.group(2)
    if len(blanks) + len(digits) != max(6, len(digits)):
        fail("time not right-aligned in 6 characters", index)
    texts = LINE.match(rest[field.end():])
    if not texts:
        fail("texts not in the form 'second (first)'", index)
    node = {
        "total": int(digits),
        "own": None if texts.group(3) is None else int(texts.group(3)),
        "second": texts.group(1),
        "first": texts.group(2),
        "children": [],
    }
    index += 1
    # Calls inside this one: an empty line, their lines one level deeper, an empty line. A line
    # after an empty line that ends an enclosing block has at most 3 * (depth - 1) + 5 blanks.
    if index + 1 < len(lines) and lines[index] == "" and lines[index + 1].startswith("   " * (depth + 1)):
        index += 1
        while index < len(lines) and lines[index] != "":
            child, index = parse_call(lines, index, depth + 1)
            node["children"].append(child)
        if index >= len(lines):
            fail("the empty line after the calls of a call is missing", index)
        index += 1
    child_sum = sum(child["total"] for child in node["children"])
    if child_sum > 0:
        if node["own"] != node["total"] - child_sum:
            fail("own time %r does not fit the calls inside" % node["own"], index)
    elif node["own"] is not None:
        fail("own-time tail without traced time inside", index)
    return node, index


def hexbytes(text):
    return text.encode("latin-1").hex() or "-"


def show(node, depth, out):
    own = "-" if node["own"] is None else str(node["own"])
    out.append("%d %d %s %s %s" % (depth, node["total"], own, hexbytes(node["second"]), hexbytes(node["first"])))
    for child in node["children"]:
        show(child, depth + 1, out)


def main():
    data = open(sys.argv[1], "rb").read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail("no UTF-8 byte-order mark", 0)
    text = data[3:].decode("utf-8")
    if "\n" in text.replace("\r\n", ""):
        fail("a line feed without carriage return", 0)
    if not text.endswith("\r\n"):
        fail("the last line is not ended", 0)
    lines = text[:-2].split("\r\n")
    if lines[:3] != ["Call stack trace", "================", ""]:
        fail("heading", 0)
    out = []
    if len(lines) > 3:
        node, index = parse_call(lines, 3, 0)
        if index != len(lines):
            fail("more than one top-level call", index)
        show(node, 0, out)
    sys.stdout.write("".join(line + "\n" for line in out))


main()
