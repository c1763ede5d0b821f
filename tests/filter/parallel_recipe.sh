#!/usr/bin/env bash
# docs/usage.md's recipe for several job slots: GNU parallel cuts a file into blocks at line
# ends and runs stemkit on each; the joined output must be byte for byte a single run's.
#   parallel_recipe.sh STEMKIT
set -euo pipefail
stemkit=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# About 3 MB of text: a few thousand distinct lines repeated, with CRLF and UTF-8 in it, and
# a last line without a line feed.
for ((i = 0; i < 40000; i++)); do
  printf 'The %d ponies were running, \xe2\x80\x9chopefully\xe2\x80\x9d generalizations; caf\xc3\xa9 %d\r\n' \
    $((i % 977)) $((i % 13))
done >"$work/corpus.txt"
printf 'Conditional relational agreement' >>"$work/corpus.txt"

for mode in --text --words --pairs; do
  "$stemkit" "$mode" "$work/corpus.txt" >"$work/single"
  parallel --will-cite --pipepart -a "$work/corpus.txt" --block 100k --keep-order \
    "$stemkit" "$mode" >"$work/parallel"
  if ! cmp -s "$work/single" "$work/parallel"; then
    echo "parallel_recipe: $mode: the parallel output differs from a single run" >&2
    cmp "$work/single" "$work/parallel" >&2 || true
    exit 1
  fi
  echo "parallel_recipe: $mode: $(wc -c <"$work/single") bytes, identical"
done
