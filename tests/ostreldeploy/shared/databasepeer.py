#!/usr/bin/env python3
"""Python's ElementTree as the second reader and writer of installation databases.

    databasepeer.py describe FILE      prints the database as the tests' describe() does, after
                                       checking the attribute names and their order; exit 1 if wrong
    databasepeer.py variants FILE DIR  writes FILE again in other layouts: reordered.xml (attributes
                                       in reverse order), crlf.xml, bom8.xml (UTF-8 with a mark),
                                       utf16.xml (UTF-16 with a mark and a declaration)
"""
import sys
import xml.etree.ElementTree as ET

COMPONENT_ATTRIBUTES = ["id", "name", "tags", "version", "corrupted"]


def fail(message):
    print(message)
    sys.exit(1)


def entry(element):
    text = element.text or ""
    if element.tag in ("Directory", "File", "RegistryKey"):
        if len(element) or list(element.attrib):
            fail("%s has children or attributes" % element.tag)
        return "%s(%s)" % (element.tag, text)
    if element.tag == "RegistryValue":
        if list(element.attrib) != ["keyPath"]:
            fail("RegistryValue attributes %r" % list(element.attrib))
        return "RegistryValue(%s : %s)" % (element.get("keyPath"), text)
    if element.tag == "Component":
        if list(element.attrib) != COMPONENT_ATTRIBUTES:
            fail("Component attributes %r" % list(element.attrib))
        if text.strip():
            fail("Component with text %r" % text)
        tags = ",".join('"%s"' % tag for tag in element.get("tags").split(" "))
        described = "Component(id=%s name=%s tags=[%s] version=%s corrupted=%s)" % (
            element.get("id"), element.get("name"), tags, element.get("version"), element.get("corrupted"))
        return described + "".join(" {%s}" % entry(child) for child in element)
    fail("unknown element %r" % element.tag)


def describe(path):
    root = ET.parse(path).getroot()
    if root.tag != "Database" or list(root.attrib.items()) != [("version", "1")]:
        fail("root %r %r" % (root.tag, root.attrib))
    lines = ["version 1"] + [entry(child) for child in root]
    sys.stdout.write("\n".join(lines) + "\n")


def variants(path, folder):
    with open(path, "rb") as source:
        raw = source.read()
    tree = ET.parse(path)
    for element in tree.iter():
        items = list(element.attrib.items())
        element.attrib.clear()
        element.attrib.update(reversed(items))
    tree.write(folder + "/reordered.xml", encoding="utf-8")
    text = raw.decode("utf-8")
    with open(folder + "/crlf.xml", "wb") as out:
        out.write(text.replace("\n", "\r\n").encode("utf-8"))
    with open(folder + "/bom8.xml", "wb") as out:
        out.write(b"\xef\xbb\xbf" + raw)
    with open(folder + "/utf16.xml", "wb") as out:
        out.write(ET.tostring(ET.parse(path).getroot(), encoding="utf-16", xml_declaration=True))


if sys.argv[1] == "describe":
    describe(sys.argv[2])
else:
    variants(sys.argv[2], sys.argv[3])
