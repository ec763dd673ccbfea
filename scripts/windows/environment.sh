# Sourced by the Windows scripts: where things live, and Wine set up to run the programs.

windows_scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
project_root="$(cd "$windows_scripts/../.." && pwd)"
windows_build="${MOTION_EXPORT_WINDOWS_BUILD:-$project_root/build-windows}"
cache="${MOTION_EXPORT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/motion-export}"

# One Wine prefix for the builds and tests of this machine, kept beside the dependency prefix.
export WINEPREFIX="${MOTION_EXPORT_WINEPREFIX:-$cache/wine}"
export WINEARCH=win64
export WINEDEBUG=-all
# No prompts to install Mono or Gecko, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A Unix path as the Windows programs see it (Wine's drive Z: is the Unix root).
windows_path() { echo "Z:${1//\//\\}"; }

# Makes the Wine prefix if there is none and starts Wine's background processes, detached from
# this terminal: otherwise the first program to start them, a test perhaps, keeps them attached
# and can hang until its time-out.
start_wine() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "wine: making the Wine prefix $WINEPREFIX" >&2
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
  fi
  # A server that is running already is as good (wineserver -p then says so and fails).
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || { echo "wine: Wine does not start" >&2; return 1; }
}

# Ends Wine's background processes and starts them again: they keep the display they were
# started with, and show every window there.
restart_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  start_wine
}
