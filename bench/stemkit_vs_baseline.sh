#!/usr/bin/env bash
# Times the whole stemkit program on a real corpus against lowercase_words, a filter that only
# tokenises, lower-cases and writes (no stemming), in the same run, and prints the ratios,
# the scaling with threads and the peak memory.
#
#   cmake --preset release && cmake --build --preset release
#   bench/stemkit_vs_baseline.sh [CORPUS_DIR]      # default: $CORPUS, else ../corpus
#
# The corpus (about 350 MB, never in git) is built from Debian packages by
#   apt-get install -y dict-gcide wordnet-base bible-kjv bible-kjv-text jargon-text wamerican-huge
#   OUT=../corpus sh ../shared/bench/make_corpus.sh
# which writes unique.txt (52 MB of English, 7.7 M words) and text.txt (it, three times).
# Then --text on unique.txt against --words on its words, one a line; threads on unique.txt
# and on the named files text.txt (--text) and words.txt (--words), each beside N separate
# -j 1 runs at once; a pipe, cat text.txt | stemkit --text -j N, over thread counts beside
# cat | cat.
# Environment: RUNS (default 5) runs of each command, alternated; PIN (default the last
# processor) the processor of the one-thread runs; BUILD (default build/release);
# INSTRUCTIONS=0 leaves out the instruction counts (valgrind).
set -euo pipefail
cd "$(dirname "$0")/.."

corpus=${1:-${CORPUS:-../corpus}}
build=${BUILD:-build/release}
runs=${RUNS:-5}
stemkit=$build/filter/stemkit
baseline=$build/bench/lowercase_words

for file in "$corpus/unique.txt" "$corpus/text.txt" "$corpus/words.txt"; do
  [[ -f $file ]] || { echo "bench: no $file; build the corpus first (see the top of $0)" >&2; exit 1; }
done
for program in "$stemkit" "$baseline"; do
  [[ -x $program ]] || { echo "bench: no $program; build the release preset first" >&2; exit 1; }
done
if [[ ! -x /usr/bin/time ]]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time
fi

unique=$corpus/unique.txt
tenth=$(mktemp)
unique_words=$(mktemp)
trap 'rm -f "$tenth" "$tenth.time" "$unique_words"' EXIT
head -c $(($(stat -c %s "$corpus/text.txt") / 10)) "$corpus/text.txt" >"$tenth"

# One run: prints "wall_seconds peak_kilobytes" (wall time to the microsecond).
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -o "$tenth.time" -f '%M' "$@" >/dev/null
  end=$(date +%s%N)
  printf '%.6f %s\n' "$(bc -l <<<"($end - $start) / 1000000000")" "$(cat "$tenth.time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median of the ratios A/B of the runs of A and B made one after the other.
