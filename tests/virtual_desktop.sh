# Sourced by the test scripts that run the desktop tool under a virtual X server.

# start_xvfb WORK: a virtual screen on a free display (Xvfb picks the number and writes it once it
# accepts clients); exports DISPLAY, leaves the server's pid in xvfb_pid and its log in
# WORK/xvfb.log. Fails when no display comes within 20 s.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 2048x1152x24 -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local number=
  for _ in $(seq 200); do
    number=$(tr -dc '0-9' <"$1/display")
    [[ -n $number ]] && break
    sleep 0.1
  done
  [[ -n $number ]] || return 1
  export DISPLAY=:$number
}

# use_qt_own_dialog WORK: Qt's own widget dialog, not a desktop's (no desktop session, the generic
# platform theme, no session bus that could offer a portal dialog), with home and settings in
# WORK, so that the dialog's remembered folders neither leak in nor out.
use_qt_own_dialog() {
  mkdir -p "$1/home" "$1/runtime" && chmod 700 "$1/runtime"
  unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
        GNOME_DESKTOP_SESSION_ID DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORMTHEME_FALLBACK
  export QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=generic HOME=$1/home \
         XDG_CONFIG_HOME=$1/home/.config XDG_RUNTIME_DIR=$1/runtime LC_ALL=C.UTF-8
}
