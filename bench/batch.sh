#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The headless batch (text, fitted logo, hidden text and EXIF on; resized to width 1600; JPEG
# quality 80) against the floor of that work, libjpeg-turbo's djpeg of each file plus
# cjpeg -quality 80 of a 1600-wide image, on two sets of photos:
#  - synthetic: eight 24-megapixel JPEGs of one size, quality 92, no metadata;
#  - camera: eight JPEGs shaped like a memory card from a few cameras: 24, 13, 12 and 24
#    megapixels in turn, quality 96 with 4:2:2 or 4:2:0 chroma, a maker's note and the other
#    EXIF fields a camera writes, an EXIF thumbnail, and every fourth one upright (orientation 6).
#    Real camera photos are not kept in the repository; these carry what costs time in them.
# On each set it also measures the floor's own scaling: two floor processes side by side, each
# on half the set, against one. Prints seconds per image, ratios to the floor, and the targets:
# one job at most 1.2 x the floor; two jobs' gain at least 0.95 of the floor's own gain.
# The same work in ImageMagick (one thread) and vips is timed on the synthetic set.
# Usage: bash bench/batch.sh BUILD_DIR
#   REPS=N  rounds of the four commands of a set, taken in turn (default 5; the medians count)
#   KEEP=1  keep the temporary folder
#   SETS="synthetic camera"  the sets to run
set -euo pipefail

build=${1:-build}
reps=${REPS:-5}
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
sets=${SETS:-synthetic camera}

# A textured base, rolled for each photo so no two files are alike.
make_base() { # WIDTH HEIGHT FILE
  /usr/bin/convert -size $(($1 / 10))x$(($2 / 10)) plasma:fractal -blur 0x1 -resize "$1x$2!" \
    -attenuate 0.3 +noise Gaussian "$3"
}

mkdir -p "$work/synthetic" "$work/camera"
if [[ " $sets " == *" synthetic "* ]]; then
  echo "making $count synthetic 6000x4000 photos in $work ..."
  make_base 6000 4000 "$work/base.ppm"
  for ((i = 0; i < count; ++i)); do
    /usr/bin/convert "$work/base.ppm" -roll +$((i * 500))+$((i * 300)) -quality 92 \
      "$work/synthetic/photo$i.jpg"
  done
  rm "$work/base.ppm"
fi

if [[ " $sets " == *" camera "* ]]; then
  for tool in /usr/bin/exiv2; do
    [[ -x $tool ]] || { echo "batch.sh: $tool is missing" >&2; exit 1; }
  done
  echo "making $count camera-like photos (24, 13, 12, 24 megapixels) in $work ..."
  sizes=(6000x4000 4416x2944 4000x3000 6000x4000)
  makes=("Canon" "NIKON CORPORATION" "SONY" "Canon")
  models=("Canon EOS 6D Mark II" "NIKON D7100" "ILCE-6000" "Canon EOS 250D")
  chroma=(2x1 2x2 2x2 2x1)
  for size in "${sizes[@]}"; do
    [[ -f $work/base-$size.ppm ]] || make_base "${size%x*}" "${size#*x}" "$work/base-$size.ppm"
  done
  /usr/bin/convert -size 160x120 gradient:navy-orange -quality 85 "$work/thumb.jpg"
  # Makers' notes run to tens of kilobytes: a colour-data block of 6000 values stands in.
  block=$(seq 1 6000 | tr '\n' ' ')
  for ((i = 0; i < count; ++i)); do
    k=$((i % 4))
    f="$work/camera/IMG_$((4711 + i)).JPG"
    /usr/bin/convert "$work/base-${sizes[k]}.ppm" -roll +$((i * 700))+$((i * 400)) \
      -sampling-factor "${chroma[k]}" -quality 96 "$f"
    orientation=1
    ((i % 4 == 3)) && orientation=6
    mods=(-M"set Exif.Image.Make ${makes[k]}" -M"set Exif.Image.Model ${models[k]}"
      -M"set Exif.Image.Orientation $orientation" -M"set Exif.Image.Software Firmware 1.1.0"
      -M"set Exif.Photo.DateTimeOriginal 2026:06:0$((1 + k)) 10:1$k:00"
      -M"set Exif.Photo.ExposureTime 1/250" -M"set Exif.Photo.FNumber 56/10"
      -M"set Exif.Photo.ISOSpeedRatings 400" -M"set Exif.Photo.FocalLength 50/1"
      -M"set Exif.Photo.LensModel EF50mm f/1.8 STM" -M"set Exif.Photo.BodySerialNumber 0123456789")
    case ${makes[k]} in
      Canon)
        mods+=(-M"set Exif.Canon.OwnerName Vantoria Benchmark" -M"set Exif.Canon.FirmwareVersion Firmware Version 1.1.0"
          -M"set Exif.Canon.ImageType Canon EOS JPEG" -M"set Exif.Canon.ModelID 2147484453"
          -M"set Exif.Canon.0x4001 Short $block") ;;
      NIKON*)
        mods+=(-M"set Exif.Nikon3.Quality FINE" -M"set Exif.Nikon3.WhiteBalance AUTO"
          -M"set Exif.Nikon3.Focus AF-S" -M"set Exif.Nikon3.ISOSpeed 0 400"
          -M"set Exif.Nikon3.0x0097 Short $block") ;;
      SONY)
        mods+=(-M"set Exif.Sony1.Quality 2" -M"set Exif.Sony1.WhiteBalance 0"
          -M"set Exif.Sony1.0x9400 Short $block") ;;
    esac
    /usr/bin/exiv2 -q "${mods[@]}" mo "$f"
    cp "$work/thumb.jpg" "${f%.*}-thumb.jpg"
    /usr/bin/exiv2 -q -it insert "$f"
    rm "${f%.*}-thumb.jpg"
  done
  rm -f "$work"/base-*.ppm
