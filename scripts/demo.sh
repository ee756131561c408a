#!/usr/bin/env bash
# The main job: builds every deliverable and the demo's data packs from the sources, then runs the
# setup unattended (--acceptEulaAndAutoInstall) on a demo machine: a fresh prefix, build/demo-prefix
# (made anew and kept), seeded with 3ds Max 2017. The working folder, build/demo, holds the setup's
# pack and the two additional packs, which the setup uses instead of downloading them. Prints the
# prefix, the install folders and each installed component's version and file count from the
# installation database, and exits with the setup's code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja > /dev/null
cmake --build "$build" -j "$(nproc)"

export OSTREL_PREFIX="$build/demo-prefix"
rm -rf "$OSTREL_PREFIX"
seed=$(mktemp)
trap 'rm -f "$seed"' EXIT
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"Installdir"="C:\\\\Program Files\\\\Autodesk\\\\3ds Max 2017\\\\"\r\n' > "$seed"
"$build/tools/regtool/ostrel-reg" import "$seed"
mkdir -p "$OSTREL_PREFIX/drive_c/Program Files/Autodesk/3ds Max 2017"

status=0
(cd "$build/demo" && "$build/ostreldeploy/PluginSetup" --acceptEulaAndAutoInstall) || status=$?
echo
echo "PluginSetup --acceptEulaAndAutoInstall exited with $status."
echo "Machine prefix: $OSTREL_PREFIX"
/usr/bin/python3 - "$OSTREL_PREFIX" <<'PYTHON'
import os, sys
import xml.etree.ElementTree as ET

prefix = sys.argv[1]

def host(path):
    """The host path of a drive-form path of the prefix."""
    if len(path) > 1 and path[1] == ":":
        return os.path.join(prefix, "drive_" + path[0].lower(), path[3:])
    return path

database = os.path.join(prefix, "drive_c", "Program Files", "Ostrel", "OstrelRemove.xml")
if not os.path.exists(database):
    print("No installation database was written.")
    sys.exit(0)
components = ET.parse(database).getroot().findall("Component")
print("Installation database: " + database)
print("Installed components (version, recorded files, folder):")
for component in components:
    files = [host(entry.text) for entry in component.findall("File")]
    # the component's folder: what its files share (a desktop shortcut aside)
    placed = [os.path.dirname(f) for f in files if not f.endswith(".lnk")]
    folder = os.path.commonpath(placed) if placed else "(no files)"
    version = component.get("version") or "(none)"
    print("  %-24s %-14s %5d  %s" % (component.get("name"), version, len(files), folder))
PYTHON
exit "$status"
