-- The extension and the objects it makes.
CREATE EXTENSION stemkit;

SELECT pg_describe_object(classid, objid, 0) AS member
FROM pg_depend
WHERE refclassid = 'pg_extension'::regclass
  AND refobjid = (SELECT oid FROM pg_extension WHERE extname = 'stemkit')
ORDER BY 1;

-- The SQL functions are IMMUTABLE (i), STRICT and PARALLEL SAFE (s); the fingerprint of a
-- dictionary STABLE (s), as its lists may be read anew.
SELECT oid::regprocedure AS function, provolatile, proisstrict, proparallel
FROM pg_proc
WHERE proname IN ('stemkit_stem', 'stemkit_stem_text', 'stemkit_explain', 'stemkit_fingerprint',
                  'stemkit_classes', 'stemkit_display_forms')
ORDER BY 1::text;

-- stemkit_english maps every token type as simple does, but the three of ASCII words.
SELECT alias, simple_map.dictionaries AS simple, stemkit_map.dictionaries AS stemkit_english
FROM ts_token_type('default') AS token_type
LEFT JOIN (SELECT maptokentype, string_agg(mapdict::regdictionary::text, ', ') AS dictionaries
           FROM pg_ts_config_map WHERE mapcfg = 'simple'::regconfig
           GROUP BY 1) AS simple_map ON simple_map.maptokentype = token_type.tokid
LEFT JOIN (SELECT maptokentype, string_agg(mapdict::regdictionary::text, ', ') AS dictionaries
           FROM pg_ts_config_map WHERE mapcfg = 'stemkit_english'::regconfig
           GROUP BY 1) AS stemkit_map ON stemkit_map.maptokentype = token_type.tokid
ORDER BY tokid;