fi

/usr/bin/convert -size 400x200 xc:white -fill navy -draw "circle 200,100 200,20" "$work/logo.png"
make_base 1600 1067 "$work/small.ppm"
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

photos=()
floor_files() { # OUT FILE...
  local out=$1 f
  shift
  for f in "$@"; do
    /usr/bin/djpeg "$f" >/dev/null
    /usr/bin/cjpeg -quality 80 "$work/small.ppm" >"$out"
  done
}
floor_1() { floor_files "$work/out/floor.jpg" "${photos[@]}"; }
# Two floor processes side by side, each on every other photo, as --jobs 2 shares them.
floor_2() {
  local even=() odd=() i
  for ((i = 0; i < ${#photos[@]}; ++i)); do
    if ((i % 2)); then odd+=("${photos[i]}"); else even+=("${photos[i]}"); fi
  done
  floor_files "$work/out/floor-a.jpg" "${even[@]}" &
  floor_files "$work/out/floor-b.jpg" "${odd[@]}" &
  wait
}
ours() {
  rm -rf "$work/out/ours"
  "$cli" batch --profile "$work/run.prw" --jobs "$1" --to "$work/out/ours" --resize 1600x0 "${photos[@]}"
}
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

report() {
  awk -v n="$1" -v t="$2" -v f="$floor" -v c="${#photos[@]}" 'BEGIN {
    printf "  %-30s %6.3f s per image   %5.2f x floor\n", n, t / c, t / f }'
}

# The four commands of a set in turn, reps rounds after a warm-up round: a slow spell of the
# shared machine then falls on all four alike instead of on one. Sets floor, floor2, t1, t2 to
# the medians.
measure_round() {
  local -n a=$1 b=$2 c=$3 d=$4
  a+=("$(seconds floor_1)"); b+=("$(seconds floor_2)")
  c+=("$(seconds ours_1)"); d+=("$(seconds ours_2)")
}
measure_set() {
  local f1=() f2=() o1=() o2=() warm=() i
  measure_round warm warm warm warm
  for ((i = 0; i < reps; ++i)); do measure_round f1 f2 o1 o2; done
  floor=$(printf '%s\n' "${f1[@]}" | median)
  floor2=$(printf '%s\n' "${f2[@]}" | median)
  t1=$(printf '%s\n' "${o1[@]}" | median)
  t2=$(printf '%s\n' "${o2[@]}" | median)
}

for set in $sets; do
  photos=("$work/$set"/*)
  echo "$set photos ($(du -sh "$work/$set" | cut -f1) in ${#photos[@]} files):"
  measure_set
  report "floor (djpeg + cjpeg)" "$floor"
  report "floor, two processes" "$floor2"
  report "vantoria-cli --jobs 1" "$t1"
  report "vantoria-cli --jobs 2" "$t2"
  awk -v a="$t1" -v f="$floor" 'BEGIN { r = a / f
    printf "  one job: %.2f x the floor (target <= 1.2)%s\n", r, r <= 1.2 ? "" : "   ABOVE TARGET" }'
  awk -v a="$t1" -v b="$t2" -v f="$floor" -v g="$floor2" 'BEGIN { ours = a / b; theirs = f / g
    printf "  two jobs: %.2f x the throughput of one; the floor gains %.2f x; ratio %.2f (target >= 0.95)%s\n",
      ours, theirs, ours / theirs, (ours / theirs >= 0.95) ? "" : "   BELOW TARGET" }'
  if [[ $set == synthetic ]]; then
    tm=$(timed magick); report "ImageMagick, one thread" "$tm"
    # vips does only the resize and the encode here: a lower bound of its share of the work.
    if [[ -n $vips ]]; then tv=$(timed vips_work); report "vips resize, one thread" "$tv"; fi
  fi
done
