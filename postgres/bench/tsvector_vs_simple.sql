-- The benchmark's queries (tsvector_vs_simple.sh): psql -v lines=FILE -v runs=N -v locale=L.
CREATE DATABASE tsvector_bench TEMPLATE template0 ENCODING 'UTF8' LOCALE :'locale';
\c tsvector_bench
CREATE EXTENSION stemkit;
CREATE TABLE lines (line text);
COPY lines FROM :'lines';
-- Vacuumed, so that no run pays for setting hint bits; one process does all the work.
VACUUM ANALYZE lines;
SET max_parallel_workers_per_gather = 0;
-- stemkit_english keeps no stop words (simple keeps them all); this one keeps them too, so
-- that it shows the stemming alone.
CREATE TEXT SEARCH DICTIONARY stemkit_all_words (TEMPLATE = stemkit_template);
CREATE TEXT SEARCH CONFIGURATION stemkit_all_words (COPY = stemkit_english);
ALTER TEXT SEARCH CONFIGURATION stemkit_all_words
  ALTER MAPPING FOR asciiword, asciihword, hword_asciipart WITH stemkit_all_words;

-- Seconds to make the tsvector of every line with the configuration.
CREATE FUNCTION pg_temp.seconds_for(configuration regconfig) RETURNS double precision
LANGUAGE plpgsql AS $$
DECLARE
  started timestamptz := clock_timestamp();
BEGIN
  PERFORM sum(length(to_tsvector(configuration, line))) FROM lines;
  RETURN extract(epoch FROM clock_timestamp() - started);
END
$$;

CREATE TEMPORARY TABLE timings (round integer, configuration text, seconds double precision);
-- A first run of each, not counted, loads the module, the stop words and the table's pages.
SELECT count(pg_temp.seconds_for(configuration)) AS warmed_up
FROM unnest('{simple,stemkit_english,stemkit_all_words}'::regconfig[]) AS configuration \gset
SELECT set_config('bench.runs', :'runs', false) IS NOT NULL AS set \gset
-- Each round runs the three in another order.
DO $$
DECLARE
  configurations text[] := '{simple,stemkit_english,stemkit_all_words}';
BEGIN
  FOR round IN 1..current_setting('bench.runs')::integer LOOP
    FOR i IN 0..2 LOOP
      INSERT INTO timings
      SELECT round, configurations[(round + i) % 3 + 1],
             pg_temp.seconds_for(configurations[(round + i) % 3 + 1]::regconfig);
    END LOOP;
  END LOOP;
END
$$;

\pset footer off
SELECT round, round(simple.seconds::numeric, 3) AS simple_s,
       round(stemkit.seconds::numeric, 3) AS stemkit_english_s,
       round((stemkit.seconds / simple.seconds)::numeric, 3) AS ratio,
       round(all_words.seconds::numeric, 3) AS stemkit_all_words_s,
       round((all_words.seconds / simple.seconds)::numeric, 3) AS ratio
FROM timings AS simple
JOIN timings AS stemkit USING (round)
JOIN timings AS all_words USING (round)
WHERE simple.configuration = 'simple' AND stemkit.configuration = 'stemkit_english'
  AND all_words.configuration = 'stemkit_all_words'
ORDER BY round;
SELECT configuration, round(median::numeric, 3) AS median_s,
       round((median / first_value(median) OVER (ORDER BY configuration <> 'simple'))::numeric, 3)
         AS against_simple
FROM (SELECT configuration, percentile_cont(0.5) WITHIN GROUP (ORDER BY seconds) AS median
      FROM timings GROUP BY configuration) AS medians
ORDER BY configuration <> 'simple', configuration;
