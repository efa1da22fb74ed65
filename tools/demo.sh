#!/usr/bin/env bash
# usage: tools/demo.sh [--check] WIN64_TREE OUTPUT_FOLDER
# Renders the demo piece through the command-line host under Wine: four sounds one after another,
# each a render of its own with parameters set by name, then joined into demo.wav with a
# spectrogram demo.png; then the editor, opened by the host while a chord plays, as editor.png.
# The host's report of every run is printed and kept beside its output. With --check, the result
# is then checked as a listener and a viewer would (below); the status says whether it passed.
#
# The plug-in keeps its settings, its log and the user's patches beside its DLL: the demo runs a
# fresh copy of the tree's DLL in OUTPUT_FOLDER/plugin, so whatever a user left beside the tree's
# own (a larger editor, a patch folder, more parts) changes nothing the demo shows.
# Run through `./dev demo`, which builds what it needs and starts Wine.
set -euo pipefail
check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
if [ $# -ne 2 ]; then
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
fi
tree="$1"
out="$2"
host="$tree/tools/vsthost/vsthost.exe"
rate=48000

mkdir -p "$out"
rm -rf "$out/plugin"
mkdir "$out/plugin"
cp "$tree/src/Solvane FM.dll" "$out/plugin/"
dll="$out/plugin/Solvane FM.dll"

mkdir -p "$out"
"$tree/wine-run" "$host" info "$dll" | tee "$out/plugin.report"

sections=()
# section NAME SECONDS NOTES [--param NAME=VALUE | --chunk-in FILE | ...]: one render of the piece.
section() {
  local name="$1" seconds="$2" notes="$3"
  shift 3
  local wav="$out/$((${#sections[@]} + 1))-$name.wav"
  echo
  echo "== $name"
  "$tree/wine-run" "$host" render "$dll" --rate "$rate" --seconds "$seconds" --notes "$notes" "$@" \
    --out "$wav" | tee "${wav%.wav}.report"
  sections+=("$wav")
}

# notes START STEP DURATION KEYS VELOCITIES: a phrase of evenly spaced notes for --notes.
notes() {
  local start="$1" step="$2" duration="$3" list="" i=0
  local -a keys velocities
  read -r -a keys <<<"$4"
  read -r -a velocities <<<"$5"
  for key in "${keys[@]}"; do
    list+="${list:+,}$(awk -v s="$start" -v d="$step" -v i="$i" 'BEGIN { printf "%.3f", s + d * i }')"
    list+=":$key:${velocities[$i]}:$duration"
    i=$((i + 1))
  done
  printf '%s' "$list"
}

# The hall every sound plays into. Every value is one the plug-in shows (a plain number is the
# number shown; "n0.5" would be a normalised value).
reverb=(--param "FX Reverb On=On" --param "FX Reverb Time=60" --param "FX Reverb Level=-3.9 dB"
  --param "Part Reverb Send=-8.9 dB")

# 1. The first patch as it starts up, in the hall: a melody whose velocity rises from 16 to 127,
# so the tone brightens as the notes get louder.
section melody 6.5 "$(notes 0 0.3 0.26 \
  "C4 D4 E4 G4 A4 C5 A4 G4 E4 G4 A4 C5 D5 E5 D5 C5" \
  "16 23 30 37 44 51 58 65 72 79 86 93 100 107 114 127")" \
  "${reverb[@]}" --param "Part Output Level=0.2 dB"

# 2. Another algorithm, with feedback on the top modulator: a keyboard sound playing chords.
section chords 6.5 "0:C3:90:1.1,0:E4:80:1.1,0:G4:80:1.1,0:B4:80:1.1,\
1.25:A2:90:1.1,1.25:C4:80:1.1,1.25:E4:80:1.1,1.25:G4:80:1.1,\
2.5:D3:90:1.1,2.5:F4:80:1.1,2.5:A4:80:1.1,2.5:C5:80:1.1,\
3.75:G2:100:1.8,3.75:F4:90:1.8,3.75:B4:90:1.8,3.75:D5:90:1.8" \
  "${reverb[@]}" --param "Part Algorithm=3-2" --param "Op3 Feedback=60" \
  --param "Op3 Amplitude=-21 dB" --param "Op1 Env Decay 1 Time=857ms" --param "Op1 Env Sustain Level=-7.7 dB" \
  --param "Part Output Level=-1.5 dB"

# 3. Operators at ratios that are not whole numbers: a bell, long and inharmonic. Its state is kept
# as a chunk file (3-bell.chunk) that `--chunk-in` restores.
section bell 8 "$(notes 0 0.9 0.6 "C5 G4 E5 C6 G5" "110 90 100 120 80")" \
  "${reverb[@]}" --param "Op2 Freq Coarse=3x" --param "Op2 Freq Fine=0.5x" \
  --param "Op3 Freq Coarse=3x" --param "Op3 Freq Fine=0.5x" --param "Op4 Freq Coarse=6x" \
  --param "Op4 Freq Fine=0.414x" --param "Op1 Env Decay 1 Time=2.5" --param "Op1 Env Sustain Level=-inf" \
  --param "Op2 Env Decay 1 Time=2.5" --param "Op2 Env Sustain Level=-inf" \
  --param "Op3 Amplitude=1.037" --param "Op4 Amplitude=1.037" --param "Op5 Amplitude=0.378" \
  --param "Op6 Amplitude=0.378" --param "Part Output Level=1.8 dB" --chunk-out "$out/3-bell.chunk"

# 4. Motion: a vibrato, LFO1 swaying the pitch of both carriers (operators 1 and 2 of the start-up
# algorithm "2-1") by 15 cents 5.5 times a second; the chorus widens the sound and the delay
# repeats each phrase, with a touch of overdrive.
section motion 7 "$(notes 0 0.5 0.45 "C4 E4 G4 C5 G4 E4 D4 B3" "96 90 90 100 90 90 90 96")" \
  "${reverb[@]}" --param "LFO1 Rate=5.5 Hz" --param "Op1 LFO1 P.Mod=15c" --param "Op2 LFO1 P.Mod=15c" \
  --param "FX Chorus Mode=1" --param "FX Chorus Mix D:W=50:50" --param "FX OD Overdrive=25" \
  --param "FX Dly Level=-18 dB" --param "FX Dly Feedback=40" --param "Part Output Level=1.8 dB"

# The editor as a user sees it: the host opens it in a window of its own while a chord in the hall
# builds up (meters, lamps and the voice display lit), and takes its screenshot.
echo
echo "== editor"
"$tree/wine-run" "$host" edit "$dll" --seconds 3 --notes "0:C3:100:2.9,0.3:G3:90:2.6,0.6:E4:90:2.3,0.9:C5:100:2" \
  --param "FX Reverb On=On@0" --param "FX Reverb Level=-3.9 dB@0" --param "Part Reverb Send=-8.9 dB@0" --shot "2.4:$out/editor.png" | tee "$out/editor.report"

sox "${sections[@]}" "$out/demo.wav"
sox "$out/demo.wav" -n spectrogram -x 1200 -y 513 -t "Solvane FM demo" -o "$out/demo.png"
echo
echo "== demo written to $out"
echo "   demo.wav ($(sox --i -d "$out/demo.wav")), demo.png, one WAV file and report per sound,"
echo "   editor.png, the editor while a chord plays"

# The check: the WAV file as a listener would hear it, as long as its sounds together (and at
# least 10 s), peaking below -1 dBFS, and, by the host's report of every sound, without NaN or
# infinite samples; and the editor's screenshot showing the whole editor at scale 1, more than a
# blank frame.
[ "$check" -eq 1 ] || exit 0
status=0
frames=0
for report in "$out"/[0-9]*.report; do
  n="$(sed -n 's/^frames: //p' "$report")"
  frames=$((frames + n))
  grep -qx 'nan: 0' "$report" || { echo "== check: $report: NaN samples"; status=1; }
  grep -qx 'inf: 0' "$report" || { echo "== check: $report: infinite samples"; status=1; }
done
samples="$(sox --i -s "$out/demo.wav")"
peak="$(sox "$out/demo.wav" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }')"
echo "== check: demo.wav $samples frames, peak $peak dBFS"
if [ "$samples" -ne "$frames" ] || [ "$samples" -lt $((10 * rate)) ]; then
  echo "== check: demo.wav holds $samples frames, its sounds $frames (at least $((10 * rate)) expected)"
  status=1
fi
awk -v p="$peak" 'BEGIN { exit !(p != "" && p + 0 < -1) }' ||
  { echo "== check: demo peak $peak dBFS is not below -1 dBFS"; status=1; }
grep -Eq '^shot .*editor\.png \(1169x668, [0-9]{3,} colours\)$' "$out/editor.report" 2>/dev/null ||
  { echo "== check: editor.png is not a screenshot of the whole editor at scale 1"; status=1; }
[ "$status" -ne 0 ] || echo "== check: passed"
exit $status
