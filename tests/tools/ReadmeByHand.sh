#!/usr/bin/env bash
# usage: ReadmeByHand.sh SOURCE_DIR WIN64_TREE WORK_FOLDER
# Runs every command of the README's "Play it by hand" block as written, in order, from a folder
# laid out as a clone is (build/win64 and tools/ linked in), and checks each command's exit
# status, its report and the files it names. Every host command must match one of the checks
# below: a new example in the README comes with its check, so the README cannot drift. Where the
# README claims what is heard, a variant of its command checks the claim by ear (sox): the chord's
# long release rings on after the default one has faded, part 2 of the two-part example sounds
# with part 1 muted, and the edit example's reverb send after 2 s changes what is heard after it.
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
  'render "\$dll" --notes .* --out \$out/notes.wav$'
  'events: 6|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|nan: 0|wrote: build/by-hand/notes.wav'
  'render "\$dll" --midi tools/vsthost/example.mid --out \$out/song.wav$'
  'events: [1-9][0-9]+|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|nan: 0|wrote: build/by-hand/song.wav'
  'render "\$dll" --notes .*--param "Part Algorithm=3-2" .*--out \$out/chord.wav$'
  'events: 8|= 0.447368 → "3-2" \(read as shown\)|param [0-9]+: 1:Op3 Feedback = [0-9.]+ → "60" \(read as shown\)|param 2: FX Reverb Level = 0\.[0-9]+ → "-6\.0dB"|param 9: 1:Part Reverb Send = .* → "-6\.0dB"|param [0-9]+: 1:Op1 Env Release Time = [0-9.]+ → "R[0-9]+~[78]\.[0-9]" \(read as shown\)|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: build/by-hand/chord.wav'
  'render "\$dll" --frames 1 --param "Part Algorithm=3-2" --chunk-out \$out/my-sound.chunk$'
  '→ "3-2"|chunk written: build/by-hand/my-sound.chunk'
  'info "\$dll" --chunk-in \$out/my-sound.chunk --param "Part Algorithm"$'
  'chunk: build/by-hand/my-sound.chunk|value: 0.447368 → "3-2"'
  'render "\$dll" --chunk-in \$out/my-sound.chunk --notes "0:A3:90:1" --out \$out/again.wav$'
  'chunk: build/by-hand/my-sound.chunk|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: build/by-hand/again.wav'
  'render "\$mine" --notes .*--param "2:Part Mute=Off" .*--out \$out/layers.wav$'
  'param [0-9]+: 2:Part Mute = .* → "Off"|param 613: 2:Part Algorithm = .* → "5-1"|param 699: 2:Op1 Freq Coarse = .* → "2x"|param 614: 2:Part Output Level = .* → "-6\.0dB"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: build/by-hand/layers.wav'
  'render "\$dll" --frames 0 .*--patch-out \$out/Glass.svp$'
  '→ "14x"|patch written: build/by-hand/Glass.svp \("Glass", 1 part\)'
  'bank "\$out/my-synth/My Sounds.svpb" \$out/Glass.svp \$out/my-sound.chunk$'
  'bank: "My Sounds", 2 patches|  1: "Glass", 1 part|  2: "Init", 1 part|wrote: build/by-hand/my-synth/My Sounds.svpb'
  'bank "\$out/my-synth/My Sounds.svpb" \$out/my-sound.chunk$'
  'renamed "Init" to "Init 2"|bank: "My Sounds", 3 patches|  3: "Init 2", 1 part|wrote: build/by-hand/my-synth/My Sounds.svpb'
  'info "\$mine" --programs$'
  'programs: 256|program 1: "Glass"|program 2: "Init"|program 3: "Init 2"'
  'render "\$mine" --program 1 --notes "0:A3:90:1" --out \$out/program.wav$'
  'program 1: "Glass"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: build/by-hand/program.wav'
  'render "\$mine" --program "glass" --notes "0:A3:90:1" --out \$out/glass.wav$'
  'program 1: "Glass"|left: peak 0\.[0-9]+ \(-[0-9.]+ dBFS\)|wrote: build/by-hand/glass.wav'
  'validate "\$dll" --editor-cycles 20$'
  '^ok   the editor opens in the host.s window and closes again|^ok   20 editor open and close cycles|^[0-9]+ passed, 0 failed$'
  'edit "\$dll" --seconds 6 .*--out \$out/edit.wav$'
  'param 3: FX Reverb On = 1 → "On" \(read as shown\) at 0 s|param 2: FX Reverb Level = [0-9.]+ → "-3\.0dB" \(read as shown\) at 0 s|param 9: 1:Part Reverb Send = [0-9.]+ → "-3\.0dB" \(read as shown\) at 2 s|editor rectangle before open: 1169x668|editor opened: 1169x668|param 9 = [0-9.]+ at [2-9]|audio: frames 288000, .*peak 0\.[0-9]*[1-9].*nan 0|shot 3 s: build/by-hand/editor.png \(1169x668, [0-9]{3,} colours\)|wrote: build/by-hand/edit.wav'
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

