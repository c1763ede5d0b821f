// PostgreSQL's C headers for the extension's C++ code, which may include nothing of the
// server's in any other way.
#ifndef STEMKIT_POSTGRES_PG_HEADERS_HPP
#define STEMKIT_POSTGRES_PG_HEADERS_HPP

// The module is built with every symbol hidden, so the functions the server looks up must be
// marked PGDLLEXPORT: PostgreSQL 15 leaves it empty here, and its PG_FUNCTION_INFO_V1 marks
// only the info function, so each definition carries it too.
#ifndef PGDLLEXPORT
#define PGDLLEXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// postgres.h comes first, as in every server module.
#include "postgres.h"

#include "catalog/dependency.h"
#include "catalog/namespace.h"
#include "catalog/pg_collation.h"
#include "catalog/pg_ts_dict.h"
#include "catalog/pg_ts_template.h"
#include "commands/defrem.h"
#include "commands/event_trigger.h"
#include "commands/extension.h"
#include "fmgr.h"
#include "funcapi.h"
#include "mb/pg_wchar.h"
#include "nodes/pg_list.h"
#include "tsearch/ts_cache.h"
#include "tsearch/ts_locale.h"
#include "tsearch/ts_public.h"
#include "tsearch/ts_type.h"
#include "utils/builtins.h"
#include "utils/fmgrprotos.h"
#include "utils/jsonb.h"
#include "utils/memutils.h"
#include "utils/numeric.h"
#include "utils/syscache.h"
}

#endif  // STEMKIT_POSTGRES_PG_HEADERS_HPP