paired_ratio() {
  local -a a b
  read -ra a <<<"${times[$1]}"
  read -ra b <<<"${times[$2]}"
  for ((run = 0; run < ${#a[@]}; run++)); do bc -l <<<"${a[run]} / ${b[run]}"; done | median
}

# Runs each named command RUNS times, alternating, and prints each one's median wall time.
declare -A times
compare() {
  local name
  for ((run = 0; run < runs; run++)); do
    for name in "$@"; do
      times[$name]+="$(measure bash -c "${commands[$name]}" | cut -d' ' -f1) "
    done
  done
  for name in "$@"; do
    median_of[$name]=$(tr ' ' '\n' <<<"${times[$name]}" | sed '/^$/d' | median)
  done
}
declare -A commands median_of

# Times PREFIX_N for each of the thread counts: TEMPLATE with N in place of THREADS.
compare_thread_counts() {
  local prefix=$1 template=$2 threads
  local -a names=()
  for threads in "${thread_counts[@]}"; do
    commands[${prefix}_$threads]=${template//THREADS/$threads}
    names+=("${prefix}_$threads")
    unset "times[${prefix}_$threads]"
  done
  compare "${names[@]}"
}

# What the machine itself allows N threads: N separate `stemkit ARGS -j 1` runs at once share
# its memory, caches and clock as N threads do. Prints N times one run's time over theirs.
print_machine_limit() {
  local prefix=$1 args=$2 threads
  compare_thread_counts "$prefix" \
    "for ((k = 0; k < THREADS; k++)); do $stemkit $args -j 1 >/dev/null & done; wait"
  for threads in "${thread_counts[@]}"; do
    printf '  %3s at once  %6.3f s  x%-5.2f\n' "$threads" "${median_of[${prefix}_$threads]}" \
      "$(bc -l <<<"$threads * ${median_of[${prefix}_1]} / ${median_of[${prefix}_$threads]}")"
  done
}

echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "corpus:  $unique ($(stat -c %s "$unique") bytes)"
echo

# The one-thread runs and the baseline on one processor (PIN, default the last): the speed
# of a processor of a shared or virtual machine can change by half for minutes at a time,
# and a pair of runs on one processor meets the same state.
pin=${PIN:-$(($(nproc) - 1))}
commands[baseline]="taskset -c $pin $baseline < '$unique'"
commands[text_j1]="taskset -c $pin $stemkit --text -j 1 '$unique'"
commands[text_j1_pipe]="cat '$unique' | $stemkit --text -j 1"
compare baseline text_j1 text_j1_pipe
echo "one thread, lowercase_words and stemkit on processor $pin; ratio: the median of the $runs pairs' ratios"
printf '%-44s %8.3f s\n' "lowercase_words < unique.txt (baseline)" "${median_of[baseline]}"
printf '%-44s %8.3f s   ratio %.2f   (goal: at most 1.2)\n' "stemkit --text -j 1 unique.txt" \
  "${median_of[text_j1]}" "$(paired_ratio text_j1 baseline)"
printf '%-44s %8.3f s   ratio %.2f   (not pinned: cat beside it)\n' \
  "cat unique.txt | stemkit --text -j 1" "${median_of[text_j1_pipe]}" \
  "$(paired_ratio text_j1_pipe baseline)"
echo

# The same two in instructions and mispredicted branches, which do not move with the load of
# a busy machine (valgrind's callgrind, when installed; INSTRUCTIONS=0 skips it).
count_events() {
  local log
  log=$(mktemp)
  valgrind --tool=callgrind --branch-sim=yes --callgrind-out-file=/dev/null "$@" >/dev/null 2>"$log"
  awk '/I *refs:/ { gsub(",", "", $NF); refs = $NF }
       /Mispredicts:/ { gsub(",", "", $3); missed = $3 }
       END { print refs, missed }' "$log"
  rm -f "$log"
}
if [[ ${INSTRUCTIONS:-1} != 0 ]] && command -v valgrind >/dev/null; then
  read -r base_refs base_missed < <(count_events "$baseline" <"$unique")
  read -r text_refs text_missed < <(count_events "$stemkit" --text -j 1 "$unique")
  printf '%-44s %6.3f G instructions %7.2f M mispredicted branches\n' \
    "lowercase_words < unique.txt (baseline)" "$(bc -l <<<"$base_refs / 10^9")" \
    "$(bc -l <<<"$base_missed / 10^6")"
  printf '%-44s %6.3f G instructions %7.2f M mispredicted branches   ratio %.2f\n' \
    "stemkit --text -j 1 unique.txt" "$(bc -l <<<"$text_refs / 10^9")" \
    "$(bc -l <<<"$text_missed / 10^6")" "$(bc -l <<<"$text_refs / $base_refs")"
  echo
fi

# --text against --words over the same words: unique.txt, and its words one a line (made as
# make_corpus.sh makes words.txt), so that both look up the same stems and --text adds only
# the copying of the bytes between words. One thread on processor PIN, and all threads.
tr -cs 'A-Za-z' '\n' <"$unique" | sed '/^$/d' >"$unique_words"
commands[pair_text_j1]="taskset -c $pin $stemkit --text -j 1 '$unique'"
commands[pair_words_j1]="taskset -c $pin $stemkit --words -j 1 '$unique_words'"
commands[pair_text_all]="$stemkit --text '$unique'"
commands[pair_words_all]="$stemkit --words '$unique_words'"
compare pair_text_j1 pair_words_j1 pair_text_all pair_words_all
echo "--text against --words on the same words ($(stat -c %s "$unique_words") bytes of them one a line); ratio: the median of the $runs pairs' ratios"
printf '%-44s %8.3f s\n' "stemkit --words -j 1 (its words)" "${median_of[pair_words_j1]}"
printf '%-44s %8.3f s   ratio %.2f   (goal: at most 1.2)\n' "stemkit --text -j 1 unique.txt" \
  "${median_of[pair_text_j1]}" "$(paired_ratio pair_text_j1 pair_words_j1)"
printf '%-44s %8.3f s\n' "stemkit --words (its words), all threads" "${median_of[pair_words_all]}"
printf '%-44s %8.3f s   ratio %.2f   (goal: at most 1.2)\n' "stemkit --text unique.txt, all threads" \
  "${median_of[pair_text_all]}" "$(paired_ratio pair_text_all pair_words_all)"
if [[ ${INSTRUCTIONS:-1} != 0 ]] && command -v valgrind >/dev/null; then
  read -r words_refs words_missed < <(count_events "$stemkit" --words -j 1 "$unique_words")
  read -r text_refs text_missed < <(count_events "$stemkit" --text -j 1 "$unique")
  printf '%-44s %6.3f G instructions %7.2f M mispredicted branches\n' \
    "stemkit --words -j 1 (its words)" "$(bc -l <<<"$words_refs / 10^9")" \
    "$(bc -l <<<"$words_missed / 10^6")"
  printf '%-44s %6.3f G instructions %7.2f M mispredicted branches   ratio %.2f\n' \
    "stemkit --text -j 1 unique.txt" "$(bc -l <<<"$text_refs / 10^9")" \
    "$(bc -l <<<"$text_missed / 10^6")" "$(bc -l <<<"$text_refs / $words_refs")"
fi
echo

echo "threads: speed-up over -j 1 (goal: at least 0.8 N)"
thread_counts=(1 2 4 8)
(($(nproc) > 8)) && thread_counts+=("$(nproc)")
names=()
for threads in "${thread_counts[@]}"; do
  commands[file_$threads]="$stemkit --text -j $threads '$unique'"
  commands[pipe_$threads]="$stemkit --text -j $threads < <(cat '$unique')"
  names+=("file_$threads" "pipe_$threads")
done
compare "${names[@]}"
for threads in "${thread_counts[@]}"; do
  printf '  -j %-3s file %6.3f s  x%-5.2f   pipe %6.3f s  x%-5.2f\n' "$threads" \
    "${median_of[file_$threads]}" "$(bc -l <<<"${median_of[file_1]} / ${median_of[file_$threads]}")" \
    "${median_of[pipe_$threads]}" "$(bc -l <<<"${median_of[pipe_1]} / ${median_of[pipe_$threads]}")"
done
echo

# The named files text.txt (the unique text three times, so that the stem cache is filled once
# and then read) in --text and words.txt (its words, one a line) in --words, -j N against -j 1
# as the median of the paired runs' ratios, every run's time printed. Then N separate -j 1
# runs of the same at once: what the machine itself allows N threads (its memory, caches and
# clock shared), the yardstick for how far -j N falls short and why.
for named in "--text text.txt" "--words words.txt"; do
  read -r mode file <<<"$named"
  echo "named file $file, stemkit $mode: speed-up over -j 1, the median of the $runs pairs' ratios (goal: at least 0.8 N)"
  compare_thread_counts named "$stemkit $mode -j THREADS '$corpus/$file'"
  for threads in "${thread_counts[@]}"; do
    printf '  -j %-3s %6.3f s  x%-5.2f   runs: %s\n' "$threads" "${median_of[named_$threads]}" \
      "$(bc -l <<<"1 / $(paired_ratio "named_$threads" named_1)")" "${times[named_$threads]}"
  done
  echo "  the machine's own limit: N separate -j 1 runs at once, N times one run's time over theirs"
  print_machine_limit apart "$mode '$corpus/$file'"
  echo
done

# A pipe must never get slower with more threads: each count's every run is shown (a slow
# run now and then is what went wrong before), against `cat | cat`, the most a pipe from cat
# can carry on this machine, timed in the same rounds.
text=$corpus/text.txt
echo "pipe: cat text.txt | stemkit --text -j N, every run, against cat text.txt | cat"
pipe_counts=(1 2 4 8 10 12)
(($(nproc) > 12)) && pipe_counts+=("$(nproc)")
names=(pipe_limit)
commands[pipe_limit]="cat '$text' | cat >/dev/null"
for threads in "${pipe_counts[@]}"; do
  commands[text_pipe_$threads]="cat '$text' | $stemkit --text -j $threads"
  names+=("text_pipe_$threads")
done
unset 'times[pipe_limit]'
compare "${names[@]}"
printf '  %-10s median %6.3f s   runs: %s\n' "cat | cat" "${median_of[pipe_limit]}" "${times[pipe_limit]}"
for threads in "${pipe_counts[@]}"; do
  printf '  -j %-7s median %6.3f s   runs: %s  (x%.2f the limit)\n' "$threads" \
    "${median_of[text_pipe_$threads]}" "${times[text_pipe_$threads]}" \
    "$(bc -l <<<"${median_of[text_pipe_$threads]} / ${median_of[pipe_limit]}")"
done
echo

echo "the machine's own limit: N separate -j 1 runs at once, as a speed-up over one run"
print_machine_limit separate "--text '$unique'"
echo

echo "peak memory at the default thread count (goal: under 64 MB, no more on all than a tenth)"
for mode in --text --words; do
  input=$corpus/text.txt
  [[ $mode == --words ]] && input=$corpus/words.txt
  head -c $(($(stat -c %s "$input") / 10)) "$input" >"$tenth"
  all=$(measure "$stemkit" "$mode" "$input" | cut -d' ' -f2)
  part=$(measure "$stemkit" "$mode" "$tenth" | cut -d' ' -f2)
  printf '  stemkit %-8s %-10s %6d KB   a tenth of it %6d KB\n' "$mode" "$(basename "$input")" \
    "$all" "$part"
done
