-- The stemkit extension: a text search template and dictionary, a configuration that stems
-- ASCII words, and the stemmer and its explanation as SQL functions.
\echo Use "CREATE EXTENSION stemkit" to load this file. \quit

CREATE FUNCTION stemkit_dictionary_init(internal)
  RETURNS internal
  AS 'MODULE_PATHNAME', 'stemkit_dictionary_init'
  LANGUAGE C STRICT PARALLEL SAFE;

CREATE FUNCTION stemkit_dictionary_lexize(internal, internal, internal, internal)
  RETURNS internal
  AS 'MODULE_PATHNAME', 'stemkit_dictionary_lexize'
  LANGUAGE C STRICT PARALLEL SAFE;

CREATE TEXT SEARCH TEMPLATE stemkit_template (
  INIT = stemkit_dictionary_init,
  LEXIZE = stemkit_dictionary_lexize
);
COMMENT ON TEXT SEARCH TEMPLATE stemkit_template IS
  'stemkit: ASCII words to their stems; options StopWords, Protect, Override';

CREATE TEXT SEARCH DICTIONARY stemkit (
  TEMPLATE = stemkit_template,
  StopWords = english
);
COMMENT ON TEXT SEARCH DICTIONARY stemkit IS
  'stemkit: ASCII words to their stems, English stop words dropped';

-- Changes to the extension's own objects are not dumped: ALTER of the dictionary stemkit is
-- refused, and an option given twice to any dictionary of the template, as CREATE does.
CREATE FUNCTION stemkit_guard_dictionaries()
  RETURNS event_trigger
  AS 'MODULE_PATHNAME', 'stemkit_guard_dictionaries'
  LANGUAGE C;
CREATE EVENT TRIGGER stemkit_guard_dictionaries ON ddl_command_start
  WHEN TAG IN ('ALTER TEXT SEARCH DICTIONARY')
  EXECUTE FUNCTION stemkit_guard_dictionaries();

-- Like simple, but the word types of ASCII letters go through stemkit.
CREATE TEXT SEARCH CONFIGURATION stemkit_english (COPY = pg_catalog.simple);
ALTER TEXT SEARCH CONFIGURATION stemkit_english
  ALTER MAPPING FOR asciiword, asciihword, hword_asciipart WITH stemkit;
COMMENT ON TEXT SEARCH CONFIGURATION stemkit_english IS
  'stemkit for words of ASCII letters, simple for every other word';

CREATE FUNCTION stemkit_stem(word text)
  RETURNS text
  AS 'MODULE_PATHNAME', 'stemkit_stem'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_stem(text) IS
  'the stem of a word of ASCII letters (lower case), NULL for any other word';

-- keep_case has no default: stemkit_stem('word') keeps its one meaning.
CREATE FUNCTION stemkit_stem(word text, keep_case boolean)
  RETURNS text
  AS 'MODULE_PATHNAME', 'stemkit_stem_keeping_case'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_stem(text, boolean) IS
  'the stem of a word of ASCII letters, with keep_case in the case of the word (Running: Run)';

CREATE FUNCTION stemkit_stem_text(body text, keep_case boolean DEFAULT false)
  RETURNS text
  AS 'MODULE_PATHNAME', 'stemkit_stem_text'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_stem_text(text, boolean) IS
  'running text as stemkit --text writes it: each word of ASCII letters its stem (keep_case: in its case)';

CREATE FUNCTION stemkit_classes(body text)
  RETURNS TABLE (stem text, total bigint, words jsonb)
  AS 'MODULE_PATHNAME', 'stemkit_classes'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_classes(text) IS
  'the conflation classes of running text as stemkit --classes --text writes them: largest total first';

CREATE FUNCTION stemkit_display_forms(body text)
  RETURNS TABLE (stem text, form text, count bigint)
  AS 'MODULE_PATHNAME', 'stemkit_display_forms'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_display_forms(text) IS
  'each stem''s readable form in running text as stemkit --display-forms writes them: by stem';

CREATE FUNCTION stemkit_explain(word text, refused boolean DEFAULT false)
  RETURNS jsonb
  AS 'MODULE_PATHNAME', 'stemkit_explain'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_explain(text, boolean) IS
  'why a word gets its stem: the rule rows applied (and, with refused, those refused)';

-- The dictionary last, after refused: stemkit_explain('word', NULL) stays unambiguous.
CREATE FUNCTION stemkit_explain(word text, refused boolean, dictionary regdictionary)
  RETURNS jsonb
  AS 'MODULE_PATHNAME', 'stemkit_dictionary_explain'
  LANGUAGE C STABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_explain(text, boolean, regdictionary) IS
  'why a word gets its stem from a stemkit_template dictionary: its list entry or the rule rows';

CREATE FUNCTION stemkit_fingerprint()
  RETURNS text
  AS 'MODULE_PATHNAME', 'stemkit_fingerprint'
  LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_fingerprint() IS
  'the fingerprint of the tables, as stemkit --fingerprint prints it: the stems change when it does';

CREATE FUNCTION stemkit_fingerprint(dictionary regdictionary)
  RETURNS text
  AS 'MODULE_PATHNAME', 'stemkit_dictionary_fingerprint'
  LANGUAGE C STABLE STRICT PARALLEL SAFE;
COMMENT ON FUNCTION stemkit_fingerprint(regdictionary) IS
  'the fingerprint of a stemkit_template dictionary: the tables and its lists as read';
