#!/usr/bin/env bash
# Prints the four speed and memory figures of the HDR path and the bloom command, measured in one
# run as ratios of medians over interleaved runs (the machine may be shared):
#   1. HDR faces to an HDR panorama, against the PNG job (goal: at most 1.3)
#   2. bloom of six PNG faces, against the PNG panorama (goal: at most 1.5)
#   3. the PNG panorama, against the PNG library's floor (goal: at most 1.5): libspng decodes the
#      six faces on six threads and encodes the panorama on one; also shown against the same floor
#      with the host's own encoder, which encodes bands of rows on several threads
#   4. peak memory of the HDR job against 1.5 x (faces + output at 16 bytes a pixel) + 150 MB
#
#     bench/speed-figures.sh [--runs N] [--size N] [--large]
# --large also measures 2048-pixel HDR faces to an 8192x4096 HDR panorama (about 1.5 GB; run it
# alone). Needs a build in build/ (scripts/build.sh); VELMORA and FLOOR name other programs.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=7
SIZE=1024
LARGE=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS="$2"; shift 2 ;;
    --size) SIZE="$2"; shift 2 ;;
    --large) LARGE=1; shift ;;
    *) echo "usage: bench/speed-figures.sh [--runs N] [--size N] [--large]" >&2; exit 2 ;;
  esac
done

VELMORA=${VELMORA:-build/bin/velmora}
FLOOR=${FLOOR:-build/bin/VelmoraPngFloor}
for Program in "$VELMORA" "$FLOOR"; do
  [ -x "$Program" ] || { echo "missing $Program: run scripts/build.sh first" >&2; exit 1; }
done

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$VELMORA" faces --scene grid --size "$SIZE" -o "$WORK/png" > /dev/null
"$VELMORA" faces --scene grid --size "$SIZE" --format hdr -o "$WORK/hdr" > /dev/null
"$VELMORA" equirect --faces "$WORK/png" -o "$WORK/panorama.png" > /dev/null

# Seconds of wall time of one command; its peak RSS in KB goes to $WORK/rss.
timed() {
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" > /dev/null
  read -r Seconds Rss < "$WORK/time"
  echo "$Rss" > "$WORK/rss"
  echo "$Seconds"
}
nanoseconds() { date +%s%N; }
elapsed() {
  local Start End
  Start=$(nanoseconds)
  "$@" > /dev/null
  End=$(nanoseconds)
  awk -v S="$Start" -v E="$End" 'BEGIN { printf "%.4f\n", (E - S) / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$WORK/png.t"; : > "$WORK/hdr.t"; : > "$WORK/bloom.t"; : > "$WORK/floor.t"; : > "$WORK/hostfloor.t"; : > "$WORK/hdr.rss"
for Run in $(seq "$RUNS"); do
  elapsed "$VELMORA" equirect --faces "$WORK/png" -o "$WORK/out.png" >> "$WORK/png.t"
  timed "$VELMORA" equirect --faces "$WORK/hdr" -o "$WORK/out.hdr" > /dev/null
  cat "$WORK/rss" >> "$WORK/hdr.rss"
  elapsed "$VELMORA" equirect --faces "$WORK/hdr" -o "$WORK/out.hdr" >> "$WORK/hdr.t"
  elapsed "$VELMORA" bloom --faces "$WORK/png" -o "$WORK/bloom" >> "$WORK/bloom.t"
  "$FLOOR" "$WORK/png" "$WORK/panorama.png" "$WORK/floor.png" >> "$WORK/floor.t"
  "$FLOOR" "$WORK/png" "$WORK/panorama.png" "$WORK/floor.png" --host-encoder >> "$WORK/hostfloor.t"
done

Png=$(median < "$WORK/png.t")
Hdr=$(median < "$WORK/hdr.t")
Bloom=$(median < "$WORK/bloom.t")
Floor=$(median < "$WORK/floor.t")
HostFloor=$(median < "$WORK/hostfloor.t")
HdrRss=$(median < "$WORK/hdr.rss")
ratio() { awk -v A="$1" -v B="$2" 'BEGIN { printf "%.2f", A / B }'; }
# 1.5 x (six N x N faces + a W x H output, 16 bytes a pixel) + 150 MB, in MiB as peak RSS is.
limit_mib() { awk -v N="$1" -v W="$2" -v H="$3" 'BEGIN { printf "%d", (1.5 * (6 * N * N + W * H) * 16 + 150e6) / 1048576 }'; }

echo "median of $RUNS interleaved runs, ${SIZE}-pixel faces, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "  PNG panorama %.3f s, HDR panorama %.3f s, bloom %.3f s, floor %.3f s (%.3f s with the host's encoder)\n" "$Png" "$Hdr" "$Bloom" "$Floor" "$HostFloor"
echo "1. HDR job / PNG job:        $(ratio "$Hdr" "$Png")  (goal <= 1.3)"
echo "2. bloom / PNG job:          $(ratio "$Bloom" "$Png")  (goal <= 1.5)"
echo "3. PNG job / floor:          $(ratio "$Png" "$Floor")  (goal <= 1.5; $(ratio "$Png" "$HostFloor") against the floor with the host's encoder)"
echo "4. peak memory, HDR job:     $((HdrRss / 1024)) MiB  (goal <= $(limit_mib "$SIZE" $((4 * SIZE)) $((2 * SIZE))) MiB)"

if [ "$LARGE" = 1 ]; then
  "$VELMORA" faces --scene grid --size 2048 --format hdr -o "$WORK/hdr2048" > /dev/null
  timed "$VELMORA" equirect --faces "$WORK/hdr2048" --size 8192x4096 -o "$WORK/large.hdr" > "$WORK/large.t"
  echo "   peak memory, 2048 HDR faces to 8192x4096: $(( $(cat "$WORK/rss") / 1024 )) MiB in $(cat "$WORK/large.t") s  (goal <= $(limit_mib 2048 8192 4096) MiB)"
fi
