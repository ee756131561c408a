#!/usr/bin/env bash
# The main job: builds every deliverable from the sources and starts the setup program on a demo
# machine prefix (build/demo-prefix). The unattended install run is not part of this build, so the
# setup lists its switches and the unattended start shows how far it goes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja > /dev/null
cmake --build "$root/build" -j "$(nproc)"
export OSTREL_PREFIX="$root/build/demo-prefix"
setup="$root/build/ostreldeploy/PluginSetup"
"$setup" --help
status=0
"$setup" --acceptEulaAndAutoInstall || status=$?
echo "PluginSetup --acceptEulaAndAutoInstall exited with $status; its log:"
find "$OSTREL_PREFIX/drive_c" -name DeployLog.txt -exec cat {} +
