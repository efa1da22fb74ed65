#!/bin/sh
# The Wine prefix of the GUI tests at another DPI: dpi-prefix.sh start PREFIX DPI makes it once
# (its screen reports DPI dots per inch, and GDI+ gets the font replacements of the tree's own
# prefix) and keeps its server warm, detached from the caller's output; dpi-prefix.sh stop PREFIX
# ends that server. A server started by a test's first Wine program would hold ctest's output
# pipe open long after the test.
set -eu
action="$1"
export WINEPREFIX="$2"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$action" = stop ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi
dpi="$3"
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
