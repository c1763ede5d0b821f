-- Dictionary options. The lists live in the server's tsearch_data directory:
--   stemkit_test_brands.protect      Stemkit, News, Running
--   stemkit_test_irregular.override  mice, mouse => mouse / ran, running => run / geese => goose
--   stemkit_test_bad.protect         line 3: two words
--   stemkit_test_bad.override        line 3: no stem after "=>"

\pset null '(null)'

-- Runs a statement; says "done" or the error, the directory of tsearch_data (which differs
-- from server to server) left out.
CREATE FUNCTION attempt(statement text) RETURNS text
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE statement;
  RETURN 'done';
EXCEPTION WHEN others THEN
  RETURN SQLSTATE || ': ' || regexp_replace(SQLERRM, '/\S*/tsearch_data/', '.../tsearch_data/', 'g');
END
$$;

CREATE TABLE option_cases (number serial, name text, options text);
INSERT INTO option_cases (name, options) VALUES
  ('stop_words',         ', StopWords = english'),
  ('protect',            ', Protect = stemkit_test_brands'),
  ('override',           ', Override = stemkit_test_irregular'),
  ('all_three',          ', StopWords = english, Protect = stemkit_test_brands, '
                         'Override = stemkit_test_irregular'),
  ('quoted_mixed_case',  ', "STOPWORDS" = ''english'', protect = ''stemkit_test_brands'''),
  ('stop_word',          ', StopWord = english'),
  ('protected',          ', Protected = stemkit_test_brands'),
  ('overrides',          ', Overrides = stemkit_test_irregular'),
  ('no_stop_words_file', ', StopWords = no_such_list'),
  ('no_protect_file',    ', Protect = no_such_list'),
  ('no_override_file',   ', Override = no_such_list'),
  ('bad_protect_file',   ', Protect = stemkit_test_bad'),
  ('bad_override_file',  ', Override = stemkit_test_bad'),
  ('path_as_name',       ', Protect = ''../../../../etc/passwd'''),
  ('twice',              ', Protect = stemkit_test_brands, Protect = stemkit_test_brands'),
  ('empty_name',         ', Override = ''''');
SELECT name, attempt(format('CREATE TEXT SEARCH DICTIONARY %I (TEMPLATE = stemkit_template%s)',
                            name, options)) AS outcome
FROM option_cases ORDER BY number;

-- Only the dictionaries whose options were right were made.
SELECT dictname, dictinitoption FROM pg_ts_dict
WHERE dictname IN (SELECT name FROM option_cases)
ORDER BY dictname;

-- Stop words go first, then an override or a protected word (an override wins over
-- protection), then the stemmer.
SELECT word, ts_lexize('stop_words', word) AS stop_words, ts_lexize('protect', word) AS protect,
       ts_lexize('override', word) AS override, ts_lexize('all_three', word) AS all_three
FROM (VALUES ('Running'), ('runs'), ('ran'), ('mice'), ('GEESE'), ('news'), ('Stemkit'),
             ('stemkits'), ('the'), ('café')) AS cases(word);

-- A configuration of one's own with the lists.
CREATE TEXT SEARCH CONFIGURATION stemkit_with_lists (COPY = stemkit_english);
ALTER TEXT SEARCH CONFIGURATION stemkit_with_lists
  ALTER MAPPING FOR asciiword, asciihword, hword_asciipart WITH all_three;
SELECT to_tsvector('stemkit_with_lists', 'Stemkit News: the mice ran, the geese are running.');

-- ALTER with a malformed list fails and leaves the dictionary as it was.
SELECT attempt('ALTER TEXT SEARCH DICTIONARY override (Override = stemkit_test_bad)');
SELECT dictinitoption FROM pg_ts_dict WHERE dictname = 'override';
SELECT ts_lexize('override', 'mice');

-- An override whose stem is longer than a lexeme may be is refused when a word meets it.
CREATE TEXT SEARCH DICTIONARY long_stem (TEMPLATE = stemkit_template,
                                         Override = stemkit_test_long_stem);
SELECT ts_lexize('long_stem', 'running');
SELECT attempt($$SELECT ts_lexize('long_stem', 'giant')$$);

-- An override's stem becomes a lexeme, which may have 2047 bytes and no more.
CREATE TEXT SEARCH DICTIONARY stem_2047 (TEMPLATE = stemkit_template,
                                         Override = stemkit_test_stem_2047);
CREATE TEXT SEARCH DICTIONARY stem_2048 (TEMPLATE = stemkit_template,
                                         Override = stemkit_test_stem_2048);
SELECT length((ts_lexize('stem_2047', 'giant'))[1]);
SELECT attempt($$SELECT ts_lexize('stem_2048', 'giant')$$);

-- ALTER of the extension's own dictionary is refused: no dump would keep the change.
ALTER TEXT SEARCH DICTIONARY stemkit (StopWords = english, Protect = stemkit_test_brands);
SELECT attempt('ALTER TEXT SEARCH DICTIONARY stemkit RENAME TO stemkit_renamed');
SELECT attempt('ALTER TEXT SEARCH DICTIONARY stemkit OWNER TO CURRENT_USER');
SELECT attempt('ALTER TEXT SEARCH DICTIONARY stemkit SET SCHEMA pg_catalog');
SELECT dictname, dictinitoption FROM pg_ts_dict WHERE dictname LIKE 'stemkit%';
-- A dictionary of one's own may be renamed.
SELECT attempt('ALTER TEXT SEARCH DICTIONARY stop_words RENAME TO stop_words_renamed'),
       attempt('ALTER TEXT SEARCH DICTIONARY stop_words_renamed RENAME TO stop_words');
-- An option given twice is refused in ALTER as in CREATE, in any case of its name; the
-- dictionary keeps its options.
SELECT attempt('ALTER TEXT SEARCH DICTIONARY protect (Protect = stemkit_test_brands, '
               'Protect = stemkit_test_brands)');
SELECT attempt('ALTER TEXT SEARCH DICTIONARY all_three (Override = stemkit_test_irregular, '
               '"OVERRIDE" = stemkit_test_irregular)');
SELECT attempt('ALTER TEXT SEARCH DICTIONARY protect (Protect = stemkit_test_brands, '
               'StopWords = english)');
SELECT dictname, dictinitoption FROM pg_ts_dict WHERE dictname IN ('protect', 'all_three')
ORDER BY dictname;
-- Dictionaries of other templates are left to the server.
CREATE TEXT SEARCH DICTIONARY plain (TEMPLATE = simple);
SELECT attempt('ALTER TEXT SEARCH DICTIONARY plain (StopWords = english, StopWords = english)');

-- Reading a dictionary's lists again and again (each ALTER makes the session read them anew)
-- leaves the backend's memory where it was: the lists of each reading are freed. The list
-- holds 50,000 words, some megabytes each time.
CREATE TEXT SEARCH DICTIONARY many (TEMPLATE = stemkit_template, Protect = stemkit_test_many);
CREATE FUNCTION backend_kilobytes() RETURNS bigint LANGUAGE sql AS $$
  SELECT (regexp_match(pg_read_file('/proc/' || pg_backend_pid() || '/status'),
                       'VmRSS:\s+(\d+)'))[1]::bigint
$$;
CREATE FUNCTION read_lists_again(times integer) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  FOR time IN 1..times LOOP
    ALTER TEXT SEARCH DICTIONARY many (Protect = stemkit_test_many);
    PERFORM ts_lexize('many', 'running');
  END LOOP;
END
$$;
SELECT read_lists_again(10);
SELECT backend_kilobytes() AS kilobytes_before \gset
SELECT read_lists_again(40);
SELECT backend_kilobytes() - :kilobytes_before < 20000 AS memory_kept;
