#!/bin/sh
# Runs a Windows program under wine for CTest: headless, quiet, no Mono or Gecko prompts, and a
# throwaway prefix inside the build tree (VOXCLEAN_WINEPREFIX, set by the test properties; without
# it, wine's own WINEPREFIX or ~/.wine). Wine passes the program's exit code through.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --setup      create the prefix and start a persistent wine server
#   wine-run.sh --cleanup    stop the server and remove the prefix
set -eu

if [ -n "${VOXCLEAN_WINEPREFIX:-}" ]; then
  WINEPREFIX=$VOXCLEAN_WINEPREFIX
  export WINEPREFIX
fi
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=
export WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY WAYLAND_DISPLAY

case "${1:-}" in
--setup | --cleanup)
  # Only a prefix this build owns is created or removed.
  : "${VOXCLEAN_WINEPREFIX:?VOXCLEAN_WINEPREFIX must name the build tree's wine prefix}"
  ;;
esac

case "${1:-}" in
--setup)
  # A prefix left by an interrupted run is replaced by a fresh one.
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  mkdir -p "$WINEPREFIX"
  # A persistent server: otherwise each test waits for the server to exit while holding CTest's
  # output open. Its output is detached so it cannot hold the run either.
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot -i </dev/null >/dev/null 2>&1
  ;;
--cleanup)
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  ;;
*)
  exec wine "$@"
  ;;
esac
