#!/usr/bin/env python3
"""Reads OstrelRemove.xml with ElementTree after an unattended install and checks it against the
files the run wrote on drive C.

usage: databasecheck.py DATABASE DRIVE_C BEFORE   (BEFORE: the drive's files before the run, one
       drive path per line); prints each difference and exits 1 when there is one
"""
import os
import sys
import xml.etree.ElementTree as ET

UNINSTALL = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OstrelForMax"
VALUES = ["Publisher", "DisplayName", "InstallLocation", "UninstallString", "NoModify", "NoRepair", "NoRemove",
          "DisplayVersion", "DisplayIcon"]
OSTREL = "C:/Program Files/Ostrel/"
# written but not recorded: the uninstaller with its libraries, the start-up script, the database,
# the install log
UNRECORDED = {OSTREL + name for name in ("RemoveOstrelForMax.exe", "OstrelWxWidgets-3.1.0-v141-Release.dll",
                                        "OstrelOpenImageIO-1.8.10-v141-Release.dll", "OstrelLib_Release.dll",
                                        "OstrelLibWx_Release.dll", "OstrelRemove.xml")}
# recorded but never written: the standalone renderer's log
UNWRITTEN = {OSTREL + "Standalone/OstrelStandalone_log.txt"}


def main():
    database, drive, before_list = sys.argv[1:4]
    problems = []
    root = ET.parse(database).getroot()
    if root.tag != "Database" or root.get("version") != "1":
        problems.append("root %s %s" % (root.tag, root.attrib))
    globals_ = [child for child in root if child.tag != "Component"]
    got = [(child.tag, child.text, child.get("keyPath")) for child in globals_]
    want = [("File", OSTREL + "3rd-party-licenses.txt", None),
            ("RegistryKey", "HKEY_LOCAL_MACHINE\\Software\\OstrelRenderer", None),
            ("RegistryKey", UNINSTALL, None)] + [("RegistryValue", value, UNINSTALL) for value in VALUES]
    if got != want:
        problems.append("global list %r" % (got,))
    if [child.tag for child in root][:len(globals_)] != ["File", "RegistryKey", "RegistryKey"] + ["RegistryValue"] * 9:
        problems.append("the global entries do not come first")

    recorded = {OSTREL + "3rd-party-licenses.txt"}
    for component in root.findall("Component"):
        name = component.get("id")
        version = "" if name == "MaterialLibrary" else "3 (Hotfix 1)"
        if (component.get("corrupted"), component.get("tags"), component.get("version")) != ("0", "OstrelForMax", version):
            problems.append("component %s %r" % (name, component.attrib))
        for entry in component.findall("File"):
            recorded.add(entry.text)
    with open(before_list) as listing:
        before = set(line.rstrip("\n") for line in listing if line.strip())
    written = set()
    for folder, _, files in os.walk(drive):
        for file in files:
            path = "C:/" + os.path.relpath(os.path.join(folder, file), drive).replace(os.sep, "/")
            if path not in before and not path.endswith("/DeployLog.txt") and \
                    not path.endswith("/scripts/Startup/OstrelRenderer_InitScripts.ms"):
                written.add(path)
    expected = (written - UNRECORDED) | UNWRITTEN
    for path in sorted(recorded - expected):
        problems.append("recorded but not written: " + path)
    for path in sorted(expected - recorded):
        problems.append("written but not recorded: " + path)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
