#!/bin/sh
# A Wine lane: a prefix with an X display and a warm server of its own, so that tests which move
# the cursor, take the focus or open windows run beside those of other lanes (each lane has its
# own server's focus and cursor and its own display's pointer), one at a time within the lane.
#
# wine-lane.sh start PREFIX DPI OWNER [DISPLAY] makes the prefix once (its screen reports DPI dots
# per inch, and GDI+ gets the font replacements of Liberation Sans), starts the lane's Xvfb (or
# uses DISPLAY when one is given) and server, all detached from the caller's output, and writes the
# display's name to PREFIX/.display, where wine-run finds it. wine-lane.sh stop PREFIX OWNER ends
# both. wine-lane.sh prepare PREFIX makes a prefix whose programs' crashes fail (below), for
# wine-run on a prefix that no lane has made.
#
# A crash in any prefix made here ends the program with a failing status and no crash window:
# Wine's debugger would open one on a display and wait for a person to close it.
# A server or display started by a test's first Wine program would hold ctest's output pipe open
# long after the test. ctest's lane fixtures and ./dev's own Wine (the tree's main prefix) both
# start here.
#
# A lane belongs to one run at a time: the process named OWNER at start (ctest, or ./dev), recorded
# with its start time in PREFIX/.lane-owner. The caller names it, never this script's parent: a
# call from a subshell would otherwise hand the lane to the subshell. Another run that starts the lane while its owner
# lives waits for it to stop the lane (at most SOLVANE_LANE_WAIT seconds, 3300 by default); the
# stop of a run that does not own the lane leaves it alone, and a lane whose owner has gone
# (a run that was killed) is taken over. Nothing here ends a display or a server that another
# live run is using.
set -eu
action="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
pidfile="$WINEPREFIX/.xvfb-pid"
ownerfile="$WINEPREFIX/.lane-owner"
crash_stamp="$WINEPREFIX/.crashes-fail"

# A process's start time in clock ticks since boot: with the pid, it names the process even after
# its pid has been given to another.
started() {
  sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20
}

# Whether the run recorded in the owner file still runs, and which it is.
owner_pid() {
  [ -f "$ownerfile" ] || return 1
  read -r pid since <"$ownerfile" || return 1
  [ -n "$pid" ] && [ -n "${since:-}" ] && [ "$(started "$pid")" = "$since" ] && echo "$pid"
}

# The Xvfb this lane started, if it still runs as that Xvfb: a pid of a dead lane may since have
# gone to another process, another run's display among them.
stop_display() {
  if [ -f "$pidfile" ]; then
    read -r pid n <"$pidfile" || true
    if [ -n "${pid:-}" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] &&
      { [ -z "${n:-}" ] || [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ]; }; then
      kill "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
  fi
  rm -f "$WINEPREFIX/.display"
}

make_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-lane.sh: creating the Wine prefix in $WINEPREFIX" >&2
    wineboot -i </dev/null >/dev/null 2>&1 8>&- || true
  fi
}

# Wine starts its debugger on an unhandled exception (AeDebug), and the debugger opens a crash
# window on a display, where the program waits until someone closes it. Without the window the
# debugger writes the backtrace to the program's standard error and the program ends with the
# exception's status. Auto=1: never a box asking whether to debug. (The Wine server these start
# must not hold the lock of "prepare", fd 8.)
quiet_crashes() {
  [ ! -f "$crash_stamp" ] || return 0
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 8>&- &&
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Auto /t REG_SZ /d 1 /f \
      </dev/null >/dev/null 2>&1 8>&- || {
    echo "wine-lane.sh: cannot keep crash windows out of $WINEPREFIX" >&2
    return 1
  }
  touch "$crash_stamp"
}

stop_lane() {
  wineserver -k >/dev/null 2>&1 || true
  stop_display
  rm -f "$ownerfile"
}

# wine-lane.sh display PREFIX (for wine-run): the display of the lane's live run, nothing when no
# run holds the lane (what a killed run left is not a lane), and a failure that says so when the
# run goes on but its display has gone, rather than a program that fails for want of a display.
if [ "$action" = display ]; then
  owner=$(owner_pid || true)
  [ -n "$owner" ] && [ -f "$WINEPREFIX/.display" ] || exit 0
  shown=$(cat "$WINEPREFIX/.display")
  n=${shown#*:}
  n=${n%%.*}
  if [ "${shown%%:*}" = "" ] && [ -n "$n" ]; then
    x_owner=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null || true)
    if [ ! -S "/tmp/.X11-unix/X$n" ] || { [ -n "$x_owner" ] && [ ! -d "/proc/$x_owner" ]; }; then
      echo "wine-run: the display $shown of $WINEPREFIX has gone while the run of pid $owner goes on" >&2
      exit 1
    fi
  fi
  echo "$shown"
  exit 0
