#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian package: build it with CPack from the build folder into a fresh folder, then list
# it with dpkg-deb and check the files, the name and the dependencies found for the binaries.
#   PackageCheck.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/vantoria_*.deb)
[ -f "${debs[0]}" ] || fail "no vantoria_*.deb was made"
deb=${debs[0]}

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
id=com.example.Vantoria
for file in usr/bin/vantoria usr/bin/vantoria-cli usr/share/vantoria/english.lng \
            usr/share/vantoria/help/vantoria-de.html usr/share/vantoria/help/vantoria-en.html \
            usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/$id.svg \
            usr/share/icons/hicolor/16x16/apps/$id.png usr/share/icons/hicolor/256x256/apps/$id.png \
            usr/share/doc/vantoria/copyright usr/share/doc/vantoria/changelog.gz \
            usr/share/man/man1/vantoria.1.gz usr/share/man/man1/vantoria-cli.1.gz \
            usr/share/bash-completion/completions/vantoria-cli; do
  grep -qx "./$file" <<<"$listing" || fail "the package lacks /$file"
done
for name in http metadata; do
  grep -qxE "\./usr/lib/[^/]+/vantoria/libvantoria_$name\.so" <<<"$listing" ||
    fail "the package lacks the module libvantoria_$name.so"
done
# Nothing of the build or the tests travels along: beside the programs and their data only the
# modules, in the program's own library folder.
if grep -vE '^\./usr/(bin|share|lib/[^/]+/vantoria)/' <<<"$listing" | grep -vxE '\./usr/(lib/([^/]+/)?)?'; then
  fail "the package holds files outside /usr/bin, the program's library folder and /usr/share"
fi

[ "$(dpkg-deb -f "$deb" Package)" = vantoria ] || fail "the package is not named vantoria"
depends=$(dpkg-deb -f "$deb" Depends)
# libavif, libjxl and libde265 are opened on first use, not linked: they are named all the same.
for dependency in libqt6widgets6 libexiv2-27 libjpeg62-turbo libtiff6 libopenjp2-7 qt6-qpa-plugins \
    libavif15 libjxl0.7 libde265-0; do
  grep -q "\b$dependency\b" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ "$(dpkg-deb -f "$deb" Version)" = "$(sed -n 's/^#define VANTORIA_VERSION "\(.*\)"$/\1/p' \
    "$(dirname "$0")/../../common/Version.h")" ] || fail "the package's version is not the program's"

# Debian's own checks: not one error or warning (information lines are printed, not failed on).
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian finds fault with the package"; }
grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"
echo "$(basename "$deb"): $(wc -l <<<"$listing") entries; Depends: $depends"
echo "lintian: $(grep -c '^I: ' "$work/lintian.log" || true) information lines, no error, no warning"
