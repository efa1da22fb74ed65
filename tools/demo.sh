#!/usr/bin/env bash
# Renders the demo through the command-line host: the host's view of "Solvane FM.dll", then a
# phrase rendered through it. Until the part render lands, the plug-in renders silence.
set -euo pipefail
tree="$1"
host="$tree/tools/vsthost/vsthost.exe"
dll="$tree/src/Solvane FM.dll"
out="${DEMO_OUT:-$PWD/demo.wav}"
"$tree/wine-run" "$host" info "$dll"
"$tree/wine-run" "$host" render "$dll" --rate 48000 --block 512 --seconds 3 \
  --notes "0:60:100:0.5,0.5:64:100:0.5,1:67:100:0.5,1.5:72:100:1" --out "$out"
echo "demo written to $out"
