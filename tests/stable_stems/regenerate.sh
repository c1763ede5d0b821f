#!/usr/bin/env bash
# Rewrites stable_stems.tsv.gz with the stems the current build gives. Run it only for a
# deliberate change of stems, and commit the new list with the change that causes it.
#
#   tests/stable_stems/regenerate.sh [VOCABULARY_FILE...]
#
# The words are those already in the list, plus the words (one a line) of any files given,
# e.g. /usr/share/dict/american-english-huge. STEMKIT_STEM_LIST names a built
# stemkit-stem-list to use; by default the release preset builds one.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
list="$here/stable_stems.tsv.gz"

generator=${STEMKIT_STEM_LIST:-}
if [[ -z "$generator" ]]; then
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target stemkit-stem-list >/dev/null)
  generator="$root/build/release/tests/stable_stems/stemkit-stem-list"
fi

for file in "$@"; do
  [[ -r "$file" ]] || { echo "regenerate.sh: $file: cannot read it" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  if [[ -e "$list" ]]; then gzip -dc "$list" | cut -f1; fi
  for file in "$@"; do tr -d '\r' < "$file"; done
} | sed '/^$/d' | sort -u > "$work/words"

"$generator" < "$work/words" > "$work/list"
gzip -9n < "$work/list" > "$work/list.gz"
mv "$work/list.gz" "$list"
echo "regenerate.sh: $(wc -l < "$work/list") words, $(grep -c $'\t\trejected$' "$work/list" || true) rejected -> $list"
