#!/usr/bin/env bash
# The headless batch over eight 24-megapixel JPEGs (text, fitted logo, hidden text and EXIF on;
# resized to width 1600; JPEG quality 80) against the floor of that work, libjpeg-turbo's
# djpeg of each file plus cjpeg -quality 80 of a 1600-wide image, and against the same work in
# ImageMagick (one thread) and vips. Prints seconds per image and each as a ratio to the floor.
# Usage: bash bench/batch.sh BUILD_DIR
#   REPS=N  repetitions of each command (default 3; the median counts)
#   KEEP=1  keep the temporary folder
set -euo pipefail

build=${1:-build}
reps=${REPS:-3}
cli="$build/cli/vantoria-cli"
[[ -x $cli ]] || { echo "batch.sh: $cli not found; build first" >&2; exit 1; }
for tool in /usr/bin/convert /usr/bin/cjpeg /usr/bin/djpeg; do
  [[ -x $tool ]] || { echo "batch.sh: $tool is missing" >&2; exit 1; }
done
vips=/usr/bin/vips
[[ -x $vips ]] || vips=""

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoria-batch-bench.XXXXXX")
if [[ ${KEEP:-0} == 1 ]]; then echo "files kept in $work"; else trap 'rm -rf "$work"' EXIT; fi
count=8

echo "making $count 6000x4000 test photos in $work ..."
/usr/bin/convert -size 600x400 plasma:fractal -blur 0x1 -resize 6000x4000! \
  -attenuate 0.3 +noise Gaussian "$work/base.ppm"
for ((i = 0; i < count; ++i)); do
  /usr/bin/convert "$work/base.ppm" -roll +$((i * 500))+$((i * 300)) -quality 92 "$work/photo$i.jpg"
done
rm "$work/base.ppm"
/usr/bin/convert -size 400x200 xc:white -fill navy -draw "circle 200,100 200,20" "$work/logo.png"
/usr/bin/convert "$work/photo0.jpg" -resize 1600x "$work/small.ppm"
cat >"$work/run.prw" <<PROFILE
[Global]
Logo=$work/logo.png
JPEGQuality=80
[Font]
Name=DejaVu Sans
Size=36
[Water]
Apply=1
Text=© Vantoria benchmark
Pos=8
[Logo]
Apply=1
Pos=9
Intensity=60
Transparent=1
[Hidden]
Apply=1
Text=benchmark
[EXIF]
Apply=1
Copyright=Vantoria
PROFILE
photos=("$work"/photo*.jpg)
mkdir -p "$work/out"

seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() {
  local runs=() i
  "$@" >/dev/null 2>&1  # warm-up, fills the page cache
  for ((i = 0; i < reps; ++i)); do runs+=("$(seconds "$@")"); done
  printf '%s\n' "${runs[@]}" | median
}

floor_work() {
  local f
  for f in "${photos[@]}"; do
    /usr/bin/djpeg "$f" >/dev/null
    /usr/bin/cjpeg -quality 80 "$work/small.ppm" >"$work/out/floor.jpg"
  done
}
ours() { "$cli" batch --profile "$work/run.prw" --jobs "$1" --to "$work/out" --resize 1600x0 "${photos[@]}"; }
ours_1() { ours 1; }
ours_2() { ours 2; }
magick() {
  local f
  for f in "${photos[@]}"; do
    MAGICK_THREAD_LIMIT=1 /usr/bin/convert "$f" \( "$work/logo.png" -resize 6000x4000 -transparent white \) \
      -gravity center -compose dissolve -define compose:args=60 -composite \
      -gravity southeast -font DejaVu-Sans -pointsize 36 -fill white -annotate +20+20 "© Vantoria benchmark" \
      -filter Lanczos -resize 1600x -unsharp 0x1+0.5 -quality 80 "$work/out/magick.jpg"
  done
}
vips_work() {
  local f
  for f in "${photos[@]}"; do
    VIPS_CONCURRENCY=1 "$vips" resize "$f" "$work/out/vips.jpg[Q=80]" 0.26667 --kernel lanczos3
  done
}

floor=$(timed floor_work)
report() {
  awk -v n="$1" -v t="$2" -v f="$floor" -v c="$count" 'BEGIN {
    printf "%-28s %6.3f s per image   %5.2f x floor\n", n, t / c, t / f }'
}
report "floor (djpeg + cjpeg)" "$floor"
t1=$(timed ours_1); report "vantoria-cli --jobs 1" "$t1"
t2=$(timed ours_2); report "vantoria-cli --jobs 2" "$t2"
awk -v a="$t1" -v b="$t2" 'BEGIN { printf "two jobs: %.2f x the throughput of one (target >= 1.8)\n", a / b }'
awk -v a="$t1" -v f="$floor" 'BEGIN { r = a / f; printf "one job: %.2f x the floor (target <= 1.3)%s\n", r, r <= 1.3 ? "" : "   ABOVE TARGET" }'
tm=$(timed magick); report "ImageMagick, one thread" "$tm"
# vips does only the resize and the encode here: a lower bound of its share of the work.
if [[ -n $vips ]]; then tv=$(timed vips_work); report "vips resize, one thread" "$tv"; fi
