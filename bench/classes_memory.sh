#!/usr/bin/env bash
# Peak memory of `stemkit --classes` on a tenth of a corpus and on all of it, beside the number
# of distinct words each holds: memory should follow the distinct words, not the bytes.
#
#   bench/classes_memory.sh [STEMKIT] [CORPUS] [--text]
#
# STEMKIT defaults to build/release/filter/stemkit, CORPUS to /usr/share/dict/american-english-huge
# (one word a line; give --text for running text). Needs GNU time (/usr/bin/time, package time).
set -euo pipefail
stemkit=${1:-build/release/filter/stemkit}
corpus=${2:-/usr/share/dict/american-english-huge}
mode=${3:---words}
[[ -x $stemkit ]] || { echo "classes_memory: $stemkit: not an executable (make release?)" >&2; exit 2; }
[[ -r $corpus ]] || { echo "classes_memory: $corpus: cannot be read" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "classes_memory: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bytes=$(stat -c %s "$corpus")
# A tenth, cut at a line feed so that no word is split.
head -c $((bytes / 10)) "$corpus" | sed '$d' >"$scratch/tenth"

# Prints "peak_kb distinct_words" for one run.
measure() {
  /usr/bin/time -f %M -o "$scratch/peak" "$stemkit" --classes "$mode" "$1" -o "$scratch/classes"
  local distinct
  distinct=$(awk -F'\t' '{n += split($3, w, ",")} END {print n + 0}' "$scratch/classes")
  echo "$(cat "$scratch/peak") $distinct"
}

read -r tenth_kb tenth_words < <(measure "$scratch/tenth")
read -r whole_kb whole_words < <(measure "$corpus")
printf '%-8s %12s %16s\n' input "peak KiB" "distinct words"
printf '%-8s %12s %16s\n' tenth "$tenth_kb" "$tenth_words" whole "$whole_kb" "$whole_words"
awk -v tk="$tenth_kb" -v wk="$whole_kb" -v tw="$tenth_words" -v ww="$whole_words" 'BEGIN {
  printf "ratio whole/tenth: peak %.2f, distinct words %.2f, bytes 10\n", wk / tk, ww / tw
  if (ww > tw) printf "bytes per extra distinct word: %.0f\n", (wk - tk) * 1024 / (ww - tw)
}'
