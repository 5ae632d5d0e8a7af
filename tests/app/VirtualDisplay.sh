# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the window checks: a display of our own with a window manager, and the clean-up of
# everything the check started. The caller sets `work` (a temporary folder) before sourcing and
# `app_pid` when it starts the program.

xvfb_pid=
wm_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb numbers the display itself, so checks running side by side never collide.
start_virtual_display() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
  start_window_manager
}

# The checks close and find windows through the window manager, so it must be up before the
# program starts: wait until it answers, and start it again should it have gone away.
start_window_manager() {
  local attempt
  for attempt in 1 2 3; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 </dev/null &
    wm_pid=$!
    for _ in $(seq 100); do
      wmctrl -m >/dev/null 2>&1 && return 0
      kill -0 "$wm_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$wm_pid" 2>/dev/null || true
    wait "$wm_pid" 2>/dev/null || true
  done
  cat "$work/openbox.log" >&2 2>/dev/null || true
  fail "the window manager did not start on $DISPLAY"
}
