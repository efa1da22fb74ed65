#!/usr/bin/env bash
# usage: tests/wine-lane-runs.sh SOURCE_TREE WORK_FOLDER
# Runs that start Wine lanes side by side on one machine (tests/wine-lane.sh, which ./dev's own
# Wine starts too) never end one another's display or server: two runs of two trees started at
# once take two displays, a second run of one tree waits for the lane until its owner stops it
# (and a stop of a run that does not own the lane leaves it alone), a lane whose run was killed is
# taken over, and wine-run fails at once, saying so, when its lane's display has gone.
#
# Real Xvfb displays (each of its own, made here and ended here); wine, wineserver and wineboot
# are stand-ins that note what they were asked, so no Wine prefix is made.
set -euo pipefail
src="$1"
work="$2"
lane="$src/tests/wine-lane.sh"
rm -rf "$work"
mkdir -p "$work/bin" "$work/ctl"
log="$work/wine.log"

for tool in wine wineboot wineserver; do
  cat >"$work/bin/$tool" <<EOF
#!/bin/sh
echo "$tool \$* \$WINEPREFIX DISPLAY=\${DISPLAY:-}" >>"$log"
[ "$tool" != wineboot ] || touch "\$WINEPREFIX/system.reg" "\$WINEPREFIX/user.reg"
EOF
  chmod +x "$work/bin/$tool"
done
# The stand-in's registry writes reach the prefix's files as Wine saves them. A write of a value
# NAME fails as many times as the file ctl/fail.NAME says, and is lost without a word while
# ctl/lose.NAME exists.
cat >>"$work/bin/wine" <<'EOF'
[ "$1 $2" = "reg add" ] || exit 0
key="$3" name="$5" type="$7" data="$9"
ctl="$(dirname "$0")/../ctl"
if [ -s "$ctl/fail.$name" ] && [ "$(cat "$ctl/fail.$name")" -gt 0 ]; then
  echo $(($(cat "$ctl/fail.$name") - 1)) >"$ctl/fail.$name"
  echo "reg: the registry is not ready"
  exit 1
fi
[ ! -e "$ctl/lose.$name" ] || exit 0
case "$key" in
  HKCU\\*) file=user.reg ;;
  *) file=system.reg ;;
esac
case "$type" in
  REG_DWORD) value="$(printf 'dword:%08x' "$data")" ;;
  *) value="\"$data\"" ;;
