#!/usr/bin/env bash
# usage: tests/test-run-lock-runs.sh SOURCE_TREE WORK_FOLDER
# Two ctest runs in one build tree (tests/test-run-lock.sh, taken by the CTestCustom.cmake that the
# project's top CMakeLists.txt writes in every folder of a tree): the second waits before it runs a
# test or touches the first run's LastTest.log, then runs once the first has ended, whether it
# starts in the top folder or in a folder below; a run that was killed leaves the tree free.
#
# The tree is the project's own, configured afresh here, so that its own CTestCustom.cmake files
# are the ones tested; only its lists of tests are replaced, by one that waits for a file.
set -euo pipefail
src="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
export SOLVANE_TEST_RUN_WAIT=120

cmake -S "$src" -B "$work/tree" -G Ninja --log-level=WARNING >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  exit 1
}
# The test notes when it starts and ends, and waits for the file "go" (at most a minute).
cat >"$work/step.sh" <<TEXT
echo start >>"$work/steps.\$RUN"
for i in \$(seq 600); do [ -e "$work/go.\$RUN" ] && break; sleep 0.1; done
echo end >>"$work/steps.\$RUN"
echo "output of \$RUN"
TEXT
sub="$work/tree/tests/win"
for folder in "$work/tree" "$sub"; do
  [ -f "$folder/CTestCustom.cmake" ] || { echo "FAILED: the tree has no CTestCustom.cmake in $folder" >&2; exit 1; }
  echo "add_test(step \"sh\" \"$work/step.sh\")" >"$folder/CTestTestfile.cmake"
done
log="$work/tree/Testing/Temporary/LastTest.log"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
wait_for() { # a condition, for up to a minute
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
run() { # name [folder]: a ctest run in the tree (or a folder of it), in the background
  (cd "${2:-$work/tree}" && RUN="$1" exec ctest -V >"$work/ctest.$1" 2>&1) &
}
pids=()
cleanup() {
  touch "$work"/go.{a,b,c,d,e,f}
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# The first run holds the tree; the second waits and leaves the first one's log alone.
run a
pids+=($!)
a=$!
wait_for test -e "$work/steps.a" || fail "the first run did not start its test"
run b
pids+=($!)
b=$!
wait_for grep -q 'waiting for it to end' "$work/ctest.b" || fail "the second run did not wait: $(cat "$work/ctest.b")"
[ ! -e "$work/steps.b" ] || fail "the second run ran a test beside the first"
# ctest writes its log as LastTest.log.tmp while it runs.
grep -q '^Start testing' "$log.tmp" || fail "the second run cut the first one's LastTest.log short"
touch "$work/go.a"
wait "$a" || fail "the first run failed: $(cat "$work/ctest.a")"
grep -q 'output of a' "$work/ctest.a" || fail "the first run's test did not run"
wait_for test -e "$work/steps.b" || fail "the second run did not start once the first had ended"
touch "$work/go.b"
wait "$b" || fail "the second run failed: $(cat "$work/ctest.b")"
grep -q 'output of b' "$log" && ! grep -q 'output of a' "$log" || fail "LastTest.log mixes the two runs"

# A run started in a folder below waits for the run of the whole tree too.
run e
pids+=($!)
e=$!
wait_for test -e "$work/steps.e" || fail "run e did not start its test"
run f "$sub"
pids+=($!)
f=$!
wait_for grep -q 'waiting for it to end' "$work/ctest.f" || fail "a run in a folder below did not wait: $(cat "$work/ctest.f")"
[ ! -e "$work/steps.f" ] || fail "a run in a folder below ran a test beside the run of the tree"
touch "$work/go.e"
wait "$e" || fail "run e failed: $(cat "$work/ctest.e")"
wait_for test -e "$work/steps.f" || fail "the run in a folder below did not start once the other had ended"
touch "$work/go.f"
wait "$f" || fail "the run in a folder below failed: $(cat "$work/ctest.f")"

# A run killed in the middle of its test frees the tree for the next.
run c
c=$!
pids+=($c)
wait_for test -e "$work/steps.c" || fail "run c did not start its test"
kill -9 "$c"
run d
pids+=($!)
d=$!
wait_for test -e "$work/steps.d" || fail "a run after a killed one did not start: $(cat "$work/ctest.d")"
touch "$work/go.d" "$work/go.c"
wait "$d" || fail "the run after a killed one failed: $(cat "$work/ctest.d")"

[ "$failures" -eq 0 ] || exit 1
echo "test runs in one tree: one at a time, each with its own log"
