#!/usr/bin/env python3
"""Prints an XML file's element tree as Python's ElementTree reads it, one element per line:
depth, tag, each attribute as name=value, and the text, every string as hex of its UTF-8 bytes.
Text of white space only in an element that has children (indentation) counts as no text."""
import sys
import xml.etree.ElementTree as ET


def hexed(text):
    return (text or "").encode("utf-8").hex()


def dump(element, depth, out):
    text = element.text or ""
    if len(element) and not text.strip():
        text = ""
    attributes = ",".join(hexed(k) + "=" + hexed(v) for k, v in element.attrib.items())
    out.append("%d %s [%s] %s" % (depth, hexed(element.tag), attributes, hexed(text)))
    for child in element:
        dump(child, depth + 1, out)


lines = []
dump(ET.parse(sys.argv[1]).getroot(), 0, lines)
print("\n".join(lines))
