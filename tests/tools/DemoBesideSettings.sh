#!/usr/bin/env bash
# usage: DemoBesideSettings.sh SOURCE_DIR WIN64_TREE WORK_FOLDER
# What a user leaves beside a tree's DLL changes nothing the demo shows or its check expects: a
# tree whose DLL sits beside a larger editor scale, four start-up parts, a patch folder and a bank
# of patches renders and passes the demo's check (tools/demo.sh --check), and the user's settings
# are left as they were. The tree here is a copy of the win64 tree's DLL beside the tree's host
# and Wine wrapper, so the tests running meanwhile never see these settings.
set -euo pipefail
if [ $# -ne 3 ]; then
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
fi
src="$1" tree="$2" work="$3"

rm -rf "$work"
mkdir -p "$work/tree/src" "$work/tree/tools/vsthost" "$work/tree/src/My Patches"
cp "$tree/src/Solvane FM.dll" "$work/tree/src/"
ln -s "$tree/tools/vsthost/vsthost.exe" "$work/tree/tools/vsthost/vsthost.exe"
ln -s "$tree/wine-run" "$work/tree/wine-run"
settings="$work/tree/src/Solvane FM.cfg"
printf '%s\n' ScaleFactor=1.05 NumInitParts=4 'PatchDir=My Patches' OverrideInitPatch=1 \
  MeterRefreshRate=5 >"$settings"
cp "$src/tests/fuzz/corpus/Bank/two.svpb" "$work/tree/src/Leads.svpb"
cp "$src/tests/fuzz/corpus/Bank/two.svpb" "$work/tree/src/My Patches/Pads.svpb"
cp "$settings" "$work/settings.before"

status=0
"$src/tools/demo.sh" --check "$work/tree" "$work/demo" >"$work/demo.log" 2>&1 || status=$?
grep '^== check: ' "$work/demo.log" || true
if [ "$status" -ne 0 ]; then
  cat "$work/demo.log" >&2
  echo "FAILED: the demo beside a user's settings did not pass its check (status $status)" >&2
  exit 1
fi
cmp -s "$settings" "$work/settings.before" || {
  echo "FAILED: the demo changed the settings beside the tree's DLL" >&2
  exit 1
}
[ -f "$work/demo/plugin/Solvane FM.dll" ] || {
  echo "FAILED: the demo ran no copy of its own in $work/demo/plugin" >&2
  exit 1
}
echo "the demo beside a user's settings shows what it shows without them"
