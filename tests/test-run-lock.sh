#!/bin/sh
# usage: test-run-lock.sh TREE RUN [SECONDS]
# One test run at a time in a build tree. ctest calls this before it runs anything (the tree's
# CTestCustom.cmake, read before ctest opens its log), naming itself as RUN: the call returns
# once the tree's lock is held for RUN, and a holder process keeps it until RUN has ended. A run
# started meanwhile waits here (at most SECONDS, 3300 by default) before its ctest writes a line
# of Testing/Temporary/LastTest.log, so two runs never share a display, a prefix, the tests'
# output folders or the log. A run that was killed frees the lock with its holder's end.
set -eu
if [ $# -lt 2 ]; then
  sed -n '2p' "$0" | sed 's/^# //' >&2
  exit 2
fi
tree="$1"
run="$2"
wait_cap="${3:-${SOLVANE_TEST_RUN_WAIT:-3300}}"
lock="$tree/.test-run-lock"
ownerfile="$tree/.test-run-owner"

# A process's start time in clock ticks since boot: with the pid, it names the process even after
# its pid has been given to another.
started() {
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

# test-run-lock.sh hold TREE RUN SINCE READY: the holder, detached from ctest's output.
if [ "$1" = hold ]; then
  tree="$2" run="$3" since="$4" ready="$5"
  exec 9>>"$tree/.test-run-lock"
  flock 9
  # A run that gave up waiting (or was stopped) has gone by now: the lock is not its.
  [ "$(started "$run")" = "$since" ] || exit 0
  echo "$run $since" >"$tree/.test-run-owner"
  : >"$ready"
  while [ "$(started "$run")" = "$since" ]; do sleep 1; done
  exit 0
fi

since="$(started "$run")"
[ -n "$since" ] || {
  echo "test-run-lock.sh: no run of pid $run" >&2
  exit 2
}
ready="$(mktemp -u "$tree/.test-run-ready.XXXXXX")"
setsid sh "$0" hold "$tree" "$run" "$since" "$ready" </dev/null >/dev/null 2>&1 &
holder=$!
waited=0
while [ ! -e "$ready" ]; do
  if ! kill -0 "$holder" 2>/dev/null; then
    echo "test-run-lock.sh: the lock of $tree could not be held" >&2
    exit 1
  fi
  if [ "$waited" -eq 10 ]; then
    other="$(cut -d' ' -f1 "$ownerfile" 2>/dev/null || true)"
    echo "test-run-lock.sh: another test run (pid ${other:-unknown}) uses $tree; waiting for it to end" >&2
  fi
  if [ "$waited" -ge $((wait_cap * 10)) ]; then
    kill "$holder" 2>/dev/null || true
    echo "test-run-lock.sh: $tree is still in use by another test run after $wait_cap s" >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
done
rm -f "$ready"
