#!/bin/sh
# A Wine lane: a prefix with an X display and a warm server of its own, so that tests which move
# the cursor, take the focus or open windows run beside those of other lanes (each lane has its
# own server's focus and cursor and its own display's pointer), one at a time within the lane.
# wine-lane.sh start PREFIX DPI makes the prefix once (its screen reports DPI dots per inch, and
# GDI+ gets the font replacements of the tree's own prefix), starts the lane's Xvfb and server,
# all detached from the caller's output, and writes the display's name to PREFIX/.display, where
# wine-run finds it. wine-lane.sh stop PREFIX ends both. A server or display started by a test's
# first Wine program would hold ctest's output pipe open long after the test.
set -eu
action="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
pidfile="$WINEPREFIX/.xvfb-pid"

stop_display() {
  if [ -f "$pidfile" ]; then
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
  fi
  rm -f "$WINEPREFIX/.display"
}

if [ "$action" = stop ]; then
  wineserver -k >/dev/null 2>&1 || true
  stop_display
  exit 0
fi
dpi="$3"
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
stop_display

# Lanes start side by side: a display number another lane took first makes this Xvfb end, and
# the next number is tried. The socket alone does not tell whose it is (the other lane's server
# makes it while ours may not yet have found the lock taken), so the lock must hold our pid.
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
echo "$pid" >"$pidfile"
export DISPLAY=":$n"
# A desktop's X display carries a resource database (loaded at login); a bare Xvfb has none, and
# Xlib then looks for resource files on disk at every query, which Wine makes for each font it
# selects: some 4,500 system calls for one re-laid operator grid. One resource of no meaning
# makes the lane's display a desktop's; the display keeps it when its last client leaves
# (-noreset), as a desktop's does.
xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "SolvaneLane.display: 1" </dev/null \
  >/dev/null 2>&1 || true

stamp="$WINEPREFIX/.dpi-$dpi"
if [ ! -f "$stamp" ]; then
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1 || true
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
echo ":$n" >"$WINEPREFIX/.display"