# The examples write into the folder their block names ("out=..."), none into the clone.
out_folder="$(printf '%s\n' "${commands[@]}" | sed -n 's/^out=\([^ &;]*\).*/\1/p' | head -1)"
[[ "$out_folder" == build/* ]] || { echo "FAIL: the block names no output folder inside build/ (out=...)" >&2; exit 1; }
extra="$(cd "$work" && ls -A | grep -vx -e build -e runs -e tools)"
[ -z "$extra" ] || { echo "FAIL: the examples wrote into the clone: $extra" >&2; exit 1; }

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
      path="${BASH_REMATCH[1]//\$out/$out_folder}"
      [ -s "$work/$path" ] || fail "$option $path was not written"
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

# What the README says is heard. Each variant runs after the definitions of the block (the
# commands that are not host commands), in the same folder.
command -v sox >/dev/null || { echo "FAIL: sox is needed to check what the examples sound like" >&2; exit 1; }
variant() { # name command...: runs a command after the block's definitions; its report in runs/NAME.out
  local name="$1" script="$work/runs/$1.sh"
  shift
  : > "$script"
  for c in "${commands[@]}"; do [[ "$c" =~ ^vsthost[[:space:]] ]] || printf '%s\n' "$c" >> "$script"; done
  printf '%s\n' "$*" >> "$script"
  (cd "$work" && bash "$script" > "runs/$name.out" 2> "runs/$name.err") ||
    { echo "FAIL: the variant $name failed: $*" >&2; cat "$work/runs/$name.err" >&2; status=1; }
}
rms_db() { # file [sox effects...]: RMS level in dB of the file's mix of both channels
  local file="$1"
  shift
  sox "$file" -n "$@" remix 1,2 stats 2>&1 | awk '/^RMS lev dB/ { print $4 }'
}
find_command() { # pattern -> the README's command matching it
  for c in "${commands[@]}"; do [[ "$c" =~ $1 ]] && { printf '%s' "$c"; return; }; done
}

# The chord's long release is heard: without the reverb, whose tail would hide it, the chord
# rings on from a second after its notes end at least 10 dB louder than with the default release.
chord="$(find_command '--out \$out/chord\.wav$')"
dry_chord="${chord/--param \"FX Reverb On=On\" /}"
short="${dry_chord/ --param \"Op1 Env Release Time=8\"/}"
if [ "$dry_chord" = "$chord" ] || [ "$short" = "$dry_chord" ]; then
  echo "FAIL: the chord example has no --param \"FX Reverb On=On\" and \"Op1 Env Release Time=8\" to vary" >&2
  status=1
else
  variant chord-long "${dry_chord% --out \$out/chord.wav} --out chord-long.wav"
  variant chord-short "${short% --out \$out/chord.wav} --out chord-short.wav"
  long_db="$(rms_db "$work/chord-long.wav" trim 3)"
  short_db="$(rms_db "$work/chord-short.wav" trim 3)"
  echo "chord without reverb from 3 s: with its release RMS $long_db dB, with the default release RMS $short_db dB"
  awk -v l="$long_db" -v s="$short_db" 'BEGIN { exit !(l != "" && l != "-inf" && (s == "-inf" || l + 0 > s + 10)) }' ||
    { echo "FAIL: the chord example's long release is not heard" >&2; status=1; }
fi

# Part 2 of the two-part example sounds on its own: with part 1 muted the render is not silent.
layers="$(find_command '--out \$out/layers\.wav$')"
variant part2 "${layers% --out \$out/layers.wav} --param \"1:Part Mute=On\" --out part2.wav"
part2_db="$(rms_db "$work/part2.wav")"
echo "part 2 alone: RMS $part2_db dB"
awk -v d="$part2_db" 'BEGIN { exit !(d != "" && d != "-inf" && d + 0 > -60) }' ||
  { echo "FAIL: part 2 of the two-part example is silent with part 1 muted (RMS $part2_db dB)" >&2; status=1; }

# The edit example's send after 2 s is heard: from 2.5 s on, the render with the send differs from
# one without it by no more than 20 dB below the signal without it.
edit="$(find_command '--out \$out/edit\.wav$')"
dry="${edit/--param \"Part Reverb Send=-3 dB@2\" /}"
dry="${dry/--shot 3:\$out\/editor.png /}"
if [ "$dry" = "$edit" ]; then
  echo "FAIL: the edit example has no --param \"Part Reverb Send=-3 dB@2\" to leave out" >&2
  status=1
else
  variant edit-dry "${dry% --out \$out/edit.wav} --out edit-dry.wav"
  sox -m -v 1 "$work/$out_folder/edit.wav" -v -1 "$work/edit-dry.wav" "$work/edit-send.wav"
  dry_db="$(rms_db "$work/edit-dry.wav" trim 2.5)"
  send_db="$(rms_db "$work/edit-send.wav" trim 2.5)"
  before_db="$(rms_db "$work/edit-send.wav" trim 0 1.9)"
  echo "edit example after 2.5 s: without the send RMS $dry_db dB, the send adds RMS $send_db dB (before 2 s: $before_db dB)"
  awk -v d="$dry_db" -v s="$send_db" 'BEGIN { exit !(s != "" && s != "-inf" && s + 0 > d - 20) }' ||
    { echo "FAIL: the edit example's reverb send after 2 s is not heard" >&2; status=1; }
fi

[ $status = 0 ] && echo "${#commands[@]} commands of README.md's \"Play it by hand\" ran as written and sound as it says"
exit $status
