#!/usr/bin/env bash
# The main job: builds every deliverable from the sources. The setup program does not exist yet,
# so there is nothing to run after the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja > /dev/null
cmake --build "$root/build" -j "$(nproc)"
echo "built OstrelLib and the pack tool; the setup program is not part of this build, so there is nothing to run"
