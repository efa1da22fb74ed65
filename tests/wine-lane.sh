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

# What the step running now prints, kept until the script ends (a failing step's is shown).
steplog="$WINEPREFIX/.lane-step.$$.log"
trap 'rm -f "$steplog"' EXIT

# step TRIES WHAT COMMAND...: one step of making the prefix or the lane, its output kept in a file
# (a pipe would be held open by the server the step starts, and the caller's output must stay
# free). Wine's first start in a prefix now and then fails a step that succeeds when run again (a
# registry write, the server's start): such steps, safe to repeat, are given TRIES tries. A step
# that still fails ends the script, saying which step it was, its status and what it printed.
# (The Wine server a step starts must not hold the lock of "prepare", fd 8.)
step() {
  tries="$1" what="$2"
  shift 2
  try=1
  while :; do
    status=0
    "$@" </dev/null >"$steplog" 2>&1 8>&- || status=$?
    [ "$status" -ne 0 ] || return 0
    [ "$try" -lt "$tries" ] || break
    try=$((try + 1))
    sleep 1
  done
  printf 'wine-lane.sh: %s failed in %s (status %s, %s tries); it printed:\n' "$what" "$WINEPREFIX" "$status" \
    "$tries" >&2
  sed -n '1,40s/^/  /p' "$steplog" >&2
  exit 1
}

# The registry reaches its files when the prefix's server ends.
save_registry() {
  step 1 "saving the registry (wineserver -w)" wineserver -w
}

# Wine's own first start in a prefix: wineboot's status says little (it may fail for want of a
# display and still make the prefix), the registry's files say whether the prefix is whole.
boot_prefix() {
  wineboot -i || echo "wineboot -i: status $?"
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] || {
    echo "no registry files in $WINEPREFIX after wineboot"
    return 1
  }
}

make_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/user.reg" ]; then
    echo "wine-lane.sh: creating the Wine prefix in $WINEPREFIX" >&2
    step 2 "creating the Wine prefix" boot_prefix
  fi
}

# reg_value FILE KEY NAME: NAME's value under KEY in one of the prefix's registry files as Wine
# saves them (a line "[Key\\Sub] time" heads each key, a line '"Name"=value' gives each value;
# names match in any case), nothing when it has none.
reg_value() {
  KEY="$2" NAME="$3" awk '
    BEGIN { n = split(tolower(ENVIRON["KEY"]), part, "\\"); key = "[" part[1]
            for (i = 2; i <= n; i++) key = key "\\\\" part[i]
            key = key "] "; name = "\"" tolower(ENVIRON["NAME"]) "\"=" }
    /^\[/ { inside = index(tolower($0), key) == 1; next }
    inside && index(tolower($0), name) == 1 { value = substr($0, length(name) + 1) }
    END { print value }' "$WINEPREFIX/$1"
}

# The settings a prefix of this script holds, a line each: file, key, name, value as saved. The
# crash settings are every prefix's; a lane's add its DPI and its fonts.
crash_settings() {
  printf '%s\n' 'user.reg|Software\Wine\WineDbg|ShowCrashDialog|dword:00000000' \
    'system.reg|Software\Microsoft\Windows NT\CurrentVersion\AeDebug|Auto|"1"'
}
lane_settings() { # dpi
  crash_settings
  printf '%s|dword:%08x\n' 'user.reg|Control Panel\Desktop|LogPixels' "$1"
  for face in Arial Calibri 'Microsoft Sans Serif'; do
    printf '%s|%s|%s\n' 'user.reg|Software\Wine\Fonts\Replacements' "$face" '"Liberation Sans"'
  done
}

# missing_settings SETTINGS (lines as crash_settings prints them): those the registry's files
# lack, a line each, with what the files hold instead.
missing_settings() {
  while IFS='|' read -r file key name value; do
    held="$(reg_value "$file" "$key" "$name")"
    [ "$held" = "$value" ] || printf '%s\\%s is %s, not %s\n' "$key" "$name" "${held:-absent}" "$value"
  done <<EOF
$1
EOF
}

# write_settings SETTINGS: written to the registry, a step each, saved, and read back from its
# files: a prefix is ready only once its settings have reached its registry.
write_settings() {
  while IFS='|' read -r file key name value; do
    case "$value" in
      dword:*) type=REG_DWORD data=$((0x${value#dword:})) ;;
      *) type=REG_SZ data="${value#\"}" data="${data%\"}" ;;
    esac
    root=HKCU
    [ "$file" = user.reg ] || root=HKLM
    step 3 "writing $root\\$key\\$name to the registry" \
      wine reg add "$root\\$key" /v "$name" /t "$type" /d "$data" /f
  done <<EOF
$1
EOF
  save_registry
  missing="$(missing_settings "$1")"
  if [ -n "$missing" ]; then
    echo "wine-lane.sh: settings written did not reach the registry of $WINEPREFIX:" >&2
    printf '%s\n' "$missing" | sed 's/^/  /' >&2
    exit 1
  fi
}

# Wine starts its debugger on an unhandled exception (AeDebug), and the debugger opens a crash
# window on a display, where the program waits until someone closes it. Without the window the
# debugger writes the backtrace to the program's standard error and the program ends with the
# exception's status. Auto=1: never a box asking whether to debug.
quiet_crashes() {
  [ ! -f "$crash_stamp" ] || return 0
  write_settings "$(crash_settings)"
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

# A prefix whose settings are stamped and found in its registry is ready; any other gets them all
# (again), a step each. The stamps let wine-run tell a prefix made here from one Wine would make.
stamp="$WINEPREFIX/.dpi-$dpi"
settings="$(lane_settings "$dpi")"
if [ ! -f "$stamp" ] || [ ! -f "$crash_stamp" ] || [ ! -f "$WINEPREFIX/user.reg" ] ||
  [ -n "$(missing_settings "$settings")" ]; then
  rm -f "$stamp"
  make_prefix
  write_settings "$settings"
  touch "$crash_stamp" "$stamp"
fi
step 3 "starting the lane's Wine server (wineserver -p)" wineserver -p
step 3 "starting Wine in the lane (wine cmd /c exit)" wine cmd /c exit
# Written last: wine-run sends programs to the lane's display once the lane is whole.
echo "$DISPLAY" >"$WINEPREFIX/.display"
