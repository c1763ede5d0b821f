/* A C program that links SQLite and registers stemkit's FTS5 tokenizer on every connection it
 * opens; prints the row that MATCH 'connecting' finds. */
#include <stdio.h>
#include <stemkit/sqlite_fts5.h>

int main(void) {
  sqlite3* db = NULL;
  sqlite3_stmt* statement = NULL;
  int found = 0;
  sqlite3_auto_extension((void (*)(void))stemkit_fts5_init);
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return 1;
  if (sqlite3_exec(db,
                   "CREATE VIRTUAL TABLE t USING fts5(x, tokenize = 'stemkit');"
                   "INSERT INTO t VALUES ('connected ponies');",
                   NULL, NULL, NULL) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT x FROM t WHERE t MATCH 'connecting'", -1, &statement,
                         NULL) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    found = 1;
    printf("%s\n", (const char*)sqlite3_column_text(statement, 0));
  } else {
    fprintf(stderr, "fts5_auto_extension: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return found ? 0 : 1;
}
