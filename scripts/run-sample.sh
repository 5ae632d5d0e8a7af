#!/usr/bin/env bash
# Until the main window exists, `make run` shows the image library at work on the sample
# picture: what the file holds, and a conversion to PNG and back to JPEG.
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
echo "The converted files are in $out/."
