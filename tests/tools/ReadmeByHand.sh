#!/usr/bin/env bash
# usage: ReadmeByHand.sh SOURCE_DIR WIN64_TREE WORK_FOLDER
# Runs every command of the README's "Play it by hand" block as written, in order, from a folder
# laid out as a clone is (build/win64 and tools/ linked in), and checks each command's exit
# status, its report and the files it names. Every host command must match one of the checks
# below: a new example in the README comes with its check, so the README cannot drift.
set -uo pipefail
if [ $# -ne 3 ]; then
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
fi
src="$1" tree="$2" work="$3"

# Command pattern, then the lines its report must hold (extended regular expressions, each
# matched against one line).
checks=(
  'info "\$dll" --params --programs$'
  'name: Solvane FM|parameters: 2412|param 11: name "Part Algorithm", part 1, display "2-1"|param 613: name "Part Algorithm", part 2, display ""|program 0: "Init"'
  'info "\$dll" --param "Part Algorithm" --param "Op2 Freq Coarse"$'
  'param 11: 1:Part Algorithm|choices: 39, one step|0.447368 → "3-2"|param 173: 1:Op2 Freq Coarse|steps: 33, from "0x" at 0 to "32x" at 1|0\.45[0-9]* → "14x"'
  'render "\$dll" --notes .* --out notes.wav$'
  'events: 6|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|nan: 0|wrote: notes.wav'
  'render "\$dll" --midi tools/vsthost/example.mid --out song.wav$'
  'events: [1-9][0-9]+|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|nan: 0|wrote: song.wav'
  'render "\$dll" --notes .*--param "Part Algorithm=3-2" .*--out chord.wav$'
  'events: 8|= 0.447368 → "3-2"|param 2: FX Reverb Level = 0\.[0-9]+ → "-6\.0dB"|param 9: 1:Part Reverb Send = .* → "-6\.0dB"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: chord.wav'
  'render "\$dll" --frames 1 --param "Part Algorithm=3-2" --chunk-out my-sound.chunk$'
  '→ "3-2"|chunk written: my-sound.chunk'
  'info "\$dll" --chunk-in my-sound.chunk --param "Part Algorithm"$'
  'chunk: my-sound.chunk|value: 0.447368 → "3-2"'
  'render "\$dll" --chunk-in my-sound.chunk --notes "0:A3:90:1" --out again.wav$'
  'chunk: my-sound.chunk|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: again.wav'
  'render "\$mine" --notes .*--param "2:Part Algorithm=5-1" .*--out layers.wav$'
  'param 613: 2:Part Algorithm = .* → "5-1"|param 699: 2:Op1 Freq Coarse = .* → "2x"|param 614: 2:Part Output Level = .* → "-6\.0dB"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: layers.wav'
  'render "\$dll" --frames 0 .*--patch-out Glass.svp --patch-name "Glass"$'
  '→ "14x"|patch written: Glass.svp \("Glass", 1 part\)'
  'bank "my-synth/My Sounds.svpb" Glass.svp my-sound.chunk$'
  'bank: "My Sounds", 2 patches|  1: "Glass", 1 part|  2: "Init", 1 part|wrote: my-synth/My Sounds.svpb'
  'bank "my-synth/My Sounds.svpb" my-sound.chunk$'
  'renamed "Init" to "Init 2"|bank: "My Sounds", 3 patches|  3: "Init 2", 1 part|wrote: my-synth/My Sounds.svpb'
  'info "\$mine" --programs$'
  'programs: 256|program 1: "Glass"|program 2: "Init"|program 3: "Init 2"'
  'render "\$mine" --program 1 --notes "0:A3:90:1" --out program.wav$'
  'program 1: "Glass"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: program.wav'
  'validate "\$dll" --editor-cycles 20$'
  '^ok   the editor opens in the host.s window and closes again|^ok   20 editor open and close cycles|^[0-9]+ passed, 0 failed$'
  'edit "\$dll" --seconds 6 .*--out edit.wav$'
  'editor rectangle before open: 1169x668|editor opened: 1169x668|param 9 = 0.6 at [2-9]|audio: frames 288000, .*peak 0\.[0-9]*[1-9].*nan 0|shot 3 s: editor.png \(1169x668, [0-9]{3,} colours\)|wrote: edit.wav'
)

# Commands whose exit status is not 0, with the status they must end with.
declare -A statuses=()

rm -rf "$work"
mkdir -p "$work/build" "$work/runs"
ln -s "$tree" "$work/build/win64"
ln -s "$src/tools" "$work/tools"

# The block's commands, continued lines joined, comments and blank lines dropped.
commands=()
current=""
while IFS= read -r line; do
  if [[ "$line" == *\\ ]]; then
    current+="${line%\\}"
    continue
  fi
  current+="$line"
  [[ "$current" =~ ^[[:space:]]*(#|$) ]] || commands+=("$current")
  current=""
done < <(awk '/^## Play it by hand/ { inside = 1 } inside && /^```sh/ { block = 1; next }
              block && /^```/ { exit } block { print }' "$src/README.md")
if [ ${#commands[@]} -lt 5 ]; then
  echo "README.md: no \"Play it by hand\" block with commands found" >&2
  exit 1
fi

# One shell runs them all in order, as a user's would, each report kept apart.
driver="$work/runs/driver.sh"
: > "$driver"
for i in "${!commands[@]}"; do
  printf '{ %s\n} > runs/%d.out 2> runs/%d.err; echo $? > runs/%d.status\n' "${commands[$i]}" "$i" "$i" "$i" >> "$driver"
done
(cd "$work" && bash "$driver")

status=0
fail() {
  echo "FAIL: $1" >&2
  echo "  command: ${commands[$i]}" >&2
  sed 's/^/  out: /' "$work/runs/$i.out" | head -40 >&2
  sed 's/^/  err: /' "$work/runs/$i.err" >&2
  status=1
}
for i in "${!commands[@]}"; do
  command="${commands[$i]}"
  rc="$(cat "$work/runs/$i.status")"
  expected=0
  for pattern in "${!statuses[@]}"; do
    [[ "${command#vsthost }" =~ ^$pattern ]] && expected="${statuses[$pattern]}"
  done
  [ "$rc" = "$expected" ] || { fail "exit status $rc"; continue; }
  [[ "$command" =~ ^vsthost[[:space:]] ]] || continue
  # Every file the command names for writing is there and not empty.
  for option in --out --chunk-out --patch-out; do
    if [[ "$command" =~ $option[[:space:]]+\"?([^\"[:space:]]+)\"? ]]; then
      [ -s "$work/${BASH_REMATCH[1]}" ] || fail "$option ${BASH_REMATCH[1]} was not written"
    fi
  done
  matched=0
  for ((c = 0; c < ${#checks[@]}; c += 2)); do
    [[ "${command#vsthost }" =~ ^${checks[$c]} ]] || continue
    matched=1
    IFS='|' read -r -a lines <<<"${checks[$((c + 1))]}"
    for want in "${lines[@]}"; do
      grep -Eq -- "$want" "$work/runs/$i.out" || fail "the report holds no line matching: $want"
    done
  done
  [ $matched = 1 ] || fail "no check for this command in $0"
done
[ $status = 0 ] && echo "${#commands[@]} commands of README.md's \"Play it by hand\" ran as written"
exit $status
