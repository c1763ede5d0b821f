-- Searching with stemkit_english: one query matches every inflection, through a GIN index.
CREATE TABLE documents (id integer PRIMARY KEY, body text NOT NULL);
INSERT INTO documents VALUES
  (1, 'Running is good for you.'),
  (2, 'She runs every morning, and she ran yesterday.'),
  (3, 'Run, run, run: the runs go on.'),
  (4, 'The ponies were running in the café.'),
  (5, 'Nothing about the sport here.'),
  (6, 'A generalization of relational databases.'),
  (7, 'They generalize; their generalizations relate.'),
  (8, 'RUNNING IN CAPITALS.');
CREATE INDEX documents_search ON documents USING gin (to_tsvector('stemkit_english', body));
ANALYZE documents;

SET enable_seqscan = off;
EXPLAIN (COSTS OFF)
SELECT id FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running');

SELECT id, body FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running')
ORDER BY id;
-- simple matches only the word as written (case aside).
SELECT id FROM documents
WHERE to_tsvector('simple', body) @@ to_tsquery('simple', 'running')
ORDER BY id;

SELECT query, array_agg(id ORDER BY id) AS matches
FROM (VALUES ('generalizations'), ('relations'), ('pony & run'), ('runs & !ponies'),
             ('generalized <-> relates')) AS queries(query)
LEFT JOIN documents
  ON to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', query)
GROUP BY query ORDER BY query;
SELECT id FROM documents
WHERE to_tsvector('stemkit_english', body) @@ websearch_to_tsquery('stemkit_english', '"generalized relations" or ponies')
ORDER BY id;
RESET enable_seqscan;

-- Ranking: the more of the word's forms, the higher.
SELECT id, round(ts_rank(to_tsvector('stemkit_english', body),
                         to_tsquery('stemkit_english', 'running'))::numeric, 4) AS rank
FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running')
ORDER BY rank DESC, id;

-- Headlines show the words as written.
SELECT id, ts_headline('stemkit_english', body, to_tsquery('stemkit_english', 'running'))
FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running')
ORDER BY id;

-- The same rows when a parallel worker runs the query (force_parallel_mode, named
-- debug_parallel_query from PostgreSQL 16 on).
CREATE TABLE serial_matches AS
SELECT id FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running');
SELECT CASE WHEN current_setting('server_version_num')::integer >= 160000
            THEN 'debug_parallel_query' ELSE 'force_parallel_mode' END AS parallel_setting \gset
SELECT set_config(:'parallel_setting', 'on', false) AS forced \gset
EXPLAIN (COSTS OFF)
SELECT id FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running');
SELECT array_agg(id ORDER BY id) AS parallel_matches,
       (SELECT array_agg(id ORDER BY id) FROM serial_matches) AS serial_matches
FROM documents
WHERE to_tsvector('stemkit_english', body) @@ to_tsquery('stemkit_english', 'running');
SELECT set_config(:'parallel_setting', 'off', false) AS forced \gset

-- A parallel scan whose workers each stem their share of many rows gives what one process
-- gives.
CREATE TABLE many_documents AS
SELECT n AS id, (ARRAY['running ponies', 'the runner ran', 'generalizations', 'café runs'])[n % 4 + 1]
                || ' ' || n AS body
FROM generate_series(1, 20000) AS n;
ANALYZE many_documents;
CREATE TABLE serial_summary AS
SELECT count(*) FILTER (WHERE to_tsvector('stemkit_english', body) @@ 'run'::tsquery) AS runs,
       sum(hashtext(to_tsvector('stemkit_english', body)::text)::bigint) AS lexeme_hash
FROM many_documents;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
EXPLAIN (COSTS OFF)
SELECT count(*) FILTER (WHERE to_tsvector('stemkit_english', body) @@ 'run'::tsquery) AS runs,
       sum(hashtext(to_tsvector('stemkit_english', body)::text)::bigint) AS lexeme_hash
FROM many_documents;
SELECT (SELECT runs FROM serial_summary) AS serial_runs, runs AS parallel_runs,
       lexeme_hash = (SELECT lexeme_hash FROM serial_summary) AS same_lexemes
FROM (SELECT count(*) FILTER (WHERE to_tsvector('stemkit_english', body) @@ 'run'::tsquery) AS runs,
             sum(hashtext(to_tsvector('stemkit_english', body)::text)::bigint) AS lexeme_hash
      FROM many_documents) AS parallel_summary;
RESET parallel_setup_cost;
RESET parallel_tuple_cost;
RESET min_parallel_table_scan_size;
RESET max_parallel_workers_per_gather;
