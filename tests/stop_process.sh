# Sourced by the test scripts: stop_process PID ends a program the script started, asking first,
# then forcing it after 5 s, and reaps it. Nothing to do for an empty PID or one that has ended.
# It never fails, so that scripts under set -e may call it.
stop_process() {
  local pid=$1
  [[ -n $pid ]] || return 0
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  return 0
}
