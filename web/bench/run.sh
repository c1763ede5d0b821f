#!/usr/bin/env bash
# The WebAssembly module (Node.js) against the native programs on the corpus, in one run, and
# each figure against its goal:
#   stemWords over the vocabulary:  at most 2x native stem_word per word (bench/stem_word_benchmark)
#   stemText on the unique text:    at least half the throughput of stemkit --text -j 1
#   conflationClasses on it:        at most 3x the time of stemkit --classes --text, and memory
#                                   that grows with the distinct words, not with the text
# and stem(word) per call, with what each of its stages costs.
#
#   make web-bench                      # builds what it needs, then runs this
#   web/bench/run.sh [CORPUS_DIR]       # default: $CORPUS, else ../corpus
#
# The corpus is the one of bench/stemkit_vs_baseline.sh (see the top of that script): unique.txt,
# text.txt (unique.txt three times) and vocab.txt (its distinct words). RUNS (default 5) pairs
# of runs, native then module; each ratio is the median of the pairs' ratios (the machine is
# shared, and its speed moves for seconds at a time, for both alike), every pair printed. BUILD: default build/release;
# STEMKIT_WASM_PACKAGE: another build of the package (default build/wasm/package), to compare;
# PARTS: which of "words text classes" to run (default all three).
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus=${1:-${CORPUS:-../corpus}}
build=${BUILD:-build/release}
runs=${RUNS:-5}
stemkit=$build/filter/stemkit
stem_word_benchmark=$build/bench/stem_word_benchmark
module="node web/bench/module.mjs"

for file in "$corpus/unique.txt" "$corpus/text.txt" "$corpus/vocab.txt"; do
  [[ -f $file ]] || { echo "web-bench: no $file; build the corpus (bench/stemkit_vs_baseline.sh)" >&2; exit 1; }
done
for program in "$stemkit" "$stem_word_benchmark"; do
  [[ -x $program ]] || { echo "web-bench: no $program; build the release preset first" >&2; exit 1; }
done

