#!/bin/sh
# usage: CrashesFail.sh WINE_RUN CRASHING_PROGRAM PREFIX_WITHOUT_DISPLAY
# A Windows program that crashes fails under wine-run, and soon: on the lane's display (where
# Wine's debugger would open a crash window and wait) and with no display at all (where Wine may
# report status 0), in a prefix of the lane's and in one that wine-run makes itself. A program
# that does not crash still passes, its output intact.
set -u
wine_run="$1"
program="$2"
bare_prefix="$3"
failures=0

run() { # where mode: prints the status
  where="$1" mode="$2"
  if [ "$where" = display ]; then
    timeout 120 sh "$wine_run" "$program" "$mode" >out.txt 2>err.txt
  else
    env -u DISPLAY WINEPREFIX="$bare_prefix" timeout 120 sh "$wine_run" "$program" "$mode" >out.txt 2>err.txt
  fi
}

work="$(mktemp -d)"
cd "$work" || exit 1
for where in display none; do
  for mode in main thread window exit; do
    run "$where" "$mode"
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || ! grep -q "^crashing program: $mode" out.txt; then
      echo "FAILED: a crash ($mode, display: $where) gave status $status" >&2
      cat out.txt >&2
      tail -n 3 err.txt >&2
      failures=$((failures + 1))
    fi
  done
  run "$where" none
  status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^crashing program: none" out.txt; then
    echo "FAILED: a run without a crash (display: $where) gave status $status" >&2
    cat out.txt >&2
    tail -n 3 err.txt >&2
    failures=$((failures + 1))
  fi
done
cd / && rm -rf "$work"
[ "$failures" -eq 0 ] || exit 1
echo "crashes under wine-run fail, with a display and without"
