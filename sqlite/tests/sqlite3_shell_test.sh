#!/usr/bin/env bash
# The tokenizer through the sqlite3 shell: .load, each form of tokenize, matching across
# inflections, highlight and snippet, prefixes, the vocabulary of a word list, bad values
# and options. Each case runs a fresh shell on an in-memory database.
#   sqlite3_shell_test.sh MODULE STEMKIT     (stemkit_fts5.so and the stemkit program)
set -euo pipefail
module=$1
stemkit=$2
sqlite3=${SQLITE3:-sqlite3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fixture="
CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'stemkit');
INSERT INTO docs(body) VALUES
  ('The runner was running late.'), ('She runs every morning; he ran once.'),
  ('Ponies and a pony in the field.'), ('Connections connected the connecting nodes.'),
  ('Un café naïve, 42 run-time résumés.'), ('Happiness is hoping.');"

# check NAME EXPECTED SQL: the shell's standard output and error for SQL after .load.
check() {
  local name=$1 expected=$2 sql=$3 actual
  actual=$(printf '.load %s\n%s\n' "$module" "$sql" | "$sqlite3" -batch :memory: 2>&1) || true
  if [[ $actual == "$expected" ]]; then
    echo "ok: $name"
  else
    printf 'FAILED: %s\n  sql: %s\n  expected: %s\n  actual:   %s\n' "$name" "$sql" "$expected" "$actual"
    failures=$((failures + 1))
  fi
}
rows() { printf '%s' "$fixture SELECT group_concat(rowid, ' ') FROM (SELECT rowid FROM docs WHERE docs MATCH '$1' ORDER BY rowid);"; }

check "inflections of run" "1 2 5" "$(rows running)"
check "ran is its own stem" "2" "$(rows ran)"
check "ponies and pony" "3" "$(rows pony)"
check "a phrase of stems" "1" "$(rows '"was runs"')"
check "a prefix is matched against stems" "4" "$(rows 'conn*')"
check "a word that is a prefix of a stem" "" "$(rows 'ponies*')"
check "non-ASCII words as unicode61 gives them" "5" "$(rows 'résumés')"
check "highlight shows the words as written" "The runner was [running] late." \
  "$fixture SELECT highlight(docs, 0, '[', ']') FROM docs WHERE docs MATCH 'run' AND rowid = 1;"
check "snippet shows the words as written" "[Connections] [connected] the [connecting]..." \
  "$fixture SELECT snippet(docs, 0, '[', ']', '...', 4) FROM docs WHERE docs MATCH 'connect';"
check "bm25 ranks" "3" \
  "$fixture SELECT rowid FROM docs WHERE docs MATCH 'pony' ORDER BY bm25(docs);"

for tokenize in "stemkit unicode61" "stemkit unicode61 remove_diacritics 2" "stemkit ascii" \
  "stemkit trigram" "stemkit unicode61 tokenchars ''-''"; do
  check "tokenize = '$tokenize'" "1" "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = '$tokenize');
INSERT INTO t VALUES ('connecting ponies'); SELECT count(*) FROM t WHERE t MATCH 'ponies';
INSERT INTO t(t) VALUES ('integrity-check');"
done

for tokenize in "stemkit nosuch" "stemkit unicode61 bogus 1" "stemkit ascii remove_diacritics 1"; do
  check "tokenize = '$tokenize' is refused and no table made" \
    "Runtime error near line 2: error in tokenizer constructor
0" "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = '$tokenize');
SELECT count(*) FROM sqlite_schema;"
done
logged=$(printf '.load %s\n.log stdout\n%s\n' "$module" \
  "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'stemkit unicode61 bogus 1');" |
  "$sqlite3" -batch :memory: 2>&1 || true)
if [[ $logged == *"(1) stemkit: tokenizer 'unicode61' refused its arguments: 'bogus' '1'"* ]]; then
  echo "ok: the log names the refused arguments"
else
  printf 'FAILED: the log does not name the refused arguments:\n%s\n' "$logged"
  failures=$((failures + 1))
fi

printf 'caf\xe9 \xff\xfe ponies \xc3' >"$work/invalid.txt"
check "invalid UTF-8 is indexed whole" "16|2" \
  "$fixture INSERT INTO docs(rowid, body) VALUES (7, CAST(readfile('$work/invalid.txt') AS TEXT));
