#!/usr/bin/env bash
# Renders the demo through the command-line host. Until the synth sounds, the demo shows the
# host's view of the fixture plug-in and renders a phrase through it.
set -euo pipefail
tree="$1"
host="$tree/tools/vsthost/vsthost.exe"
dll="$tree/tests/fixture/SineFixture.dll"
out="${DEMO_OUT:-$PWD/demo.wav}"
"$tree/wine-run" "$host" info --params "$dll"
"$tree/wine-run" "$host" render "$dll" --rate 48000 --block 512 --seconds 3 \
  --notes "0:60:100:0.5,0.5:64:100:0.5,1:67:100:0.5,1.5:72:100:1" --out "$out"
echo "demo written to $out"