parts=" ${PARTS:-words text classes} "
wanted() { [[ $parts == *" $1 "* ]]; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
field() { awk -v name="$1" '$1 == name { print $2 }'; }
ratio() { bc -l <<<"$1 / $2"; }
wall() {  # the wall seconds of one run of "$@", its output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  bc -l <<<"($end - $start) / 1000000000"
}
m() { printf '%s\n' "$@" | median; }
# The median of the ratios of the pairs: `ratios A B` with A and B arrays' names, A[i] / B[i].
ratios() {
  local -n top=$1 bottom=$2
  local i
  for ((i = 0; i < ${#top[@]}; i++)); do ratio "${top[i]}" "${bottom[i]}"; done | median
}
# Every pair: `pairs DIGITS A B` prints "A[i]/B[i]" for each i, with DIGITS decimals.
pairs() {
  local digits=$1
  local -n left=$2 right=$3
  local i out=()
  for ((i = 0; i < ${#left[@]}; i++)); do
    out+=("$(printf "%.${digits}f/%.${digits}f" "${left[i]}" "${right[i]}")")
  done
  echo "${out[*]}"
}
peak_kilobytes() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

unique_bytes=$(stat -c %s "$corpus/unique.txt")
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), node $(node --version)"
echo "corpus:  $corpus: unique.txt $unique_bytes bytes, vocab.txt $(wc -l <"$corpus/vocab.txt") words"
package=${STEMKIT_WASM_PACKAGE:-build/wasm/package}
echo "module:  $package/stemkit.wasm, $(stat -c %s "$package/stemkit.wasm") bytes"
echo

if wanted words; then
  native=() words=() single=() short=() pack=() pack_stem=() crossing=()
  for ((run = 0; run < runs; run++)); do
    native+=("$("$stem_word_benchmark" "$corpus/vocab.txt" --benchmark_filter='BM_stem_word/' \
      --benchmark_format=json 2>/dev/null | awk -F': ' '/"per_word"/ { gsub(/,/, "", $2); print $2 * 1e9 }')")
    report=$($module words "$corpus/vocab.txt")
    words+=("$(field stem_words_ns <<<"$report")")
    single+=("$(field stem_ns <<<"$report")")
    short+=("$(field stem_short_ns <<<"$report")")
    pack+=("$(field pack_ns <<<"$report")")
    pack_stem+=("$(field pack_and_stem_given_ns <<<"$report")")
    crossing+=("$(field crossing_alone_ns <<<"$report")")
  done
  native_ns=$(m "${native[@]}")
  words_ns=$(m "${words[@]}")
  single_ns=$(m "${single[@]}")
  short_ns=$(m "${short[@]}")
  pack_ns=$(m "${pack[@]}")
  pack_stem_ns=$(m "${pack_stem[@]}")
  crossing_ns=$(m "${crossing[@]}")
  # The module's own work: the export less the packing and the crossing; the rest of
  # stem(word) is JavaScript's part, the glue around the module's stemmer.
  module_ns=$(bc -l <<<"$pack_stem_ns - $pack_ns - $crossing_ns")
  echo "words: ns per word over vocab.txt (medians of $runs; ratios: the median of the pairs')"
  printf '  %-44s %7.1f\n' "native stem_word (stem_word_benchmark)" "$native_ns"
  printf '  %-44s %7.1f   x%.2f native\n' "stemWords(words)" "$words_ns" "$(ratios words native)"
  printf '  %-44s %7.1f   x%.2f native (goal: at most x2)\n' "stem(word), one call a word" "$single_ns" "$(ratios single native)"
  echo "  pairs, ns of stem(word)/native: $(pairs 1 single native)"
  echo "  stem(word) by stage, over the words of up to 16 letters (medians):"
  printf '    %-50s %7.1f\n' "stem(word)" "$short_ns" \
    "a call into the module that does nothing" "$crossing_ns" \
    "the letters checked and packed into four numbers" "$pack_ns" \
    "stemkit_stem_given in the module, with its crossing" "$(bc -l <<<"$pack_stem_ns - $pack_ns")" \
    "the stem made a string, and the checks" "$(bc -l <<<"$short_ns - $pack_stem_ns")" \
    "JavaScript's part (all but the module's own work)" "$(bc -l <<<"$short_ns - $module_ns")"
  echo
fi

# Runs stemkit with the given options and the module's call MODE on unique.txt in turn, RUNS
# times each; sets native_s and module_s to the medians of their seconds.
alternate() {
  local mode=$1
  shift
  local native=() module_seconds=() report
  module_reports=()
  for ((run = 0; run < runs; run++)); do
    native+=("$(wall "$stemkit" "$@" "$corpus/unique.txt")")
    report=$($module "$mode" "$corpus/unique.txt")
    module_reports+=("$report")
    module_seconds+=("$(field seconds <<<"$report")")
  done
  native_s=$(m "${native[@]}")
  module_s=$(m "${module_seconds[@]}")
  native_runs=("${native[@]}")
  module_runs=("${module_seconds[@]}")
}

if wanted text; then
  alternate text --text -j 1
  echo "text: unique.txt (medians of $runs; the module's time is the call alone)"
  printf '  %-44s %7.3f s %7.1f MB/s\n' "stemkit --text -j 1 unique.txt" "$native_s" "$(bc -l <<<"$unique_bytes / $native_s / 1000000")"
  printf '  %-44s %7.3f s %7.1f MB/s   x%.2f native throughput (goal: at least x0.5)\n' "stemText(text)" \
    "$module_s" "$(bc -l <<<"$unique_bytes / $module_s / 1000000")" "$(ratios native_runs module_runs)"
  echo "  pairs, seconds native/module: $(pairs 3 native_runs module_runs)"
  # The median of a field of the module's reports.
  report_median() {
    local report
    for report in "${module_reports[@]}"; do field "$1" <<<"$report"; done | median
  }
  printf '  %-44s %7.3f s\n' "stemText(text) again, in the same process" "$(report_median second_call_seconds)"
  echo "  stemText by stage, a fresh instance (seconds, medians):"
  printf '    %-42s %7.3f\n' "the pieces encoded into the module's memory" "$(report_median encode_seconds)" \
    "the module's text rule" "$(report_median module_seconds)" \
    "the pieces' output decoded" "$(report_median decode_seconds)" \
    "the pieces' strings joined" "$(report_median join_seconds)"
  echo "    module memory (MiB, before and after): $(field memory_mebibytes <<<"${module_reports[0]}")"
  echo

fi

if wanted classes; then
  alternate classes --classes --text
  echo "classes: unique.txt (medians of $runs)"
  printf '  %-44s %7.3f s\n' "stemkit --classes --text unique.txt" "$native_s"
  printf '  %-44s %7.3f s   x%.2f native (goal: at most x3)\n' "conflationClasses(text)" "$module_s" "$(ratios module_runs native_runs)"
  echo "  memory: peak of the whole process, and what the call added to the text already read"
  for file in unique.txt text.txt; do
    printf '    %-42s %7d KB\n' "stemkit --classes --text $file" "$(peak_kilobytes "$stemkit" --classes --text "$corpus/$file")"
    printf '    %-42s %7.1f MB added\n' "conflationClasses($file)" "$($module classes "$corpus/$file" | field added_megabytes)"
  done
fi
