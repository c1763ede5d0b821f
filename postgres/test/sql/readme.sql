-- The setup README.md shows, in a database of its own. run_tests checks that README.md holds
-- each line after the next one.
CREATE DATABASE stemkit_readme;
\c stemkit_readme
-- README.md:
CREATE EXTENSION stemkit;
CREATE TABLE notes (id serial PRIMARY KEY, body text NOT NULL);
INSERT INTO notes (body) VALUES ('She runs every morning.'), ('The ponies were running.'), ('Nothing here.');
CREATE INDEX notes_search ON notes USING gin (to_tsvector('stemkit_english', body));
SELECT id, ts_headline('stemkit_english', body, query) FROM notes, to_tsquery('stemkit_english', 'running') AS query WHERE to_tsvector('stemkit_english', body) @@ query;