esac
printf '\n[%s] 1\n"%s"=%s\n' "$(printf '%s' "${key#*\\}" | sed 's/\\/\\\\/g')" "$name" "$value" >>"$WINEPREFIX/$file"
EOF
export PATH="$work/bin:$PATH"
export SOLVANE_LANE_WAIT=120

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Waits for a condition (a command) for up to a minute, however loaded the machine.
wait_for() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

xvfb_of() { # prefix -> the pid of the Xvfb its lane started
  cut -d' ' -f1 "$1/.xvfb-pid"
}
display_alive() { # prefix: its display's Xvfb runs and holds the display's lock
  local pid="" n=""
  read -r pid n <"$1/.xvfb-pid" || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock")" = "$pid" ] &&
    [ -S "/tmp/.X11-unix/X$n" ]
}
gone() { ! [ -d "/proc/$1" ] || [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# A run: a process of its own that starts the lane, waits until told to stop, and stops it, as
# ctest (fixture setup and clean-up) or ./dev (start_wine, stop_wine) do.
run() { # name prefix
  (
    sh "$lane" start "$2" 96 "$BASHPID" 2>"$work/ctl/$1.err"
    touch "$work/ctl/$1.started"
    while [ ! -e "$work/ctl/$1.stop" ]; do sleep 0.05; done
    sh "$lane" stop "$2" "$BASHPID" 2>>"$work/ctl/$1.err"
    touch "$work/ctl/$1.done"
  ) &
}
stop_run() { # name
  touch "$work/ctl/$1.stop"
  wait_for test -e "$work/ctl/$1.done" || fail "$1 did not stop"
}

# Whatever happens, the displays made here end with the test.
cleanup() {
  local f
  for f in "$work"/*/.xvfb-pid; do
    [ -f "$f" ] || continue
    local pid
    pid="$(cut -d' ' -f1 "$f")"
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != Xvfb ] || kill "$pid" 2>/dev/null || true
  done
  touch "$work"/ctl/{a,b,c,d,e,g,h}.stop
}
trap cleanup EXIT

# Two runs of two trees started at the same moment: two displays, and the first one's stop leaves
# the other's display running.
run a "$work/tree1/prefix"
run b "$work/tree2/prefix"
wait_for test -e "$work/ctl/a.started" -a -e "$work/ctl/b.started" || fail "two runs side by side did not start"
[ "$(cat "$work/tree1/prefix/.display")" != "$(cat "$work/tree2/prefix/.display")" ] ||
  fail "two runs share display $(cat "$work/tree1/prefix/.display")"
display_alive "$work/tree1/prefix" && display_alive "$work/tree2/prefix" || fail "a display of two runs is not whole"
b_xvfb="$(xvfb_of "$work/tree2/prefix")"
stop_run a
display_alive "$work/tree2/prefix" || fail "the first run's stop ended the second run's display"
stop_run b
wait_for gone "$b_xvfb" || fail "a run's stop left its display running"

# Two runs of one tree: the second waits for the lane, and takes it once the first has stopped it.
prefix="$work/tree3/prefix"
run c "$prefix"
wait_for test -e "$work/ctl/c.started" || fail "run c did not start"
c_xvfb="$(xvfb_of "$prefix")"
: >"$log"
run d "$prefix"
wait_for grep -q 'waiting for it to end' "$work/ctl/d.err" || fail "the second run of a tree did not wait: $(cat "$work/ctl/d.err")"
# A stop from a run that does not own the lane (one whose start gave up, say) changes nothing.
sh "$lane" stop "$prefix" $$ 2>/dev/null
[ ! -e "$work/ctl/d.started" ] || fail "the second run took a lane in use"
display_alive "$prefix" && [ "$(xvfb_of "$prefix")" = "$c_xvfb" ] || fail "the lane's display changed under its run"
! grep -q 'wineserver -k' "$log" || fail "the lane's server was ended under its run: $(cat "$log")"
stop_run c
wait_for test -e "$work/ctl/d.started" || fail "the second run did not take the lane once it was free"
display_alive "$prefix" && [ "$(xvfb_of "$prefix")" != "$c_xvfb" ] || fail "the second run has no display of its own"
d_xvfb="$(xvfb_of "$prefix")"

# wine-run (as the win64 tree makes it) sends a program to the lane's display, and fails at once,
# saying so, when that display has gone while the lane's run goes on.
sed -e "s|@SOLVANE_WINEPREFIX@|$prefix|" -e "s|@SOLVANE_WINE_LANE@|$lane|" "$src/cmake/wine-run.in" >"$work/wine-run"
out="$(DISPLAY=:0 sh "$work/wine-run" prog.exe 2>&1)" && [[ $out == "" ]] &&
  grep -q "wine prog.exe $prefix DISPLAY=$(cat "$prefix/.display")" "$log" ||
  fail "wine-run did not use the lane's display: $out"
kill "$d_xvfb"
wait_for gone "$d_xvfb"
status=0
out="$(sh "$work/wine-run" prog2.exe 2>&1)" || status=$?
[ "$status" = 125 ] && [[ $out == *"display $(cat "$prefix/.display") of $prefix has gone"* ]] &&
  ! grep -q 'prog2.exe' "$log" || fail "wine-run on a lost display: status $status, $out"
stop_run d

# A run killed before its stop leaves its lane behind: wine-run keeps its caller's display, and
# the next run takes the lane over and ends the display left running.
bash -c 'sh "$0" start "$1" 96 $$; true' "$lane" "$prefix"
left="$(xvfb_of "$prefix")"
out="$(DISPLAY=:7 sh "$work/wine-run" prog3.exe 2>&1)" && grep -q 'prog3.exe .* DISPLAY=:7$' "$log" ||
  fail "wine-run on a lane of a dead run: $out"
run e "$prefix"
wait_for test -e "$work/ctl/e.started" || fail "a lane left by a dead run was not taken over: $(cat "$work/ctl/e.err")"
wait_for gone "$left" || fail "the display of a dead run was left running"
stop_run e

# Making a lane: a step that fails now and then (a registry write while Wine first starts) is
# tried again, and the lane starts.
prefix="$work/tree4/prefix"
echo 2 >"$work/ctl/fail.LogPixels"
: >"$log"
run g "$prefix"
wait_for test -e "$work/ctl/g.started" || fail "a lane whose registry write failed twice did not start: $(cat "$work/ctl/g.err")"
[ "$(grep -c 'reg add.* /v LogPixels ' "$log")" = 3 ] || fail "a failed registry write was not tried again: $(cat "$log")"
stop_run g

# A lane's settings lost from its registry since (a prefix left half made) are written again.
grep -v LogPixels "$prefix/user.reg" >"$prefix/user.reg.new"
mv "$prefix/user.reg.new" "$prefix/user.reg"
: >"$log"
run h "$prefix"
wait_for test -e "$work/ctl/h.started" || fail "a lane that lost a setting did not start: $(cat "$work/ctl/h.err")"
grep -q 'reg add.* /v LogPixels ' "$log" || fail "a setting lost from the registry was not written again"
stop_run h

# A step that keeps failing, or a write that never reaches the registry, ends the start with a
# failure that names the step and what it printed; the lane never calls itself ready.
lane_fails() { # prefix, what its start must say...
  local prefix="$1" status=0
  shift
  sh "$lane" start "$prefix" 120 $$ 2>"$work/ctl/start.err" || status=$?
  sh "$lane" stop "$prefix" $$ 2>/dev/null
  [ "$status" -ne 0 ] || fail "a lane that could not be made started: $(cat "$work/ctl/start.err")"
  [ ! -e "$prefix/.display" ] || fail "a lane that could not be made wrote its display"
  for said in "$@"; do
    grep -qF "$said" "$work/ctl/start.err" || fail "a failed start did not say \"$said\": $(cat "$work/ctl/start.err")"
  done
}
echo 9 >"$work/ctl/fail.Arial"
lane_fails "$work/tree5/prefix" 'writing HKCU\Software\Wine\Fonts\Replacements\Arial to the registry failed' \
  'the registry is not ready'
rm "$work/ctl/fail.Arial"
touch "$work/ctl/lose.LogPixels"
lane_fails "$work/tree6/prefix" 'did not reach the registry' \
  'Control Panel\Desktop\LogPixels is absent, not dword:00000078'
rm "$work/ctl/lose.LogPixels"

[ "$failures" -eq 0 ] || exit 1
echo "lanes of runs side by side: all checks passed"
