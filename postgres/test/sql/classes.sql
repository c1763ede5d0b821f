-- Conflation classes of running text: largest total first, ties by stem; members most
-- frequent first, folded to lower case; words that are not ASCII letters left out.
SELECT * FROM stemkit_classes('Running runs, the RUNNER ran; running runners. Café cafés 42');
-- Each member a row, as docs/postgres.md shows.
SELECT stem, member->>'word' AS word, (member->>'count')::bigint AS count
FROM stemkit_classes('Running runs, the runner ran'), jsonb_array_elements(words) AS member;
-- The classes of a table's rows are those of their text joined.
CREATE TEMPORARY TABLE notes (body text);
INSERT INTO notes VALUES ('The ponies were running.'), ('A pony runs'), (NULL);
SELECT stem, total, words FROM stemkit_classes((SELECT string_agg(body, E'\n') FROM notes));
-- NULL and a text without words give no rows.
SELECT count(*) FROM stemkit_classes(NULL);
SELECT count(*) FROM stemkit_classes('42, café!');

-- Readable forms: each stem's folded word seen most often, ties to the first in byte order,
-- and the stem's occurrences; rows by stem bytes.
SELECT * FROM stemkit_display_forms('Ponies pony PONIES; runs running. The Run, café 42');
-- Per row of a table, joined to it; NULL and a text without words give no rows.
SELECT body, stem, form, count
FROM notes, stemkit_display_forms(body)
ORDER BY body, stem;
SELECT count(*) FROM stemkit_display_forms(NULL);
SELECT count(*) FROM stemkit_display_forms('42, café!');
