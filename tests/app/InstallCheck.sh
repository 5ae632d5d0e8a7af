#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The installed program: install the build into a fresh prefix, check the files a desktop looks
# for are there, then start prefix/bin/vantoria under a virtual display, once for an English and
# once for a German desktop. The language shows in the title of the open dialog, which Ctrl+O
# brings up: "Select image file..." from the installed english.lng, "Bilddatei auswählen..."
# from the program's own texts.
#   InstallCheck.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=$2

work=$(mktemp -d)
source "$(dirname "$0")/VirtualDisplay.sh"

fail() {
  echo "FAILED: $*" >&2
  [ -f "$work/program.log" ] && cat "$work/program.log" >&2
  exit 1
}

prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install failed"
id=com.example.Vantoria
for file in bin/vantoria bin/vantoria-cli share/vantoria/english.lng \
            share/vantoria/help/vantoria-de.html share/vantoria/help/vantoria-en.html \
            share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg; do
  [ -s "$prefix/$file" ] || fail "$file was not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done
# The update check's client and Exiv2's work are modules the programs open from their prefix's
# library folder.
for name in libvantoria_http.so libvantoria_metadata.so; do
  module=$(find "$prefix" -name $name)
  [[ "$module" == "$prefix"/lib*/vantoria/$name ]] ||
    fail "the module $name is not in the library folder: ${module:-missing}"
done
# The installed command reads a photo's EXIF through its module, found from its own prefix.
info=$(env -u LD_LIBRARY_PATH "$prefix/bin/vantoria-cli" info "$(dirname "$0")/../../resources/sample.jpg") ||
  fail "the installed vantoria-cli cannot read a photo: $info"
grep -q '"copyright": "Vantoria sample picture"' <<<"$info" ||
  fail "the installed vantoria-cli does not read the EXIF copyright: $info"
# The language file must never sit beside the program: it would override the user's language.
[ ! -e "$prefix/bin/english.lng" ] || fail "english.lng installed beside the program"

start_virtual_display

# Starts the installed program with the given locale variables and waits for the open dialog's
# title.
check_language() {
  local language=$1 lang=$2 title=$3
  rm -rf "$work/home"
  mkdir -p "$work/home"
  env -u LC_ALL -u LC_MESSAGES LANGUAGE="$language" LANG="$lang" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" "$prefix/bin/vantoria" >"$work/program.log" 2>&1 &
  app_pid=$!
  local window=
  for _ in $(seq 200); do
    window=$(xdotool search --name '^Vantoria$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named Vantoria appeared ($lang)"
  # The splash may still hold the focus: ask again until the dialog is there.
  local found=
  local deadline=$((SECONDS + 20))
  while [ $SECONDS -lt $deadline ]; do
    # Activation never completes while a modal dialog is up: bounded.
    timeout 2 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key ctrl+o 2>/dev/null || true
    for _ in $(seq 5); do
      wmctrl -l 2>/dev/null | grep -qF "$title" && { found=1; break; }
      sleep 0.1
    done
    [ -n "$found" ] && break
    sleep 0.3
  done
  local titles
  titles=$(wmctrl -l 2>&1 | cut -d' ' -f5- | paste -sd ';')
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  [ -n "$found" ] || fail "LANG=$lang: no dialog titled \"$title\"; windows: $titles"
}

check_language en en_US.UTF-8 "Select image file..."
check_language "" de_DE.UTF-8 "Bilddatei auswählen..."
echo "installed into a fresh prefix; English and German chosen by the desktop's language"
