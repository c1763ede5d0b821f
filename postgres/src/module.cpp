// The magic block by which the server checks, when it loads stemkit.so, that the module was
// built for its major version.
#include "pg_headers.hpp"

extern "C" {
PG_MODULE_MAGIC;
}
