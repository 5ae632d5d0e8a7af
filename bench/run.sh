#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Times vantoria-cli against reference tools on large files (24-megapixel JPEG, PNG, TIFF and
# BMP) and prints the medians and the ratio ours / reference. Usage: bash bench/run.sh BUILD_DIR
#   REPS=N    repetitions of each command (default 7); the two sides alternate, so a busy
#             machine slows both alike
#   KEEP=1    keep the temporary folder with the generated files
#
# Each comparison is a pair of shell functions, ours_<name> and ref_<name>, that take the
# input file and write into $work; `compare <name> <input> <target>` times them. A new
# format adds its pair and one compare line at the bottom.
set -euo pipefail

build=${1:-build}
reps=${REPS:-7}
cli="$build/cli/vantoria-cli"
[[ -x $cli ]] || { echo "run.sh: $cli not found; build first" >&2; exit 1; }
for tool in /usr/bin/convert /usr/bin/cjpeg /usr/bin/djpeg; do
  [[ -x $tool ]] || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoria-bench.XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "files kept in $work"; else trap 'rm -rf "$work"' EXIT; fi

# Wall-clock seconds of one run of a command, output discarded.
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

failed=0
# compare NAME INPUT TARGET: runs ours_NAME and ref_NAME REPS times each, alternating (after
# one warm-up run of each, which also fills the page cache), and prints the medians.
compare() {
  local name=$1 input=$2 target=$3 ours=() ref=() i
  "ours_$name" "$input" >/dev/null
  "ref_$name" "$input" >/dev/null
  for ((i = 0; i < reps; ++i)); do
    ours+=("$(seconds "ours_$name" "$input")")
    ref+=("$(seconds "ref_$name" "$input")")
  done
  local mo mr
  mo=$(printf '%s\n' "${ours[@]}" | median)
  mr=$(printf '%s\n' "${ref[@]}" | median)
  awk -v n="$name" -v o="$mo" -v r="$mr" -v t="$target" -v k="$reps" 'BEGIN {
    ratio = o / r
    printf "%-6s ours %7.3f s   reference %7.3f s   ratio %.3f (target <= %.2f, median of %d)%s\n",
           n, o, r, ratio, t, k, ratio <= t ? "" : "   ABOVE TARGET"
    exit ratio <= t ? 0 : 1 }' || failed=1
}

# --- inputs -------------------------------------------------------------------------------

# A 24-megapixel photo-like picture: a smooth fractal landscape of colour enlarged to full
# size, with fine sensor-like noise on top. Made once per run, never committed.
photo_jpeg="$work/photo.jpg"
echo "making a 6000x4000 test photo in $work ..."
/usr/bin/convert -seed 7 -size 1500x1000 plasma:fractal -resize 6000x4000 \
  -attenuate 0.4 +noise Gaussian -quality 92 "$photo_jpeg"

# --- JPEG: decode and re-encode at quality 90 -----------------------------------------------
# The reference is libjpeg-turbo's own djpeg then cjpeg, one after the other through a file
# (a pipe would let the two run on two cores at once, which a single convert cannot).

ours_jpeg() { "$cli" convert "$1" "$work/ours.jpg" --quality 90; }
ref_jpeg() { /usr/bin/djpeg "$1" >"$work/ref.ppm" && /usr/bin/cjpeg -quality 90 "$work/ref.ppm" >"$work/ref.jpg"; }

compare jpeg "$photo_jpeg" 1.10

# --- PNG, TIFF and BMP: load and save the same type ----------------------------------------
# The inputs are the photo as our own writer saves it; ImageMagick's convert then does the same
# conversion with its defaults (for TIFF it keeps the input's compression).

for type in png tif bmp; do
  "$cli" convert "$photo_jpeg" "$work/photo.$type"
done

ours_png() { "$cli" convert "$1" "$work/ours.png"; }
ref_png() { /usr/bin/convert "$1" "$work/ref.png"; }
ours_tiff() { "$cli" convert "$1" "$work/ours.tif"; }
ref_tiff() { /usr/bin/convert "$1" "$work/ref.tif"; }
ours_bmp() { "$cli" convert "$1" "$work/ours.bmp"; }
ref_bmp() { /usr/bin/convert "$1" "$work/ref.bmp"; }

compare png "$work/photo.png" 1.00
compare tiff "$work/photo.tif" 1.00
compare bmp "$work/photo.bmp" 1.00

# --- CMYK JPEG with its colour profile: into sRGB and re-encoded at quality 90 ----------------
# The reference is Little CMS's own jpgicc, which does the same through the embedded profile.

cmyk_profile=/usr/share/color/icc/ghostscript/default_cmyk.icc
if [[ -x /usr/bin/jpgicc && -r $cmyk_profile ]]; then
  /usr/bin/convert "$photo_jpeg" -profile /usr/share/color/icc/ghostscript/srgb.icc \
    -profile "$cmyk_profile" -quality 92 "$work/photo-cmyk.jpg"
  ours_cmyk() { "$cli" convert "$1" "$work/ours.jpg" --quality 90; }
  ref_cmyk() { /usr/bin/jpgicc -q 90 "$1" "$work/ref.jpg" 2>/dev/null; }  # it prints a banner
  compare cmyk "$work/photo-cmyk.jpg" 1.10
else
  echo "cmyk   skipped: jpgicc (liblcms2-utils) or Ghostscript's CMYK profile (libgs-common) missing"
fi

exit $failed
