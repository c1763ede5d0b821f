-- The longest text the server holds, 1 GB less 5 bytes, is stemmed as any other word.
SELECT length(stemkit_stem(repeat('a', 1073741819))) AS stem_length;
