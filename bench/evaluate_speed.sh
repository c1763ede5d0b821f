#!/usr/bin/env bash
# How long `stemkit --evaluate` takes on a groups file of 350,000 words, and on a tenth of it:
# the counting is linear in the words, so the whole should take about ten times the tenth
# (a loop over pairs would take a hundred times). Prints the median of RUNS wall-clock times
# of each and, where valgrind is installed, callgrind's instruction counts, which the load of
# a shared machine does not move.
#
#   bench/evaluate_speed.sh [STEMKIT] [RUNS]
#
# STEMKIT defaults to build/release/filter/stemkit. The groups are made from
# /usr/share/dict/american-english-huge (wamerican-huge): its words folded to lower case,
# each once, with plurals added up to 350,000 words, a group for each run of words that share
# their first five letters; words that are not ASCII letters (apostrophes) are kept, to be
# skipped and counted.
set -euo pipefail
stemkit=${1:-build/release/filter/stemkit}
runs=${2:-5}
dictionary=/usr/share/dict/american-english-huge
[[ -x $stemkit ]] || { echo "evaluate_speed: $stemkit: not an executable (make release?)" >&2; exit 2; }
[[ -r $dictionary ]] || { echo "evaluate_speed: $dictionary: cannot be read (wamerican-huge)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 - "$dictionary" "$scratch" <<'PY'
import sys
dictionary, scratch = sys.argv[1], sys.argv[2]
with open(dictionary, encoding="utf-8", errors="surrogateescape") as words:
    folded = {w.strip().lower() for w in words if w.strip()}
extra = sorted(w + "s" for w in folded if w.isascii() and w.isalpha())
words = set(folded)
for word in extra:
    if len(words) >= 350000:
        break
    words.add(word)
ordered = sorted(words)
def groups(chosen):
    lines, line, key = [], [], None
    for word in chosen:
        if word[:5] != key and line:
            lines.append(" ".join(line))
            line = []
        key = word[:5]
        line.append(word)
    lines.append(" ".join(line))
    return "\n".join(lines) + "\n"
for name, chosen in (("whole", ordered), ("tenth", ordered[::10])):
    with open(f"{scratch}/{name}.txt", "w", encoding="utf-8", errors="surrogateescape") as out:
        out.write(groups(chosen))
PY

seconds() {  # the median wall-clock seconds of `runs` runs over $1
  local times=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s.%N)
    "$stemkit" --evaluate "$1" --json >/dev/null
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)]}'
}

instructions() {
  command -v valgrind >/dev/null || { echo "-"; return; }
  valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" \
    "$stemkit" --evaluate "$1" --json 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

for name in tenth whole; do
  words=$(wc -w <"$scratch/$name.txt")
  printf '%-6s %7d words  median %6.3f s  %s instructions\n' "$name" "$words" \
    "$(seconds "$scratch/$name.txt")" "$(instructions "$scratch/$name.txt")"
done
