-- The whole word list against the stemkit program on it: each word, what `stemkit --words`
-- writes for it (the stem, or the line as it was for a word it rejects) and what
-- `stemkit --explain --json` writes.
CREATE TABLE words (word text, stemkit_words text, stemkit_explain_json jsonb);
\getenv words_file STEMKIT_TEST_WORDS
COPY words FROM :'words_file';
SELECT count(*) > 300000 AS whole_list, count(*) FILTER (WHERE word !~ '^[A-Za-z]+$') > 1000
       AS with_words_rejected
FROM words;

-- stemkit_stem gives the program's stem, and NULL for exactly the words it rejects.
SELECT count(*) AS differ FROM words
WHERE coalesce(stemkit_stem(word), word) IS DISTINCT FROM stemkit_words
   OR (stemkit_stem(word) IS NULL) <> (word !~ '^[A-Za-z]+$');

-- A dictionary without stop words gives the stem of each word of letters, and simple's
-- lexeme for any other word.
CREATE TEXT SEARCH DICTIONARY stemkit_no_stop_words (TEMPLATE = stemkit_template);
SELECT count(*) AS differ FROM words
WHERE ts_lexize('stemkit_no_stop_words', word) IS DISTINCT FROM
      CASE WHEN word ~ '^[A-Za-z]+$' THEN ARRAY[stemkit_words] ELSE ts_lexize('simple', word) END;

-- stemkit_explain gives the object the program writes.
SELECT count(*) AS differ FROM words WHERE stemkit_explain(word) IS DISTINCT FROM stemkit_explain_json;

-- A few rows to look at.
SELECT word, stemkit_stem(word), stemkit_words
FROM words WHERE word IN ('abilities', 'Ardèche', 'generalizations', 'ponies', 'zoologists')
ORDER BY word COLLATE "C";
