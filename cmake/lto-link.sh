#!/bin/sh
# usage: lto-link.sh JOBS COMMAND...
# Runs a link whose link-time code generation must stay within JOBS processes. GCC's lto-wrapper
# takes the objects' "-flto=auto" over the link's "-flto=N" and then starts one code generation
# per processor, unless it finds a GNU make job server: the link runs under one of JOBS slots
# ("auto": one per processor), which the wrapper's own make shares.
set -eu
jobs="$1"
shift
[ "$jobs" != auto ] || jobs="$(nproc)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
{
  printf 'exec'
  for arg in "$@"; do
    printf " '%s'" "$(printf '%s' "$arg" | sed "s/'/'\\\\''/g")"
  done
  printf '\n'
} >"$dir/link.sh"
# "+": the recipe is given the job server even though it is not make itself.
printf 'all:\n\t+@sh "%s/link.sh"\n' "$dir" >"$dir/Makefile"
make -s --no-print-directory -j"$jobs" -f "$dir/Makefile"