fi

mkdir -p "$WINEPREFIX"

# wine-lane.sh prepare PREFIX (for wine-run): programs run side by side may each be the first in
# a new prefix; one makes it, the others wait for it.
if [ "$action" = prepare ]; then
  exec 8>>"$WINEPREFIX/.prepare-lock"
  flock 8
  make_prefix
  quiet_crashes
  exit
fi

run="${3:-}"
[ "$action" = stop ] || run="${4:-}"
case "$run" in
  '' | *[!0-9]*)
    echo "wine-lane.sh: $action needs the pid of the run that owns the lane, not \"$run\"" >&2
    exit 2
    ;;
esac

# Held only while the owner file is read and written, never by a program the lane starts.
exec 9>>"$WINEPREFIX/.lane-lock"

if [ "$action" = stop ]; then
  flock 9
  owner=$(owner_pid || true)
  if [ -n "$owner" ] && [ "$owner" != "$run" ]; then
    echo "wine-lane.sh: $WINEPREFIX belongs to the run of pid $owner; left running" >&2
    exit 0
  fi
  stop_lane
  exit 0
fi
dpi="$3"
given_display="${5:-}"

wait_cap="${SOLVANE_LANE_WAIT:-3300}"
waited=0
while :; do
  flock 9
  owner=$(owner_pid || true)
  if [ -z "$owner" ] || [ "$owner" = "$run" ]; then
    echo "$run $(started "$run")" >"$ownerfile"
    flock -u 9
    break
  fi
  flock -u 9
  if [ "$waited" -eq 0 ]; then
    echo "wine-lane.sh: $WINEPREFIX is in use by the run of pid $owner ($(tr '\0' ' ' </proc/"$owner"/cmdline 2>/dev/null | cut -c1-80)); waiting for it to end" >&2
  fi
  if [ "$waited" -ge "$wait_cap" ]; then
    echo "wine-lane.sh: $WINEPREFIX is still in use by the run of pid $owner after $wait_cap s" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
exec 9>&-
# Ours now: what a run that ended without stopping the lane left behind goes.
wineserver -k >/dev/null 2>&1 || true
stop_display

if [ -n "$given_display" ]; then
  export DISPLAY="$given_display"
else
  # Displays are taken side by side by lanes and runs: a display number another took first makes
  # this Xvfb end, and the next number is tried. The socket alone does not tell whose it is (the
  # other's server makes it while ours may not yet have found the lock taken), so the lock must
  # hold our pid.
  n=150
  while :; do
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    setsid Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    owner=$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null || true)
    if kill -0 "$pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ] && [ "$owner" = "$pid" ]; then break; fi
    kill "$pid" 2>/dev/null || true
    n=$((n + 1))
    [ "$n" -lt 400 ] || { echo "wine-lane.sh: no free X display" >&2; exit 1; }
  done
  echo "$pid $n" >"$pidfile"
  export DISPLAY=":$n"
  # A desktop's X display carries a resource database (loaded at login); a bare Xvfb has none,
  # and Xlib then looks for resource files on disk at every query, which Wine makes for each font
  # it selects: some 4,500 system calls for one re-laid operator grid. One resource of no meaning
  # makes the lane's display a desktop's; the display keeps it when its last client leaves
  # (-noreset), as a desktop's does.
  xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "SolvaneLane.display: 1" </dev/null \
    >/dev/null 2>&1 || true
fi

stamp="$WINEPREFIX/.dpi-$dpi"
if [ ! -f "$stamp" ] || [ ! -f "$crash_stamp" ]; then
  make_prefix
  quiet_crashes
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
  for face in Arial Calibri 'Microsoft Sans Serif'; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d 'Liberation Sans' /f \
      </dev/null >/dev/null 2>&1
  done
  # The registry reaches its files when the prefix's server ends.
  wineserver -w
  touch "$stamp"
fi
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
# Written last: wine-run sends programs to the lane's display once the lane is whole.
echo "$DISPLAY" >"$WINEPREFIX/.display"
