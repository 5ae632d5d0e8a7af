#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Without a display, `make run` shows the image library at work on the sample
# picture: what the file holds, a conversion to PNG and back to JPEG, and the marks of a sample
# profile stamped on it.
set -euo pipefail
build=${1:-build}
cli="$build/cli/vantoria-cli"
out="$build/sample-out"
mkdir -p "$out"

echo "== vantoria-cli info resources/sample.jpg"
"$cli" info resources/sample.jpg
echo "== vantoria-cli convert resources/sample.jpg $out/sample.png"
"$cli" convert resources/sample.jpg "$out/sample.png"
"$cli" info "$out/sample.png"
echo "== vantoria-cli convert $out/sample.png $out/sample-q60.jpg --quality 60"
"$cli" convert "$out/sample.png" "$out/sample-q60.jpg" --quality 60
"$cli" info "$out/sample-q60.jpg"
echo "== vantoria-cli profile resources/sample.prw"
"$cli" profile resources/sample.prw
echo "== vantoria-cli mark --profile resources/sample.prw resources/sample.jpg $out/sample-marked.tif"
"$cli" mark --profile resources/sample.prw resources/sample.jpg "$out/sample-marked.tif"
"$cli" info "$out/sample-marked.tif"
echo "== vantoria-cli hidden $out/sample-marked.tif"
"$cli" hidden "$out/sample-marked.tif"
echo "(a TIFF keeps both: JPEG compression would wipe the hidden text out of the low bits)"
echo "The converted and marked files are in $out/."
