#!/usr/bin/env bash
# usage: tests/wine-run-guards.sh SOURCE_TREE WORK_FOLDER
# wine-run (as the win64 tree makes it) passes a run only when the program ended its own way: a
# crash that Wine reports with status 0, a GoogleTest program ended in the middle of its run, one
# that ends without GoogleTest's report of its end, and one whose filter matches no test all
# fail; a whole run passes with its output, and a failing one keeps its status.
#
# A stand-in for wine, first on the path, plays each program: every guard is held to a run that
# only it fails, whatever the Wine of the day reports.
set -euo pipefail
src="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work/bin" "$work/prefix"
# A prefix that has the lanes' settings already: wine-run goes straight to the program.
touch "$work/prefix/.crashes-fail"
sed -e "s|@SOLVANE_WINEPREFIX@|$work/prefix|" -e "s|@SOLVANE_WINE_LANE@|$src/tests/wine-lane.sh|" \
  "$src/cmake/wine-run.in" >"$work/wine-run"

# The program's part is named by its first argument. GoogleTest's files reach a Windows program
# as paths on Wine's drive Z:.
cat >"$work/bin/wine" <<'STANDIN'
#!/bin/sh
premature="${TEST_PREMATURE_EXIT_FILE#Z:}"
report="${GTEST_OUTPUT#xml:Z:}"
write_report() { # the <testcase> lines
  { echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<testsuites tests="1" name="AllTests">'
    echo "$1"
    echo '</testsuites>'; } >"$report"
}
case "$1" in
  whole | failing)
    : >"$premature"
    echo "[ RUN      ] Suite.Test"
    write_report '    <testcase name="Test" status="run" result="completed" classname="Suite" />'
    rm -f "$premature"
    echo "[  PASSED  ] 1 test."
    [ "$1" = whole ] || exit 1
    ;;
  ended-mid-run)
    : >"$premature"
    echo "[ RUN      ] Suite.Test"
    ;;
  no-report)
    echo "ended before GoogleTest's run"
    ;;
  no-test)
    : >"$premature"
    write_report '    <testcase name="DISABLED_Test" status="notrun" result="suppressed" classname="Suite" />'
    rm -f "$premature"
    echo "[  PASSED  ] 0 tests."
    ;;
  crash)
    echo "wine: Unhandled page fault on write access to 0000000000000000 at address 0000000140001000" \
      "(thread 0024), starting debugger..." >&2
    ;;
esac
exit 0
STANDIN
chmod +x "$work/bin/wine"
export PATH="$work/bin:$PATH"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

failures=0
# program args... | expected status ("nonzero" for any failing one) | what its standard error says
check() {
  local expected="$1" says="$2" status=0 out err
  shift 2
  out="$(sh "$work/wine-run" "$@" 2>"$work/stderr")" || status=$?
  err="$(cat "$work/stderr")"
  if [ "$expected" = nonzero ] && [ "$status" -ne 0 ]; then
    :
  elif [ "$status" != "$expected" ]; then
    echo "FAILED: wine-run $*: status $status, not $expected; it said: $err" >&2
    failures=$((failures + 1))
    return
  fi
  if [[ $err != *"$says"* ]]; then
    echo "FAILED: wine-run $*: no \"$says\" in what it said: $err" >&2
    failures=$((failures + 1))
  fi
  if [ "$expected" != 125 ] && [ "$1" != crash ] && [ "$1" != no-report ] && [[ $out != *"[ "* ]]; then
    echo "FAILED: wine-run $*: the program's output did not pass: $out" >&2
    failures=$((failures + 1))
  fi
}

check 0 "" whole --gtest_color=no
check 1 "" failing --gtest_color=no
check nonzero "premature-exit file" ended-mid-run
check nonzero "premature-exit file" ended-mid-run --gtest_color=no
check nonzero "without GoogleTest's report" no-report --gtest_color=no
check nonzero "ran no test" no-test --gtest_color=no --gtest_filter=Nothing.*
check 5 "crashed" crash
check 125 "wine-run's own" whole --gtest_output=xml:elsewhere.xml
# Without GoogleTest's options a program is any program: it owes no report.
check 0 "" no-report
# wine-run leaves nothing of its runs behind.
[ -z "$(ls -A "$TMPDIR")" ] || { echo "FAILED: wine-run left $(ls -A "$TMPDIR")" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "wine-run fails crashes, unfinished runs and runs of no test"
