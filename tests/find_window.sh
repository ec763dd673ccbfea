# Sourced by the test scripts: find_window PATTERN SECONDS prints the id of the first visible
# window whose name matches PATTERN, waiting up to SECONDS for one; fails if none shows. It looks
# again and again rather than with xdotool's --sync, which gives up with an X error (BadWindow)
# when a window it is looking at goes away meanwhile, as the file dialog does once a choice is made.
find_window() {
  local deadline=$((SECONDS + $2)) id
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
