#!/usr/bin/env bash
# ostrel-reg on a new machine: the layer's seed stays, the imported keys are added level by level,
# and a damaged file changes nothing and fails.
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OSTREL_PREFIX="$work/prefix"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\\19.0]\r\n"Installdir"="C:\\\\Max\\\\"\r\n"Count"=dword:00000003\r\n' > "$work/max.reg"
"$tool" import "$work/max.reg"
hive="$OSTREL_PREFIX/registry/HKEY_LOCAL_MACHINE.reg"
grep -q 'CurrentMajorVersionNumber' "$hive"
grep -q '^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\3dsMax\]' "$hive"
grep -q '"Installdir"="C:\\\\Max\\\\"' "$hive"
grep -q '"Count"=dword:00000003' "$hive"
cp "$hive" "$work/before"
printf 'not a registry file\r\n' > "$work/bad.reg"
if "$tool" import "$work/bad.reg" 2> "$work/err"; then exit 1; fi
grep -q 'ostrel-reg' "$work/err"
cmp "$hive" "$work/before"
if "$tool" import "$work/missing.reg" 2> /dev/null; then exit 1; fi
echo ok