SELECT length(CAST(body AS BLOB)), (SELECT count(*) FROM docs WHERE docs MATCH 'pony') FROM docs WHERE rowid = 7;
INSERT INTO docs(docs) VALUES ('integrity-check');"
check "NUL bytes inside a value" "16|1" \
  "$fixture DELETE FROM docs; INSERT INTO docs(body) VALUES ('cats' || char(0) || 'dogs' || char(0) || 'ponies');
SELECT length(CAST(body AS BLOB)), (SELECT count(*) FROM docs WHERE docs MATCH 'pony') FROM docs;"
check "an empty value" "1|0" \
  "$fixture DELETE FROM docs; INSERT INTO docs(body) VALUES ('');
SELECT count(*), (SELECT count(*) FROM docs WHERE docs MATCH 'run') FROM docs;
INSERT INTO docs(docs) VALUES ('integrity-check');"
check "a 10 MB token" "10000003|1" \
  "$fixture CREATE TEMP TABLE big AS SELECT replace(hex(zeroblob(5000000)), '0', 'z') || 'ing' AS token;
INSERT INTO docs(rowid, body) SELECT 9, token FROM big;
SELECT length(body), (SELECT count(*) FROM docs WHERE docs MATCH (SELECT token FROM big)) FROM docs WHERE rowid = 9;
INSERT INTO docs(docs) VALUES ('integrity-check');"
check "loaded twice" "3" ".load $module
$fixture SELECT rowid FROM docs WHERE docs MATCH 'ponies';"

# The vocabulary of a word list's accepted words is exactly their stems.
awk 'NR % 50 == 0 && /^[A-Za-z]+$/' /usr/share/dict/american-english-huge >"$work/words.txt"
"$stemkit" --words "$work/words.txt" | LC_ALL=C sort -u >"$work/expected.txt"
printf '.load %s\nCREATE TABLE list(word);\n.import %s list\n%s\n' "$module" "$work/words.txt" "
CREATE VIRTUAL TABLE words USING fts5(word, tokenize = 'stemkit');
CREATE VIRTUAL TABLE terms USING fts5vocab(words, 'row');
INSERT INTO words(word) SELECT word FROM list;
SELECT term FROM terms;" | "$sqlite3" -batch :memory: | LC_ALL=C sort >"$work/terms.txt"
if cmp -s "$work/expected.txt" "$work/terms.txt"; then
  echo "ok: the vocabulary of $(wc -l <"$work/words.txt") words is their stems"
else
  echo "FAILED: the vocabulary differs from the stems (< stems, > terms):"
  diff "$work/expected.txt" "$work/terms.txt" | head -20
  failures=$((failures + 1))
fi

# stemkit_stem and stemkit_explain give what stemkit --words and --explain --json give, word
# for word (with --words, a rejected word's line is empty; the function gives NULL).
printf '%s\n' "caf$(printf '\xc3\xa9')" "don't" x9 "" >>"$work/words.txt"
"$stemkit" --explain --json <"$work/words.txt" >"$work/explained.txt"
printf '.load %s\nCREATE TABLE list(word);\n.import %s list\n%s\n' "$module" "$work/words.txt" "
SELECT stemkit_explain(word) FROM list ORDER BY rowid;" | "$sqlite3" -batch :memory: >"$work/functions.txt"
if cmp -s "$work/explained.txt" "$work/functions.txt"; then
  echo "ok: stemkit_explain writes what stemkit --explain --json writes"
else
  echo "FAILED: stemkit_explain differs from stemkit --explain --json (< program, > function):"
  diff "$work/explained.txt" "$work/functions.txt" | head -10
  failures=$((failures + 1))
fi
printf '.load %s\nCREATE TABLE list(word);\n.import %s list\n%s\n' "$module" "$work/words.txt" "
SELECT coalesce(stemkit_stem(word), '(rejected)') FROM list ORDER BY rowid;" |
  "$sqlite3" -batch :memory: >"$work/stems.txt"
"$stemkit" --pairs <"$work/words.txt" | awk -F '\t' '{ print (NF > 1 && $2 != "" ? $2 : ($1 == "" ? "" : "(rejected)")) }' >"$work/pairs.txt"
if cmp -s "$work/pairs.txt" "$work/stems.txt"; then
  echo "ok: stemkit_stem gives the stems stemkit gives"
