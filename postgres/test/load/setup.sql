-- The load test's database: documents of twenty words of the word list each, indexed, and a
-- dictionary with lists. psql -v words=FILE: the tests' word file.
CREATE EXTENSION stemkit;
CREATE TABLE words (word text, stemkit_words text, stemkit_explain_json text);
COPY words FROM :'words';
CREATE TABLE documents AS
SELECT (n - 1) / 20 + 1 AS id, string_agg(word, ' ' ORDER BY n) AS body
FROM (SELECT row_number() OVER () AS n, word FROM words) AS numbered
GROUP BY 1;
ALTER TABLE documents ADD PRIMARY KEY (id);
CREATE INDEX documents_search ON documents USING gin (to_tsvector('stemkit_english', body));
CREATE TEXT SEARCH DICTIONARY stemkit_lists (TEMPLATE = stemkit_template, StopWords = english,
  Protect = stemkit_test_brands, Override = stemkit_test_irregular);
ANALYZE;
