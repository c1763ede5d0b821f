-- stemkit_explain of a word of 40 MB builds its jsonb from the library's explanation with no
-- JSON text in between: the backend's peak grows by less than eight times the word (the
-- word, its two steps' words and the jsonb, which holds it four times), where jsonb's reading
-- of the text took fourteen.
CREATE TABLE long_word AS SELECT repeat('a', 40000000) || 'ings' AS word;
\c
CREATE FUNCTION pg_temp.peak_kb() RETURNS bigint LANGUAGE sql AS
  $$ SELECT (regexp_match(pg_read_file('/proc/self/status'), 'VmHWM:\s+(\d+)'))[1]::bigint $$;
SELECT stemkit_explain('a') IS NOT NULL AS module_loaded;
SELECT pg_temp.peak_kb() AS peak_before \gset
SELECT pg_column_size(stemkit_explain(word)) > 4 * length(word) AS word_four_times
FROM long_word;
SELECT (pg_temp.peak_kb() - :peak_before) * 1024 < 8 * length(word) AS within_eight_times_the_word
FROM long_word;
DROP TABLE long_word;

-- The longest text the server holds, 1 GB less 5 bytes, is stemmed as any other word.
SELECT length(stemkit_stem(repeat('a', 1073741819))) AS stem_length;
