#!/usr/bin/env bash
# The real program in a real window: start the built binary from a fresh program folder with a
# picture to open, wait for its window under a virtual display with a window manager, take a
# screenshot and check the picture is on it, close the window through the window manager, and
# find "Vnt.INI" written with every key.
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
# A picture no other part of the screen has: pure magenta.
"$convert" -size 640x480 xc:'#FF00FF' "$work/home/magenta.png"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$work/program/vantoria" \
  "$work/home/magenta.png" >"$work/program.log" 2>&1 &
app_pid=$!

for _ in $(seq 200); do wmctrl -l 2>/dev/null | grep -q " Vantoria$" && break; sleep 0.1; done
wmctrl -l | grep -q " Vantoria$" || fail "no window named Vantoria appeared"

# The picture, fitted into the view, once the splash has faded from over it.
magenta=0
for _ in $(seq 60); do
  import -window root "$work/shot.png"
  magenta=$("$convert" "$work/shot.png" -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
            -colorspace Gray -format '%[fx:round(mean*w*h)]' info:)
  [ "$magenta" -gt 60000 ] && break
  sleep 0.25
done
cp "$work/shot.png" "$screenshot"
[ "$magenta" -gt 60000 ] || fail "the picture is not on screen ($magenta magenta pixels)"

wmctrl -F -c Vantoria
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end when its window was closed"; fi
wait "$app_pid" || fail "the program ended with status $?"
app_pid=

ini="$work/program/Vnt.INI"
[ -f "$ini" ] || fail "Vnt.INI was not written"
: >"$work/empty.prw"
keys=$("$cli" profile "$work/empty.prw" | grep -o '"[A-Za-z]*/[A-Za-z]*"' | tr -d '"')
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
echo "window shown with the picture ($magenta magenta pixels), closed, Vnt.INI complete"