else
  echo "FAILED: stemkit_stem differs from stemkit --pairs (< program, > function):"
  diff "$work/pairs.txt" "$work/stems.txt" | head -10
  failures=$((failures + 1))
fi

# stemkit_stem(word, 1) is stemkit --words --keep-case, word for word (a rejected word is
# NULL, the program's line the word itself), and stemkit_stem(word, 0) is stemkit_stem(word).
printf '%s\n' Running RUNNING RuNNing Ponies NEWS >>"$work/words.txt"
printf '.load %s\nCREATE TABLE list(word);\n.import %s list\n.separator "\\t"\n%s\n' "$module" \
  "$work/words.txt" "SELECT coalesce(stemkit_stem(word, 1), word),
       stemkit_stem(word, 0) IS stemkit_stem(word) FROM list ORDER BY rowid;" |
  "$sqlite3" -batch :memory: >"$work/cased.txt"
"$stemkit" --words --keep-case <"$work/words.txt" | sed 's/$/\t1/' >"$work/cased.expected"
if cmp -s "$work/cased.expected" "$work/cased.txt"; then
  echo "ok: stemkit_stem(word, 1) gives the stems stemkit --keep-case gives"
else
  echo "FAILED: stemkit_stem(word, 1) differs from stemkit --words --keep-case (< program, > function):"
  diff "$work/cased.expected" "$work/cased.txt" | head -10
  failures=$((failures + 1))
fi
check "stemkit_stem and stemkit_stem_text give NULL for NULL" "1|1|1|1" "
SELECT stemkit_stem(NULL, 1) IS NULL, stemkit_stem('Running', NULL) IS NULL,
       stemkit_stem_text(NULL) IS NULL, stemkit_stem_text('Running', NULL) IS NULL;"

# stemkit_stem_text(body [, keep_case]) is stemkit --text [--keep-case], byte for byte, for
# texts that end in a letter, a line feed and punctuation, with bytes that are not UTF-8.
samples=('Running RUNNING running RuNNing' $'The PONIES were Running.\nGeneralizations, caf\xc3\xa9s\n'
  $'don\'t "Hoping" back\\slash\ttab!?' $'bad \xff\xfe bytes running' '' 'x')
for sample in "${samples[@]}"; do
  printf '%s' "$sample" >"$work/sample.txt"
  for keep_case in 0 1; do
    options=(--text)
    ((keep_case)) && options+=(--keep-case)
    expected=$("$stemkit" "${options[@]}" <"$work/sample.txt" | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)
    got=$(printf ".load %s\nSELECT hex(stemkit_stem_text(CAST(readfile('%s') AS TEXT), %s));\n" \
      "$module" "$work/sample.txt" "$keep_case" | "$sqlite3" -batch :memory: 2>&1)
    if [[ $got == "$expected" ]]; then
      echo "ok: stemkit_stem_text(keep_case $keep_case) for: ${sample:0:20}"
    else
      printf 'FAILED: stemkit_stem_text(keep_case %s) differs from stemkit %s for: %s\n' \
        "$keep_case" "${options[*]}" "$sample"
      failures=$((failures + 1))
    fi
  done
done
expected=$(printf 'Running ponies' | "$stemkit" --text)
check "stemkit_stem_text with one argument does not keep case" "$expected" \
  "SELECT stemkit_stem_text('Running ponies');"

# stemkit_classes(body) is stemkit --classes --text --json row by row, in its order, for the
# samples and for the whole word list as one text; words is JSON that SQLite reads.
samples+=("$(cat "$work/words.txt")")
for sample in "${samples[@]}"; do
  printf '%s' "$sample" >"$work/sample.txt"
  expected=$("$stemkit" --classes --text --json <"$work/sample.txt")
  got=$(printf ".load %s\n%s\n" "$module" "SELECT printf('{\"stem\": \"%s\", \"total\": %d, \"words\": %s}',
  stem, total, words) FROM stemkit_classes(CAST(readfile('$work/sample.txt') AS TEXT))
  WHERE json_valid(words);" | "$sqlite3" -batch :memory: 2>&1)
  if [[ $got == "$expected" ]]; then
    echo "ok: stemkit_classes for: ${sample:0:20}"
  else
    printf 'FAILED: stemkit_classes differs from stemkit --classes --text --json for: %s\n' "${sample:0:40}"
    diff <(echo "$expected") <(echo "$got") | head -10
    failures=$((failures + 1))
  fi
