-- The functions in databases of other encodings, where a word may hold bytes that UTF-8
-- would not allow: such a byte is rejected as the program rejects it and kept in the
-- explanation as the word holds it.
CREATE DATABASE stemkit_sql_ascii ENCODING 'SQL_ASCII' LOCALE 'C' TEMPLATE template0;
CREATE DATABASE stemkit_latin1 ENCODING 'LATIN1' LOCALE 'C' TEMPLATE template0;
\c stemkit_sql_ascii
CREATE EXTENSION stemkit;
\pset null '(null)'
SELECT word = E'caf\xe9' AS latin_byte, stemkit_stem(word),
       explanation->>'word' = word AS word_kept, explanation->>'reason' AS reason,
       explanation->'accepted' AS accepted
FROM (SELECT word, stemkit_explain(word) AS explanation
      FROM (VALUES (E'caf\xe9'), (E'\xff\xfe'), (E'caf\xc3\xa9'), ('running')) AS cases(word))
     AS explained;
SELECT to_tsvector('stemkit_english', E'ponies caf\xe9 running') = to_tsvector('stemkit_english', E'pony caf\xe9 runs') AS same_lexemes;
\c stemkit_latin1
CREATE EXTENSION stemkit;
SELECT explanation->>'word' = word AS word_kept, explanation->>'reason' AS reason
FROM (SELECT word, stemkit_explain(word) AS explanation
      FROM (VALUES (E'caf\xe9'), ('running')) AS cases(word)) AS explained;
\c postgres
DROP DATABASE stemkit_sql_ascii;
DROP DATABASE stemkit_latin1;
