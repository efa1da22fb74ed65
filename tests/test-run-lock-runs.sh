#!/usr/bin/env bash
# usage: tests/test-run-lock-runs.sh SOURCE_TREE WORK_FOLDER
# Two ctest runs in one build tree (tests/test-run-lock.sh, taken by the tree's CTestCustom.cmake
# as the project's trees do): the second waits before it runs a test or touches the first run's
# LastTest.log, then runs once the first has ended; a run that was killed leaves the tree free.
set -euo pipefail
src="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/project"
export SOLVANE_TEST_RUN_WAIT=120

cat >"$work/project/CMakeLists.txt" <<TEXT
cmake_minimum_required(VERSION 3.20)
project(RunLock NONE)
enable_testing()
# The test notes when it starts and ends, and waits for the file "go" (at most a minute).
add_test(NAME step COMMAND sh -c "echo start >>\\"$work/steps.\\\$RUN\\"; \
for i in \\\$(seq 600); do [ -e \\"$work/go.\\\$RUN\\" ] && break; sleep 0.1; done; \
echo end >>\\"$work/steps.\\\$RUN\\"; echo output of \\\$RUN")
file(CONFIGURE OUTPUT \${CMAKE_BINARY_DIR}/CTestCustom.cmake @ONLY CONTENT [[
execute_process(COMMAND sh -c "exec sh \\"\$0\\" \\"\$1\\" \\"\$PPID\\"" "$src/tests/test-run-lock.sh"
                        "@CMAKE_BINARY_DIR@" RESULT_VARIABLE lock_status)
if(NOT lock_status EQUAL 0)
  message(FATAL_ERROR "no test run in this tree: another one holds it")
endif()
]])
TEXT
cmake -S "$work/project" -B "$work/tree" >/dev/null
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
run() { # name: a ctest run in the tree, in the background
  (cd "$work/tree" && RUN="$1" exec ctest -V >"$work/ctest.$1" 2>&1) &
}
pids=()
cleanup() {
  touch "$work"/go.{a,b,c,d}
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
