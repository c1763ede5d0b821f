-- stemkit_explain: the object `stemkit --explain --json` writes, as jsonb.
\pset null '(null)'

SELECT stemkit_explain('hoping');
-- The same as that command's line for the word, whatever the order of the keys.
SELECT stemkit_explain('hoping') = '{"word": "hoping", "accepted": true, "stem": "hope", "steps": [{"table": "inflection_rules", "rule": 107, "suffix": "ing", "replacement": "", "word": "hop"}, {"table": "inflection_repair_rules", "rule": 122, "suffix": "", "replacement": "e", "word": "hope"}]}'::jsonb
  AS as_the_program_writes;
SELECT jsonb_pretty(stemkit_explain('generalizations'));
-- With refused, the rows whose suffix matched but which were not applied, and why.
SELECT jsonb_pretty(stemkit_explain('patrolling', refused => true));

-- Words the stemmer rejects, and the bytes JSON must escape, each kept whole in "word".
SELECT word, explanation->>'word' = word AS word_kept, explanation->'accepted' AS accepted,
       explanation->'stem' AS stem, explanation->>'reason' AS reason
FROM (SELECT word, stemkit_explain(word) AS explanation
      FROM (VALUES ('don''t'), ('café'), ('say "hi"'), ('back\slash'), (E'tab\there'),
                   (E'bell\x07'), ('s'), ('')) AS cases(word)) AS explained;
SELECT stemkit_explain(NULL), stemkit_explain('running', NULL);

-- With a dictionary of stemkit_template, its lists decide first, and the list entry is named.
CREATE TEXT SEARCH DICTIONARY explained_lists (TEMPLATE = stemkit_template,
  Protect = stemkit_test_brands, Override = stemkit_test_irregular);
SELECT word, explanation->'stem' AS stem, explanation->'list'->'kind' AS kind,
       explanation->'list'->'line' AS line,
       explanation->'list'->>'file' LIKE '%/tsearch_data/stemkit_test_%' AS file_named
FROM (SELECT word, stemkit_explain(word, refused => true, dictionary => 'explained_lists')
             AS explanation
      FROM (VALUES ('News'), ('mice'), ('ponies')) AS cases(word)) AS explained;
SELECT stemkit_explain('ponies', false, 'simple');
DROP TEXT SEARCH DICTIONARY explained_lists;
