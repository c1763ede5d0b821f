#!/usr/bin/env bash
# Times to_tsvector('stemkit_english', line) against to_tsvector('simple', line) over every
# line of the corpus's unique text, in one session of a temporary server, and prints each
# round, the medians and their ratios. A third configuration, stemkit_all_words, is
# stemkit_english keeping the stop words, as simple does. The three run in turn, in another
# order each round.
#
#   cmake --preset release && cmake --build --preset release --target stemkit_postgres
#   postgres/bench/tsvector_vs_simple.sh [CORPUS_DIR]    # default: $CORPUS, else ../corpus
#
# The corpus is built as bench/stemkit_vs_baseline.sh says (unique.txt is all that is read).
# A UTF8 database cannot hold bytes that are not UTF-8: those (3 lines of unique.txt hold
# some) are dropped from their lines. Environment: RUNS (default 7) rounds; BUILD (default
# build/release); LOCALE (default C.UTF-8) the database's, on which simple's lower-casing
# depends.
set -euo pipefail
cd "$(dirname "$0")/../.."

corpus=${1:-${CORPUS:-../corpus}}
build=${BUILD:-build/release}
runs=${RUNS:-7}
locale=${LOCALE:-C.UTF-8}
[[ -f $corpus/unique.txt ]] || {
  echo "bench: no $corpus/unique.txt; build the corpus (see bench/stemkit_vs_baseline.sh)" >&2
  exit 1
}
[[ -f $build/postgres/stemkit.so ]] || {
  echo "bench: no $build/postgres/stemkit.so; build the release preset first" >&2
  exit 1
}

# shellcheck source-path=SCRIPTDIR source=../test/temp_server.sh
source postgres/test/temp_server.sh
temp_server_start "$build/postgres"

# COPY's text format reads a backslash as an escape: each is doubled.
lines=$temp_server_dir/lines.txt
iconv -c -f UTF-8 -t UTF-8 "$corpus/unique.txt" | sed 's/\\/\\\\/g' >"$lines" || true
chmod a+r "$lines"
echo "bench: $(wc -l <"$lines") lines, $(wc -c <"$corpus/unique.txt") bytes ($corpus/unique.txt), locale $locale"

"$temp_server_client_bindir/psql" -X -q -v ON_ERROR_STOP=1 -v lines="$lines" -v runs="$runs" \
  -v locale="$locale" \
  -f postgres/bench/tsvector_vs_simple.sql