done
check "stemkit_classes of NULL has no rows" "0" "SELECT count(*) FROM stemkit_classes(NULL);"
check "stemkit_classes without a text is an error" \
  "Runtime error near line 2: stemkit_classes: the text to count is missing: SELECT * FROM stemkit_classes(body)" \
  "SELECT * FROM stemkit_classes;"

# stemkit_display_forms(body) is stemkit --display-forms row by row, by stem, for the same
# samples (the word list among them): ties between forms, capitals, bytes that are not UTF-8.
samples+=('Ponies pony PONIES; running RUN runs' 'Connect connected CONNECTION connects')
for sample in "${samples[@]}"; do
  printf '%s' "$sample" >"$work/sample.txt"
  expected=$("$stemkit" --display-forms <"$work/sample.txt")
  got=$(printf '.load %s\n.separator "\\t"\n%s\n' "$module" "SELECT stem, form, count
  FROM stemkit_display_forms(CAST(readfile('$work/sample.txt') AS TEXT));" |
    "$sqlite3" -batch :memory: 2>&1)
  if [[ $got == "$expected" ]]; then
    echo "ok: stemkit_display_forms for: ${sample:0:20}"
  else
    printf 'FAILED: stemkit_display_forms differs from stemkit --display-forms for: %s\n' "${sample:0:40}"
    diff <(echo "$expected") <(echo "$got") | head -10
    failures=$((failures + 1))
  fi
done
check "stemkit_display_forms of NULL has no rows" "0" \
  "SELECT count(*) FROM stemkit_display_forms(NULL);"
check "stemkit_display_forms without a text is an error" \
  "Runtime error near line 2: stemkit_display_forms: the text to count is missing: SELECT * FROM stemkit_display_forms(body)" \
  "SELECT * FROM stemkit_display_forms;"

# Lists before the wrapped tokenizer's name, and a malformed one named in the log.
printf 'News\n' >"$work/brands.txt"
printf 'mice => mouse\n\nran ran => run\n' >"$work/bad.override"
check "tokenize with a protect list" "news the|1" "
CREATE VIRTUAL TABLE t USING fts5(x, tokenize = \"stemkit protect '$work/brands.txt' unicode61\");
CREATE VIRTUAL TABLE v USING fts5vocab(t, 'instance');
INSERT INTO t VALUES ('The News'); SELECT group_concat(term, ' '), (SELECT count(*) FROM t WHERE t MATCH 'news') FROM v;"
logged=$(printf '.load %s\n.log stdout\n%s\n' "$module" \
  "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = \"stemkit override '$work/bad.override'\");" |
  "$sqlite3" -batch :memory: 2>&1 || true)
if [[ $logged == *"(1) stemkit: $work/bad.override:3: "* && $logged == *"error in tokenizer constructor"* ]]; then
  echo "ok: the log names the malformed list's file and line"
else
  printf 'FAILED: the log does not name the malformed list:\n%s\n' "$logged"
  failures=$((failures + 1))
fi

# stemkit_fingerprint is the program's, for the tables alone and with the same lists.
printf 'mice, mouse => mouse\n' >"$work/irregular.txt"
check "the fingerprint of the tables" "$("$stemkit" --fingerprint)" "SELECT stemkit_fingerprint();"
check "the fingerprint with lists" \
  "$("$stemkit" --fingerprint --protect "$work/brands.txt" --override "$work/irregular.txt")" \
  "SELECT stemkit_fingerprint('$work/brands.txt', '$work/irregular.txt');"
check "the fingerprint with a protect list alone" \
  "$("$stemkit" --fingerprint --protect "$work/brands.txt")" \
  "SELECT stemkit_fingerprint('$work/brands.txt', NULL);"
check "the fingerprint of a malformed list is an error" \
  "Runtime error near line 2: stemkit_fingerprint: $work/bad.override:3: $(
    "$stemkit" --fingerprint --override "$work/bad.override" 2>&1 | sed 's/^.*bad.override:3: //')" \
  "SELECT stemkit_fingerprint(NULL, '$work/bad.override');"

((failures == 0)) || { echo "sqlite3_shell_test: $failures failed" >&2; exit 1; }
