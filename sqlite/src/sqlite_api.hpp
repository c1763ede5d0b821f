// The SQLite API as this build reaches it. The loadable extension (STEMKIT_SQLITE_LOADABLE)
// calls SQLite only through the table of functions its host passes to the entry point, so it
// works inside any program that loads it; the library for programs linking SQLite calls it
// directly.
#ifndef STEMKIT_SQLITE_API_HPP
#define STEMKIT_SQLITE_API_HPP

#ifdef STEMKIT_SQLITE_LOADABLE
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#endif  // STEMKIT_SQLITE_API_HPP
