#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The real program in a real window: start the built binary from a fresh program folder with a
# picture to open, wait for its window under a virtual display with a window manager, take a
# screenshot and check the picture is on it; open two more pictures of the same size through the
# real open dialog and find the last one on the screen, the earlier ones gone; close the window
# through the window manager, and find "Vnt.INI" written with every key. F1 goes to a stand-in for
# the desktop's opener on PATH that, like xdg-open on most desktops, would drop an address's
# fragment: it must be given a page that reaches the help's section without one.
#   WindowCheck.sh PROGRAM CLI SCREENSHOT
set -euo pipefail
program=$1
cli=$2
screenshot=$3
convert=/usr/bin/convert

work=$(mktemp -d)
source "$(dirname "$0")/VirtualDisplay.sh"

fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/shot.png" ] && cp "$work/shot.png" "$screenshot" || true
  exit 1
}

start_virtual_display

mkdir -p "$work/program" "$work/home"
cp "$program" "$work/program/vantoria"
# Pictures no other part of the screen has: pure magenta, red and blue, all of one size (one
# camera's photos).
"$convert" -size 640x480 xc:'#FF00FF' "$work/home/magenta.png"
"$convert" -size 640x480 xc:'#FF0000' "$work/home/red.png"
"$convert" -size 640x480 xc:'#0000FF' "$work/home/blue.png"

# How many pixels of the screenshot have exactly this colour.
count_colour() {
  "$convert" "$work/shot.png" -fill black +opaque "$1" -fill white -opaque "$1" \
    -colorspace Gray -format '%[fx:round(mean*w*h)]' info:
}

# Waits until the screen shows at least 60000 pixels of the colour; prints the count.
wait_for_colour() {
  local n=0
  for _ in $(seq 60); do
    import -window root "$work/shot.png"
    n=$(count_colour "$1")
    [ "$n" -gt 60000 ] && break
    sleep 0.25
  done
  echo "$n"
}

# The open command's own dialog: Ctrl+O in the main window, the name typed into its name field
# (the dialog starts in the folder of the photo opened last, where the pictures are).
open_through_dialog() {
  # By its exact title: the splash's ("Vantoria – Start") begins alike. Keys go to the window
  # that has the focus, so wait until it has.
  wmctrl -F -a Vantoria
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Vantoria ] && break
    sleep 0.1
  done
  xdotool key --clearmodifiers ctrl+o
  for _ in $(seq 100); do wmctrl -l | grep -q "Bilddatei auswählen" && break; sleep 0.1; done
  wmctrl -l | grep -q "Bilddatei auswählen" || fail "the open dialog did not come up"
  wmctrl -F -a "Bilddatei auswählen..."
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Bilddatei auswählen..." ] && break
    sleep 0.1
  done
  xdotool type --delay 10 "$(basename "$1")"
  sleep 0.5
  xdotool key Return
  for _ in $(seq 100); do wmctrl -l | grep -q "Bilddatei auswählen" || break; sleep 0.1; done
  wmctrl -l | grep -q "Bilddatei auswählen" && fail "the open dialog did not close on Enter"
  return 0
}

mkdir -p "$work/opener"
cat >"$work/opener/xdg-open" <<OPENER
#!/bin/sh
printf '%s\\n' "\$@" >"$work/opened.part" && mv "$work/opened.part" "$work/opened.txt"
OPENER
chmod +x "$work/opener/xdg-open"

PATH="$work/opener:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_CACHE_HOME="$work/home/.cache" XDG_CURRENT_DESKTOP= DESKTOP_SESSION= \
  "$work/program/vantoria" "$work/home/magenta.png" >"$work/program.log" 2>&1 &
app_pid=$!

for _ in $(seq 200); do wmctrl -l 2>/dev/null | grep -q " Vantoria$" && break; sleep 0.1; done
wmctrl -l | grep -q " Vantoria$" || fail "no window named Vantoria appeared"

# The picture, fitted into the view, once the splash has faded from over it.
magenta=$(wait_for_colour '#FF00FF')
cp "$work/shot.png" "$screenshot"
[ "$magenta" -gt 60000 ] || fail "the picture is not on screen ($magenta magenta pixels)"

# Two more of the same size through the real dialog: the view shows each in turn.
open_through_dialog "$work/home/red.png"
red=$(wait_for_colour '#FF0000')
[ "$red" -gt 60000 ] || fail "the first picture opened through the dialog is not on screen ($red red pixels)"
open_through_dialog "$work/home/blue.png"
blue=$(wait_for_colour '#0000FF')
cp "$work/shot.png" "$screenshot"
[ "$blue" -gt 60000 ] || fail "the second picture of the same size is not on screen ($blue blue pixels)"
left=$(( $(count_colour '#FF0000') + $(count_colour '#FF00FF') ))
[ "$left" -lt 1000 ] || fail "an earlier picture is still on screen ($left pixels)"

# F1 in the main window: the opener gets a file of the user's cache without a fragment, and that
# page forwards to the main window's section of the help page.
wmctrl -F -a Vantoria
for _ in $(seq 50); do
  [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = Vantoria ] && break
  sleep 0.1
done
xdotool key --clearmodifiers F1
for _ in $(seq 100); do [ -f "$work/opened.txt" ] && break; sleep 0.1; done
[ -f "$work/opened.txt" ] || fail "F1 ran no opener"
given=$(head -n 1 "$work/opened.txt")
case $given in
  *'#'*) fail "the opener was given a fragment, which it may drop: $given" ;;
  "file://$work/home/.cache/"*) ;;
  *) fail "the opener was not given a page of the user's cache: $given" ;;
esac
forward=${given#file://}
grep -q "url=file://$work/program/help/vantoria-de.html#context-[0-9]" "$forward" ||
  fail "the page given to the opener does not forward to a section: $(cat "$forward")"

wmctrl -F -c Vantoria
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end when its window was closed"; fi
wait "$app_pid" || fail "the program ended with status $?"
app_pid=

ini="$work/program/Vnt.INI"
[ -f "$ini" ] || fail "Vnt.INI was not written"
: >"$work/empty.prw"
# The later keys (relative size, outline, shadow, angle, tiling, the robust code, the GPS switch,
# the rights) are written only once used; a first start leaves them out.
later='^(Water/(RelSize|Outline|OutlineColor|Shadow|Angle|Tile|TileGap)|Logo/RelSize|Robust/.*|EXIF/StripGPS|Rights/.*)$'
keys=$("$cli" profile "$work/empty.prw" | grep -o '"[A-Za-z]*/[A-Za-z]*"' | tr -d '"' | grep -Ev "$later")
keys="$keys Global/LastImageDir Global/LastLogoDir Profiles/LastSaveDir Profiles/LastName"
for key in $keys; do
  section=${key%%/*}
  name=${key#*/}
  # The key inside its own section.
  awk -v s="[$section]" -v k="$name" '
    { sub(/\r$/, "") }
    /^\[/ { inside = (tolower($0) == tolower(s)) }
    inside && tolower(substr($0, 1, length(k) + 1)) == tolower(k "=") { found = 1 }
    END { exit !found }' "$ini" || fail "Vnt.INI lacks $key"
done
tr -d '\r' <"$ini" | grep -qi "^LastImageDir=$work/home/\$" || fail "LastImageDir is not the opened picture's folder"
echo "window shown with the picture ($magenta magenta pixels), two more of its size opened through the dialog ($blue blue pixels of the last), F1 reached the help's section through $given, closed, Vnt.INI complete"
