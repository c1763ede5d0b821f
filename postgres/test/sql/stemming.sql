-- Single words through stemkit_stem, through the dictionary stemkit (which drops English stop
-- words) and, beside them, through simple.
\pset null '(null)'

SELECT word, stemkit_stem(word), ts_lexize('stemkit', word) AS stemkit,
       ts_lexize('simple', word) AS simple
FROM (VALUES ('running'), ('Generalizations'), ('ponies'), ('hoping'), ('CATS'), ('happy'),
             ('relational'), ('patrolling'), ('sses'), ('s'), ('was'), ('the'), ('The'),
             ('don''t'), ('café'), ('naïve'), ('Ünïcödé'), ('x9'), ('foot-ball'),
             (E'tab\tinside'), (' running'), (''), (NULL)) AS cases(word);

-- A word longer than a lexeme may be: the parser drops it before any dictionary sees it,
-- in documents and in queries, while the functions stem it whole.
SELECT to_tsvector('stemkit_english', repeat('ab', 1100) || ' running');
SELECT to_tsquery('stemkit_english', repeat('ab', 1100));
SELECT length(stemkit_stem(repeat('ab', 5000) || 'ing')) AS stem_length,
       length((ts_lexize('stemkit', repeat('ab', 5000) || 'ing'))[1]) AS lexeme_length;
-- The longest word the parser passes on, 2047 letters, becomes a lexeme; one more is dropped.
SELECT length(lexeme) FROM unnest(to_tsvector('stemkit_english', repeat('a', 2043) || 'ness'));
SELECT to_tsvector('stemkit_english', repeat('a', 2044) || 'ness');

-- Text: ASCII words stemmed, every other word as simple leaves it.
SELECT to_tsvector('stemkit_english', 'The ponies were running; foot-balls and cafés, naïve X9 runs!');
SELECT to_tsvector('simple', 'The ponies were running; foot-balls and cafés, naïve X9 runs!');
SELECT to_tsvector('stemkit_english', ''), to_tsvector('stemkit_english', NULL);
SELECT to_tsquery('stemkit_english', 'Running & (ponies | generalizations)'),
       plainto_tsquery('stemkit_english', 'the running ponies'),
       phraseto_tsquery('stemkit_english', 'ponies were running');

-- Case kept: capitals give capitals, a capital and small letters a capitalised stem, any
-- other word a stem in small letters; a word that is not ASCII letters stays NULL.
SELECT word, stemkit_stem(word, keep_case => true) AS kept, stemkit_stem(word, false) AS folded
FROM (VALUES ('Running'), ('RUNNING'), ('running'), ('RuNNing'), ('P'), ('Ponies'),
             ('café'), ('')) AS cases(word);
SELECT stemkit_stem_text('Running RUNNING running RuNNing', keep_case => true) AS kept,
       stemkit_stem_text('The PONIES, running!') AS folded,
       stemkit_stem_text('') AS empty, stemkit_stem_text(NULL) AS null_text;
